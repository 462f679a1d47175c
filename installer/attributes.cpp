// Attribute lists in fixed entries.
#include "installer/attributes.h"

#include <cassert>
#include <cstring>

// Packs key=value strings back to back in one fixed buffer; clearAttributes must run first,
// because addAttribute appends at the length it sets.
void clearAttributes(AttributeList *list) {
  list->length = 0;
  list->count = 0;
  list->text[0] = '\0';
}

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
// characters.
static bool hasControlCharacter(const char *s) {
  for (; *s; s++)
    if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f) return true;
  return false;
}

bool addAttribute(AttributeList *list, const char *key, const char *value) {
  assert(*key && !strchr(key, '='));
  size_t keyLength = strlen(key), valueLength = strlen(value);
  if (list->count == static_cast<int>(kMaxAttributes)) return false;
  // With key DSN, 3 + 1 + 195 + 1 = 200, so a value of 195 bytes still fits.
  if (keyLength + 1 + valueLength + 1 > kAttributeEntrySize) return false;
  if (hasControlCharacter(value)) return false;
  char *at = list->text + list->length;
  memcpy(at, key, keyLength);
  at[keyLength] = '=';
  memcpy(at + keyLength + 1, value, valueLength + 1);
  list->length += keyLength + 1 + valueLength + 1;
  // Four full entries end at 800, the buffer's one extra byte.
  list->text[list->length] = '\0';
  list->count++;
  return true;
}

const char *attributeText(const AttributeList *list) { return list->text; }

const char *nextAttribute(const AttributeList *list, const char *entry) {
  const char *next = entry ? entry + strlen(entry) + 1 : list->text;
  return *next ? next : nullptr;
}
