// Recording syntax messages and display marks with their positions.
#include "frontend/syntaxmessages.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/hooks.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/tokens.h"

// Each element of a ";"-separated list on a line of its own, introduced by a
// newline and two tabs. Runs of ";" count as one separator; the text is cut
// at the end of the buffer.
static void formatPathList(const char *path, char *out, size_t size) {
  assert(size > 0);
  size_t n = 0;
  const char *p = path;
  while (*p) {
    while (*p == ';') p++;
    // A trailing ";" ends the list here, so no empty line follows it: "a;;b;" gives two lines, a
    // and b.
    if (!*p) break;
    for (const char *s = "\n\t\t"; *s && n + 1 < size; s++) out[n++] = *s;
    while (*p && *p != ';' && n + 1 < size) out[n++] = *p++;
    // One byte stays free for the NUL. Without this exit a full buffer would loop forever, since p
    // no longer advances while text remains.
    if (n + 1 >= size) break;
  }
  out[n] = '\0';
}

// ": " and the text, cut at the end of the buffer.
static void prefixed(const char *text, char *out, size_t size) {
  // Keeps size - 3 below from wrapping round.
  assert(size > 2);
  size_t n = strlen(text);
  // Two bytes go to ": " and one to the NUL, so a 1024-byte buffer holds at most 1021 bytes of
  // text.
  if (n > size - 3) n = size - 3;
  out[0] = ':';
  out[1] = ' ';
  memcpy(out + 2, text, n);
  out[n + 2] = '\0';
}

char *formatInfo(RequestContext *ctx, Info info, char *out) {
  const size_t size = kInfoBufferSize;
  // InfoNone and a null text leave this empty string as the result, without even the ": ".
  out[0] = '\0';
  switch (info.type) {
    case InfoNone:
      break;
    case InfoInt32:
    case InfoInt16:
      snprintf(out, size, ": %d", static_cast<int>(info.number));
      break;
    case InfoChar:
      snprintf(out, size, ": %c", static_cast<char>(info.number));
      break;
    case InfoText:
      if (info.text) prefixed(info.text, out, size);
      break;
    case InfoIdent:
      prefixed(identifierText(ctx, info.ident), out, size);
      break;
    case InfoPathList:
      if (info.text) formatPathList(info.text, out, size);
      break;
    default:
      snprintf(out, size, "info class: %d", info.type);
      break;
  }
  return out;
}

void simplifyExpectedTokens(char *list) {
  // Once the text is a single word, later tests can only match inside it, so
  // the first end tag of this order that the list holds decides.
  static const char *const kEndTags[] = {"/if",   "/assign", "/while", "/db",
                                         "/include", "/shell", "/mail", "else",
                                         "/UserEnvironment"};
  // "/defenv" contains "/def", so the longer name has to be tested first.
  if (strstr(list, "/defenv"))
    strcpy(list, "/defenv");
  else if (strstr(list, "/def"))
    strcpy(list, "/def");
  // "</if <else " holds two of these words; "/if" stands first in the table, and once it has
  // replaced the list, "else" no longer matches. The word was found in the list, so it always fits
  // in its place.
  for (const char *tag : kEndTags)
    if (strstr(list, tag)) strcpy(list, tag);
}

// A new record of the kind at the position; clears `ok` for messages.
static ErrorMessage *append(RequestContext *ctx, int kind, int severity, uint32_t word,
                            const char *file, bool isMessage) {
  ErrorMessage *m = recordMessage(ctx);
  m->kind = static_cast<uint16_t>(kind);
  m->severity = static_cast<uint16_t>(severity);
  m->position = word;
  // The pointer is stored, not copied: the name must live as long as the record.
  m->file = file;
  if (isMessage) ctx->errors->ok = false;
  return m;
}

void recordCoded(RequestContext *ctx, int code, int severity, uint32_t word, const char *file) {
  ErrorMessage *m = append(ctx, MsgCoded, severity, word, file, true);
  m->code = static_cast<uint16_t>(code);
}

void recordCodedInfo(RequestContext *ctx, int code, int severity, uint32_t word,
                     const char *file, Info info) {
  char text[kInfoBufferSize];
  // The simplification writes in place, so it works on a local copy, cut to 1023 bytes.
  if (code == CodeExpectedTokens && info.type == InfoText && info.text) {
    char list[kInfoBufferSize];
    size_t n = strlen(info.text);
    if (n >= sizeof list) n = sizeof list - 1;
    memcpy(list, info.text, n);
    list[n] = '\0';
    simplifyExpectedTokens(list);
    formatInfo(ctx, infoText(list), text);
  } else {
    formatInfo(ctx, info, text);
  }
  ErrorMessage *m = append(ctx, MsgCodedInfo, severity, word, file, true);
  m->code = static_cast<uint16_t>(code);
  // text is a local buffer, so the record needs its own copy.
  m->info = copyString(ctx, text);
}

void recordTextInfo(RequestContext *ctx, const char *message, int severity, uint32_t word,
                    const char *file, Info info) {
  // Compared by content and before the severity is looked at, so this message takes the coded path
  // whatever its severity.
  if (strcmp(message, "illegal character") == 0) {
    recordCodedInfo(ctx, CodeIllegalChar, severity, word, file, info);
    return;
  }
  char text[kInfoBufferSize];
  formatInfo(ctx, info, text);
  if (severity == SevFatal) runtimeErrorPage(ctx, message, severity, Position{word, file}, text);
  ErrorMessage *m = append(ctx, MsgTextInfo, severity, word, file, true);
  // Kept by reference, unlike the info: the caller's text must outlive the record.
  m->text = message;
  m->info = copyString(ctx, text);
}

void recordMark(RequestContext *ctx, int markClass, uint32_t word, const char *file,
                int length) {
  assert(markClass >= MarkTagWord && markClass <= MarkStringEnd);
  // Only the column moves: column 5 with length 3 gives column 8 on the same line.
  uint32_t moved = positionWord(positionLine(word), positionColumn(word) + length);
  append(ctx, markClass, 0, moved, file, false);
}

void recordIncludeMark(RequestContext *ctx, const char *name, uint32_t word, const char *file) {
  ErrorMessage *m = append(ctx, MarkInclude, 0, word, file, false);
  m->info = copyString(ctx, name ? name : "");
}

void expectedTokenList(const int *codes, int count, char *out) {
  constexpr size_t kLimit = 256;
  size_t n = 0;
  out[0] = '\0';
  for (int i = 0; i < count; i++) {
    // The form input codes from 1001 up have no entry in the name table.
    assert(codes[i] >= 0 && codes[i] < TokCount);
    const char *name = kTokenNames[codes[i]];
    size_t len = strlen(name);
    // Leaves room for the blank and the NUL: at n = 250 a name of 4 characters still fits, one of
    // 5 ends the list, and shorter names after it are not tried.
    if (n + len + 1 >= kLimit) break;
    memcpy(out + n, name, len);
    out[n + len] = ' ';
    n += len + 1;
    out[n] = '\0';
  }
}

// Codes 54 and 55 give "</if <else ", which recordCodedInfo reduces and stores as ": /if". The
// list may be local because the record keeps a copy of the formatted text.
void recordExpectedTokens(RequestContext *ctx, Position at, const int *codes, int count) {
  char list[256];
  expectedTokenList(codes, count, list);
  recordCodedInfo(ctx, CodeExpectedTokens, SevInfo, at.word, at.file, infoText(list));
}
