// Fuzz target: a session file image decoded as the session reader loads it;
// a session that decodes is written again and the new image read back.
#include <cstddef>
#include <cstdint>

#include "base/context.h"
#include "base/value.h"
#include "fuzz/harness.h"
#include "sessions/session.h"

namespace {

struct Image {
  const uint8_t *bytes;
  size_t size;
};

void readImage(RequestContext *ctx, void *arg) {
  const Image *in = static_cast<const Image *>(arg);
  Value loaded;
  if (!decodeSessionImage(ctx, in->bytes, in->size, &loaded)) return;
  ctx->values->se = loaded;
  // Whatever was loaded can be stored again, and what is stored loads.
  SessionImage image{};
  encodeSession(ctx, loaded, "key", &image);
  if (!image.bytes) return;  // too large for the file format
  Value again;
  if (!decodeSessionImage(ctx, image.bytes, image.size, &again)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Image in{data, size};
  runRequest(readImage, &in);
  return 0;
}
