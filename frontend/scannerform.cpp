// The two modes that read form input: names, and values with their escapes.
#include "base/context.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"

// The value of a hexadecimal digit, or -1.
static int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// FORM: names, the "." between their parts, "=" before a value.
static int formName(RequestContext *ctx, ScanText *s, int c, Position at) {
  switch (c) {
    case '&':
      s->cur.pos++;
      return kNoToken;
    case '.':
      s->cur.pos++;
      setTokenText(ctx, s, at);
      return TokFormDot;
    case '=':
      s->cur.pos++;
      s->mode = ModeFormValue;
      return kNoToken;
    case 0:
    case kEndMark:
      illegalCharacter(ctx, s);
      return kNoToken;
  }
  // Names are taken as they stand: no escapes, white space included.
  for (;;) {
    c = look(ctx, s, 0);
    if (c < 0 || c == '&' || c == '.' || c == '=' || c == kEndMark) break;
    takeWhite(s, c);
  }
  setTokenText(ctx, s, at);
  ScanBuffer *b = ctx->scanBuffer;
  b->ident = internIdentifier(ctx, b->text, b->length);
  return TokFormName;
}

// FORMVALUE: the pieces of a value, up to the "&" that ends it.
static int formValue(RequestContext *ctx, ScanText *s, int c, Position at) {
  ScanBuffer *b = ctx->scanBuffer;
  switch (c) {
    case '&':
      s->cur.pos++;
      setTokenText(ctx, s, at);
      s->mode = ModeForm;
      return TokFormAmpersand;
    case '+':
      s->cur.pos++;
      setTokenText(ctx, s, at);
      s->formByte = ' ';
      b->text = &s->formByte;
      return TokFormValuePart;
    case '\n':
      takeNewline(s);
      return kNoToken;
    case kEndMark:
      illegalCharacter(ctx, s);
      return kNoToken;
    case '%': {
      int high = hexValue(look(ctx, s, 1));
      int low = high < 0 ? -1 : hexValue(look(ctx, s, 2));
      if (low < 0) {
        illegalCharacter(ctx, s);
        return kNoToken;
      }
      s->cur.pos += 3;
      // A decoded carriage return is dropped: line ends become single newlines.
      if (high * 16 + low == '\r') return kNoToken;
      setTokenText(ctx, s, at);
      s->formByte = static_cast<char>(high * 16 + low);
      b->text = &s->formByte;
      b->length = 1;
      return TokFormValuePart;
    }
  }
  for (;;) {
    c = look(ctx, s, 0);
    if (c < 0 || c == '%' || c == '&' || c == '+' || c == '\n' || c == kEndMark) break;
    takeWhite(s, c);
  }
  setTokenText(ctx, s, at);
  return TokFormValuePart;
}

int scanFormMode(RequestContext *ctx, ScanText *s) {
  startToken(s);
  int c = look(ctx, s, 0);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  return s->mode == ModeForm ? formName(ctx, s, c, at) : formValue(ctx, s, c, at);
}
