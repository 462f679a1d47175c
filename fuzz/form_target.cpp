// Fuzz target: form input decoded into ff, as the query string of a GET or
// the body of a POST read from standard input with a CONTENT_LENGTH.
//
// The first byte chooses: bit 0 clear, a GET with the rest as QUERY_STRING
// (up to a NUL, which an environment cannot hold); bit 0 set, a POST with the
// rest as body, and bits 1-2 the CONTENT_LENGTH: the body's size, fewer bytes
// (bits 3-7), more bytes, or none given.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/context.h"
#include "base/value.h"
#include "frontend/formdecode.h"
#include "fuzz/harness.h"

namespace {

void decode(RequestContext *ctx, void *) { ctx->values->ff = decodeForm(ctx); }

void setUpGet(const uint8_t *data, size_t size) {
  std::string query(reinterpret_cast<const char *>(data), size);
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", query.c_str(), 1);
  unsetenv("CONTENT_LENGTH");
}

void setUpPost(uint8_t choice, const uint8_t *data, size_t size) {
  writeWorkFile("body", data, size);
  if (!freopen(workPath("body"), "rb", stdin)) {
    perror("form target: standard input");
    exit(2);
  }
  setenv("REQUEST_METHOD", "POST", 1);
  unsetenv("QUERY_STRING");
  size_t delta = choice >> 3;
  size_t length = size;
  switch ((choice >> 1) & 3) {
    case 1: length = size > delta ? size - delta : 0; break;
    case 2: length = size + delta; break;
    case 3: unsetenv("CONTENT_LENGTH"); return;
  }
  setenv("CONTENT_LENGTH", std::to_string(length).c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    setUpPost(data[0], data + 1, size - 1);
  else
    setUpGet(data + 1, size - 1);
  runRequest(decode, nullptr);
  return 0;
}
