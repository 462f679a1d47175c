// Fuzz target: form input decoded into ff, as the query string of a GET or
// the body of a POST read from standard input with a CONTENT_LENGTH.
//
// The first byte chooses: bit 0 clear, a GET with the rest as QUERY_STRING
// (up to a NUL, which an environment cannot hold); bit 0 set, a POST with the
// rest as body, and bits 1-2 the CONTENT_LENGTH: the body's size, fewer bytes
// (bits 3-7), more bytes, or none given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/value.h"
#include "frontend/formdecode.h"
#include "fuzz/harness.h"

namespace {

struct Input {
  uint8_t choice;
  const uint8_t *data;
  size_t size;
};

// Sets an environment variable in storage of its own: setenv keeps every
// value it was ever given, which over millions of inputs fills the heap.
// The entry replaced is freed only once the environment no longer holds it.
void putVariable(char **entry, const char *name, const char *value, size_t size) {
  size_t length = strlen(name);
  char *fresh = static_cast<char *>(malloc(length + 1 + size + 1));
  if (!fresh) abort();
  memcpy(fresh, name, length);
  fresh[length] = '=';
  memcpy(fresh + length + 1, value, size);
  fresh[length + 1 + size] = '\0';
  putenv(fresh);
  free(*entry);
  *entry = fresh;
}

void putVariable(char **entry, const char *name, const char *value) {
  putVariable(entry, name, value, strlen(value));
}

// The entries the environment holds; unsetenv only takes an entry out.
char *methodEntry, *queryEntry, *lengthEntry;

// The query ends at a NUL, which an environment cannot hold.
void setUpGet(const uint8_t *data, size_t size) {
  const char *query = reinterpret_cast<const char *>(data);
  putVariable(&methodEntry, "REQUEST_METHOD", "GET");
  putVariable(&queryEntry, "QUERY_STRING", query, strnlen(query, size));
  unsetenv("CONTENT_LENGTH");
}

void setUpPost(uint8_t choice, const uint8_t *data, size_t size) {
  writeWorkFile("body", data, size);
  if (!freopen(workPath("body"), "rb", stdin)) {
    perror("form target: standard input");
    exit(2);
  }
  putVariable(&methodEntry, "REQUEST_METHOD", "POST");
  unsetenv("QUERY_STRING");
  size_t delta = choice >> 3;
  size_t given = size;
  switch ((choice >> 1) & 3) {
    case 1: given = size > delta ? size - delta : 0; break;
    case 2: given = size + delta; break;
    case 3: unsetenv("CONTENT_LENGTH"); return;
  }
  char number[32];
  snprintf(number, sizeof number, "%zu", given);
  putVariable(&lengthEntry, "CONTENT_LENGTH", number);
}

// The environment is set inside the request, so that what setting it keeps
// counts among what the request keeps.
void decode(RequestContext *ctx, void *arg) {
  const Input *in = static_cast<const Input *>(arg);
  if (in->choice & 1)
    setUpPost(in->choice, in->data, in->size);
  else
    setUpGet(in->data, in->size);
  ctx->values->ff = decodeForm(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  Input in{data[0], data + 1, size - 1};
  runRequest(decode, &in);
  return 0;
}
