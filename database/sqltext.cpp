// Appending page values to SQL text: quoted strings and literals.
#include "database/sqltext.h"

#include <cstring>

#include "base/io.h"
#include "base/numbertext.h"

// Renders page values into a statement's text buffer, either as quoted literals or as bare text.
// The entry point for NUL-terminated strings only measures its text and hands it to the
// length-taking one, which filters byte by byte. Field values skip that filter: a String is
// trimmed in place first, then copied as it stands.
void appendSqlChars(TextBuffer *b, const char *text, size_t n) {
  if (!text || n == 0) {
    appendText(b, "NULL");
    return;
  }
  appendChar(b, '\'');
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = s[i];
    // A NUL among the n bytes matches no branch and is dropped. The five bytes a'b\c come out as
    // 'a''bc'.
    if (c == '\'')
      appendChars(b, "''", 2);
    else if (c == '\\')
      continue;
    else if (c >= 1 && c < 32)
      appendChar(b, ' ');
    else if (c != 0)
      appendChar(b, static_cast<char>(c));
  }
  appendChar(b, '\'');
}

void appendSqlString(TextBuffer *b, const char *text) {
  appendSqlChars(b, text, text ? strlen(text) : 0);
}

void trimTrailingBlanks(Value *v) {
  if (v->type != TString || !v->str.text) return;
  int32_t n = v->str.length;
  while (n > 0 && v->str.text[n - 1] == ' ') n--;
  // Text without trailing blanks is never written to.
  if (n == v->str.length) return;
  v->str.length = n;
  v->str.text[n] = '\0';
}

void appendSqlValue(TextBuffer *b, Value *v) {
  char number[kRealTextSize];
  switch (v->type) {
    case TInteger:
    case TReal:
      appendChars(b, number, static_cast<size_t>(numberText(number, *v)));
      return;
    case TString:
      trimTrailingBlanks(v);
      if (v->str.text) appendChars(b, v->str.text, static_cast<size_t>(v->str.length));
      return;
  }
}
