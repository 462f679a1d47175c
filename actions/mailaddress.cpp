// Address lists of the mail tag: "Name <address>" pieces between commas,
// each with an address type ("FAX:") or SMTP: put in front.
#include <cstring>

#include "actions/mail.h"
#include "base/memory.h"

namespace {

// Fills one recipient from the piece text[0..n) (n > 0).
void takePiece(RequestContext *ctx, const char *text, size_t n, CmcEnum role, CmcRecipient *r) {
  const char *colon = static_cast<const char *>(memchr(text, ':', n));
  const char *type = colon ? text : "SMTP:";
  size_t typeLength = colon ? static_cast<size_t>(colon - text) + 1 : 5;
  const char *rest = colon ? colon + 1 : text;
  size_t restLength = n - (colon ? typeLength : 0);

  const char *open = static_cast<const char *>(memchr(rest, '<', restLength));
  size_t nameLength = 0;
  const char *address = rest;
  size_t addressLength = restLength;
  if (open) {
    // The blank between name and address is not part of the name; a name
    // written right against the "<" keeps all its letters.
    nameLength = static_cast<size_t>(open - rest);
    if (nameLength > 0 && rest[nameLength - 1] == ' ') nameLength--;
    address = open + 1;
    size_t left = restLength - static_cast<size_t>(address - rest);
    const char *close = static_cast<const char *>(memchr(address, '>', left));
    addressLength = close ? static_cast<size_t>(close - address) : left;
  }
  char *full = static_cast<char *>(allocMemory(ctx, typeLength + addressLength + 1));
  memcpy(full, type, typeLength);
  memcpy(full + typeLength, address, addressLength);
  full[typeLength + addressLength] = '\0';
  *r = CmcRecipient{copyChars(ctx, rest, nameLength), kCmcNameIndividual, full, role, 0, nullptr};
}

}  // namespace

int32_t splitAddresses(RequestContext *ctx, const char *list, CmcEnum role, CmcRecipient *into) {
  int32_t count = 0;
  for (const char *p = list; *p;) {
    size_t n = strcspn(p, ",");
    if (n > 0) {
      if (into) takePiece(ctx, p, n, role, &into[count]);
      count++;
    }
    p += n;
    if (*p == ',') p++;
  }
  return count;
}
