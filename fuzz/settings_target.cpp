// Fuzz target: a tarnix.ini in the page's directory, read as the program
// reads it, and the include path resolved from it.
#include <cstdio>

#include "base/context.h"
#include "base/io.h"
#include "fuzz/harness.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"

namespace {

void readSettings(RequestContext *ctx, void *) {
  char program[512], page[512];
  snprintf(program, sizeof program, "%s", workPath("tarnix"));
  snprintf(page, sizeof page, "%s", workPath("page.tnx"));
  IoState *io = ctx->io;
  io->config = readConfiguration(ctx, program, page);
  io->includePath =
      resolveIncludePath(ctx, configText(io->config, CfgInclude), configText(io->config, CfgFileName));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  writeWorkFile("tarnix.ini", data, size);
  runRequest(readSettings, nullptr);
  return 0;
}
