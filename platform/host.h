// The host's own name and IPv4 addresses.
#pragma once

#include <cstddef>
#include <cstdint>

bool platformHostName(char *buffer, size_t size);

// Up to max IPv4 addresses of the name (host byte order); returns the count,
// 0 when the look-up fails.
int hostAddresses(const char *name, uint32_t *out, int max);
