// Fuzz target: a page file through the scanner and the parser, with the
// syntax-error page when the page has errors.
#include <cstddef>
#include <cstdint>

#include "base/context.h"
#include "base/memory.h"
#include "base/page.h"
#include "base/value.h"
#include "frontend/source.h"
#include "fuzz/harness.h"

namespace {

// As the program parses its page: found in the current directory, errors
// shown on the syntax-error page.
void parsePage(RequestContext *ctx, void *) {
  ctx->page->fileName = copyString(ctx, "page.tnx");
  ctx->page->traceValue = &kNullValue;
  parseFile(ctx, "page.tnx", ".", true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  writeWorkFile("page.tnx", data, size);
  runRequest(parsePage, nullptr);
  return 0;
}
