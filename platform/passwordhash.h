// One-way password hashing through the system's crypt library, which is
// loaded only when a page first asks for it.
#pragma once

#include <cstddef>

// Room for the setting makeHashSetting writes.
constexpr size_t kHashSettingSize = 192;

// Writes a fresh random setting (method and salt) of the library's default
// method into out (kHashSettingSize bytes). False when none can be made.
bool makeHashSetting(char *out, size_t size);

// Bytes of the work area hashPassword needs.
size_t hashWorkSize();

// The hash of phrase under setting (a setting or a stored hash), written
// into the caller's work area of hashWorkSize() bytes, which then holds the
// phrase too. Null when the setting is refused or the library is missing.
const char *hashPassword(const char *phrase, const char *setting, void *work, size_t size);
