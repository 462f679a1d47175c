// The host name and addresses through gethostname and getaddrinfo.
#include "platform/host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

// Answers host queries from the system's resolver and host name. gethostname may leave a cut name
// unterminated, so the last byte is forced to zero; size must be at least 1.
bool platformHostName(char *buffer, size_t size) {
  if (gethostname(buffer, size) != 0) return false;
  buffer[size - 1] = '\0';
  return true;
}

int hostAddresses(const char *name, uint32_t *out, int max) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Without a socket type, each address would be listed once per type.
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  int n = 0;
  for (struct addrinfo *a = list; a && n < max; a = a->ai_next) {
    const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(a->ai_addr);
    out[n++] = ntohl(sin->sin_addr.s_addr);
  }
  freeaddrinfo(list);
  return n;
}
