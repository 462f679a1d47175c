// Attribute lists of the installer calls: key=value strings, each ended by a
// NUL, the list ended by an empty string.
#pragma once

#include <cstddef>

// Room of one entry: key, "=", value and its NUL.
constexpr size_t kAttributeEntrySize = 200;
// DSN, DBQ, UID and PWD.
constexpr size_t kMaxAttributes = 4;

struct AttributeList {
  char text[kMaxAttributes * kAttributeEntrySize + 1];
  size_t length;  // bytes in use, without the final empty string
  int count;
};

// An empty list.
void clearAttributes(AttributeList *list);

// Appends key=value. False, and the list unchanged, when the entry does not
// fit in kAttributeEntrySize, the list is full, or the value holds a control
// character (a line break would start a new line in the data source file).
bool addAttribute(AttributeList *list, const char *key, const char *value);

// The list in the installer's form, ended by the empty string.
const char *attributeText(const AttributeList *list);

// The entry after `entry` (start with nullptr); nullptr after the last.
const char *nextAttribute(const AttributeList *list, const char *entry);
