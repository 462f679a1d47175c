// Rendering a tag body to text and telling whether it was cut.
#include "actions/render.h"

#include <cstring>

#include "interpreter/statements.h"
#include "interpreter/value.h"

bool renderWhole(RequestContext *ctx, char *array, size_t maxLength, Node *list) {
  // One character beyond the limit is kept, so a text that reaches it was
  // longer than the limit.
  renderToText(ctx, array, maxLength + 1, list, kNullValue);
  return strlen(array) <= maxLength;
}
