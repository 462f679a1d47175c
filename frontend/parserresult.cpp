// The parse result cell of the request.
#include "frontend/parser.h"

#include "base/context.h"
#include "base/memory.h"

void beginParseResult(RequestContext *ctx) { ctx->parseResult = allocRecord<ParseResult>(ctx); }

void closeParseResult(RequestContext *ctx) {
  freeMemory(ctx, ctx->parseResult);
  ctx->parseResult = nullptr;
}
