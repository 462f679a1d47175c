// Password hashing with libcrypt, opened with dlopen on first use: most
// requests never hash a password, and loading the library at every start
// cost each of them a share of its start-up.
#include "platform/passwordhash.h"

#include <crypt.h>
#include <dlfcn.h>

static_assert(kHashSettingSize >= CRYPT_GENSALT_OUTPUT_SIZE, "room for a setting");

namespace {

using GensaltFn = char *(*)(const char *, unsigned long, const char *, int, char *, int);
using CryptFn = char *(*)(const char *, const char *, void *, int);

// The library's entry points; the library stays loaded until the process
// ends once it has been found.
struct CryptLibrary {
  bool tried;
  GensaltFn gensalt;
  CryptFn crypt;
};

CryptLibrary library;

const CryptLibrary &cryptLibrary() {
  if (library.tried) return library;
  library.tried = true;
  void *handle = dlopen("libcrypt.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return library;
  library.gensalt = reinterpret_cast<GensaltFn>(dlsym(handle, "crypt_gensalt_rn"));
  library.crypt = reinterpret_cast<CryptFn>(dlsym(handle, "crypt_rn"));
  return library;
}

}  // namespace

bool makeHashSetting(char *out, size_t size) {
  GensaltFn gensalt = cryptLibrary().gensalt;
  return gensalt && gensalt(nullptr, 0, nullptr, 0, out, static_cast<int>(size));
}

size_t hashWorkSize() { return sizeof(crypt_data); }

const char *hashPassword(const char *phrase, const char *setting, void *work, size_t size) {
  CryptFn crypt = cryptLibrary().crypt;
  return crypt ? crypt(phrase, setting, work, static_cast<int>(size)) : nullptr;
}
