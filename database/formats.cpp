// Parsing field formats and writing values in them.
#include "database/formats.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/numbertext.h"
#include "database/sqltext.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/handover.h"
#include "interpreter/raise.h"

namespace {

// Longest lead and longest run of copied printf characters; what a format
// holds beyond them is dropped.
constexpr int kMaxLead = 199;
constexpr int kMaxConversion = 197;
// Largest precision handed to printf. A Real has no digit beyond the 1074th
// after the point, so more only adds zeros, while printf takes scratch space
// of the precision's size (four bytes a digit) outside the request's budget:
// gigabytes for a precision of a billion.
constexpr int kMaxPrecision = 1100;
static_assert(kMaxPrecision <= kMaxRealDecimals, "plain reals are written up to the cap");

enum Style : uint8_t {
  StyleText,       // A
  StyleHtml,       // H
  StyleQuoted,     // P
  StyleSql,        // Q
  StyleCell,       // T
  StyleInput,      // F
  StyleCellInput,  // T and F
  StyleUrl,        // U
};

struct FormatSpec {
  char lead[kMaxLead + 1];
  char conversion[kMaxConversion + 1];  // copied flag and digit characters
  int conversionLength;
  int width;
  Style style;
  char nullRule;
  char integerLetter;
  char realLetter;
  bool minus;         // "-": numbers left, padded text right
  bool deref;         // "D": an undefined reference is Null
  bool names;         // "n" or "NV": names are written
  bool hidden;        // "h"
  bool tuplePrefix;   // "t"
  // Taken from the above when the format is parsed: the decimals of a
  // "%.Nf" real conversion written without printf, or -1; and whether an
  // Integer is written as plain "%i" or "%d".
  int plainRealDecimals;
  bool plainInteger;
};

void setStyle(FormatSpec *f, Style s) {
  f->style = s;
  f->nullRule = s == StyleCell || s == StyleInput || s == StyleCellInput ? 'e'
                : s == StyleSql                                          ? 'N'
                                                                         : 'v';
}

// Writes a precision above kMaxPrecision as kMaxPrecision. printf takes the
// digits right after the first "." as the precision.
void capPrecision(FormatSpec *f) {
  char *digits = strchr(f->conversion, '.');
  if (!digits) return;
  digits++;
  char *end = digits;
  long long precision = 0;
  for (; *end >= '0' && *end <= '9'; end++)
    if (precision <= kMaxPrecision) precision = precision * 10 + (*end - '0');
  if (precision <= kMaxPrecision) return;
  // The run has at least as many digits as the cap, so the text only shrinks.
  char cap[8];
  size_t n = static_cast<size_t>(snprintf(cap, sizeof cap, "%d", kMaxPrecision));
  assert(static_cast<size_t>(end - digits) >= n);
  memmove(digits + n, end, strlen(end) + 1);
  memcpy(digits, cap, n);
  f->conversionLength = static_cast<int>(strlen(f->conversion));
}

// The decimals of a real conversion that is only a precision (".2", "."
// for none, nothing for six), or -1 when flags or a width take part.
int plainDecimals(const FormatSpec *f) {
  const char *c = f->conversion;
  if (!*c) return 6;
  if (*c++ != '.') return -1;
  int decimals = 0;
  for (; *c >= '0' && *c <= '9'; c++)
    if (decimals <= kMaxPrecision) decimals = decimals * 10 + (*c - '0');
  return *c || decimals > kMaxPrecision ? -1 : decimals;
}

// Reads a format; later characters override earlier ones, unknown ones are
// ignored.
void parseFormat(const char *format, FormatSpec *f) {
  memset(f, 0, sizeof *f);
  setStyle(f, StyleHtml);
  f->integerLetter = 'i';
  f->realLetter = 'f';
  const char *s = format;
  if (const char *percent = strchr(format, '%')) {
    size_t n = static_cast<size_t>(percent - format);
    if (n > kMaxLead) n = kMaxLead;
    memcpy(f->lead, format, n);
    f->lead[n] = '\0';
    s = percent + 1;
  }
  bool point = false;
  for (; *s; s++) {
    char c = *s;
    if (c < ' ' || c > 'x') continue;
    switch (c) {
      case ' ': case '+': case '#': case '-': case '.':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (f->conversionLength < kMaxConversion) f->conversion[f->conversionLength++] = c;
        if (c == '.') point = true;
        if (c == '-') f->minus = true;
        if (c >= '0' && c <= '9' && !point && f->width < 100000) f->width = f->width * 10 + (c - '0');
        break;
      case 'A': setStyle(f, StyleText); break;
      case 'H': setStyle(f, StyleHtml); break;
      case 'P': setStyle(f, StyleQuoted); break;
      case 'Q': setStyle(f, StyleSql); break;
      case 'U': setStyle(f, StyleUrl); break;
      case 'T':
        setStyle(f, f->style == StyleInput || f->style == StyleCellInput ? StyleCellInput : StyleCell);
        break;
      case 'F':
        setStyle(f, f->style == StyleCell || f->style == StyleCellInput ? StyleCellInput : StyleInput);
        break;
      case 'N':
        if (!s[1]) break;
        s++;
        if (*s == 'V') {
          setStyle(f, StyleSql);
          f->names = true;
        }
        f->nullRule = *s;
        break;
      case 'D': f->deref = true; break;
      case 'n': f->names = true; break;
      case 'h': f->hidden = true; break;
      case 't': f->tuplePrefix = true; break;
      case 'X': case 'c': case 'o': case 'x': f->integerLetter = c; break;
      case 'E': case 'e': case 'f': case 'g': f->realLetter = c; break;
    }
  }
  f->conversion[f->conversionLength] = '\0';
  capPrecision(f);
  f->plainRealDecimals = f->realLetter == 'f' ? plainDecimals(f) : -1;
  f->plainInteger = !f->conversion[0] && (f->integerLetter == 'i' || f->integerLetter == 'd');
}

}  // namespace

// The formats parsed so far in this request, by their text: a page writes
// every row of a table in the same few formats. Entries are replaced in
// turn, skipping those a writer holds; a format too long for an entry, or
// met while every entry is held, is parsed at every use.
constexpr size_t kCachedFormatBytes = 48;
constexpr unsigned kCachedFormats = 8;

struct FieldFormats {
  struct Entry {
    char text[kCachedFormatBytes + 1];  // NUL-ended; empty for an unused entry
    uint32_t holds;     // writers using the entry while they evaluate
    FormatSpec parsed;  // the format parsed
  } entries[kCachedFormats];
  unsigned next;  // the entry replaced next
};

namespace {

// The cached entry of a format, parsed on its first use in the request; null
// when the format cannot be cached (the caller parses it itself).
FieldFormats::Entry *cachedFormat(RequestContext *ctx, const char *format) {
  FieldFormats *cache = ctx->fieldFormats;
  if (cache) {
    // Byte by byte, without measuring the format first: formats are a few
    // bytes long, and the first entry tried is most often the one.
    for (FieldFormats::Entry &e : cache->entries) {
      if (!e.text[0]) continue;
      const char *a = e.text;
      const char *b = format;
      while (*a && *a == *b) a++, b++;
      if (!*a && !*b) return &e;
    }
  }
  size_t n = strlen(format);
  if (n == 0 || n > kCachedFormatBytes) return nullptr;
  if (!cache) cache = ctx->fieldFormats = allocRecord<FieldFormats>(ctx);
  for (unsigned tried = 0; tried < kCachedFormats; tried++) {
    FieldFormats::Entry &e = cache->entries[cache->next];
    cache->next = (cache->next + 1) % kCachedFormats;
    if (e.holds) continue;
    parseFormat(format, &e.parsed);
    memcpy(e.text, format, n);
    e.text[n] = '\0';
    return &e;
  }
  return nullptr;
}

bool isCellStyle(Style s) { return s == StyleCell || s == StyleCellInput; }
bool isInputStyle(Style s) { return s == StyleInput || s == StyleCellInput; }

void writeBlanks(RequestContext *ctx, Stream out, int n) {
  for (; n > 0; n--) putChar(ctx, ' ', out);
}

// The start of an input field up to its value: type, name, value="
void openInput(RequestContext *ctx, const FormatSpec *f, Stream out, const char *prefix,
               const char *name) {
  print(ctx, out, "<input type=\"%s\" name=\"%s%s\" value=\"", f->hidden ? "hidden" : "text",
        prefix, name ? name : "");
}

void closeInput(RequestContext *ctx, const FormatSpec *f, Stream out) {
  putChar(ctx, '"', out);
  if (f->width != 0) print(ctx, out, " size=\"%i\"", f->width);
  putChar(ctx, '>', out);
}

// The width printf reads from a conversion: the digits after the flags.
long long conversionWidth(const char *c) {
  while (*c == ' ' || *c == '+' || *c == '#' || *c == '-' || *c == '0') c++;
  long long width = 0;
  for (; *c >= '0' && *c <= '9'; c++)
    if (width <= INT_MAX) width = width * 10 + (*c - '0');
  return width;
}

// The most common conversions, "%i", "%d" and "%.Nf", written without
// printf into `small`; the length, or -1 for any other conversion or a text
// that does not fit.
int formatPlainNumber(const FormatSpec *f, Value v, char *small, size_t size) {
  if (v.type == TReal) {
    int decimals = f->plainRealDecimals;
    return decimals < 0 ? -1 : formatRealFixed(small, size, v.real, decimals);
  }
  if (!f->plainInteger || size < kIntegerTextSize) return -1;
  return formatInteger(small, v.integer);
}

// A number's conversion by printf, into `small` when it fits, otherwise
// into charged memory the caller frees.
char *printedNumber(RequestContext *ctx, const FormatSpec *f, Value v, char *small, size_t size) {
  // A wide number is padded in scratch space of the width's size before
  // anything is charged: the budget must allow that space first.
  long long width = conversionWidth(f->conversion);
  if (width >= static_cast<long long>(size)) chargeMemory(ctx, static_cast<size_t>(width));
  char conversion[kMaxConversion + 3];
  snprintf(conversion, sizeof conversion, "%%%s%c", f->conversion,
           v.type == TReal ? f->realLetter : f->integerLetter);
  int n = v.type == TReal ? snprintf(small, size, conversion, v.real)
                          : snprintf(small, size, conversion, v.integer);
  if (n < 0) {
    small[0] = '\0';
    return small;
  }
  if (static_cast<size_t>(n) < size) return small;
  char *big = static_cast<char *>(allocMemory(ctx, static_cast<size_t>(n) + 1));
  if (v.type == TReal)
    snprintf(big, static_cast<size_t>(n) + 1, conversion, v.real);
  else
    snprintf(big, static_cast<size_t>(n) + 1, conversion, v.integer);
  return big;
}

// The text of a number in the format: written without printf where it can
// be, otherwise as printedNumber writes it. *length is its length up to the
// first NUL (a "%c" of 0 writes one).
char *formatNumber(RequestContext *ctx, const FormatSpec *f, Value v, char *small, size_t size,
                   size_t *length) {
  int plain = formatPlainNumber(f, v, small, size);
  if (plain >= 0) {
    *length = static_cast<size_t>(plain);
    return small;
  }
  char *c = printedNumber(ctx, f, v, small, size);
  *length = strlen(c);
  return c;
}

// A number's table cell, written once per row of a long table: put
// together in one piece where it fits, not through the formatted print.
void writeNumberCell(RequestContext *ctx, Stream out, bool left, const char *number, size_t n) {
  static constexpr char kRight[] = "<td align=\"right\">";
  static constexpr char kLeft[] = "<td >";
  static constexpr char kClose[] = "</td>";
  size_t openLength = left ? sizeof kLeft - 1 : sizeof kRight - 1;
  char local[160];
  size_t length = openLength + n + sizeof kClose - 1;
  // Straight into the stream's buffer where it has room.
  char *room = outputRoom(ctx, out, length);
  char *cell = room ? room : local;
  if (!room && length + 1 > sizeof local) {
    putChars(ctx, left ? kLeft : kRight, openLength, out);
    putChars(ctx, number, n, out);
    putChars(ctx, kClose, sizeof kClose - 1, out);
    return;
  }
  // Copies of constant size: each is a few moves.
  if (left)
    memcpy(cell, kLeft, sizeof kLeft - 1);
  else
    memcpy(cell, kRight, sizeof kRight - 1);
  if (n - 1 < 16)
    copyShort(cell + openLength, number, n);
  else
    memcpy(cell + openLength, number, n);
  memcpy(cell + openLength + n, kClose, sizeof kClose - 1);
  if (room)
    finishOutputRoom(ctx, out, room + length);
  else
    putChars(ctx, cell, length, out);
}

void writeNumber(RequestContext *ctx, const FormatSpec *f, Value v, const char *prefix,
                 const char *name) {
  Stream out = ctx->io->out;
  char small[128];
  size_t n;
  char *c = formatNumber(ctx, f, v, small, sizeof small, &n);
  const char *align = f->minus ? "" : "align=\"right\"";
  switch (f->style) {
    case StyleText:
    case StyleHtml:
    case StyleSql:
      putString(ctx, c, out);
      break;
    case StyleQuoted:
      putChar(ctx, '"', out);
      putString(ctx, c, out);
      putChar(ctx, '"', out);
      break;
    case StyleCell:
      writeNumberCell(ctx, out, f->minus, c, n);
      break;
    case StyleInput:
      openInput(ctx, f, out, prefix, name);
      putString(ctx, c, out);
      closeInput(ctx, f, out);
      break;
    case StyleCellInput:
      print(ctx, out, "<td %s>", align);
      openInput(ctx, f, out, prefix, name);
      putString(ctx, c, out);
      closeInput(ctx, f, out);
      putString(ctx, "</td>", out);
      break;
    case StyleUrl:
      writeUrlEncoded(ctx, c);
      break;
  }
  if (c != small) freeMemory(ctx, c);
}

void writeString(RequestContext *ctx, const FormatSpec *f, const char *s, int32_t length,
                 const char *prefix, const char *name) {
  Stream out = ctx->io->out;
  size_t n = static_cast<size_t>(length);
  int pad = f->width > length ? f->width - length : 0;
  const char *align = f->minus ? " align=\"right\"" : "";
  switch (f->style) {
    case StyleText:
    case StyleHtml:
      if (f->minus) writeBlanks(ctx, out, pad);
      if (f->style == StyleText)
        putChars(ctx, s, n, out);
      else
        writeHtml(ctx, s, true, n);
      if (!f->minus) writeBlanks(ctx, out, pad);
      break;
    case StyleQuoted:
      putChar(ctx, '"', out);
      writeHtml(ctx, s, true, n);
      putChar(ctx, '"', out);
      break;
    case StyleSql:
      if (TextBuffer *b = currentTextBuffer(ctx)) {
        appendSqlChars(b, s, n);
      } else {
        putChar(ctx, '"', out);
        putChars(ctx, s, n, out);
        putChar(ctx, '"', out);
      }
      break;
    case StyleCell:
      print(ctx, out, "<td%s>", align);
      writeHtml(ctx, s, true, n);
      putString(ctx, "</td>", out);
      break;
    case StyleInput:
      openInput(ctx, f, out, prefix, name);
      writeHtml(ctx, s, true, n);
      closeInput(ctx, f, out);
      break;
    case StyleCellInput:
      print(ctx, out, "<td%s>", align);
      openInput(ctx, f, out, prefix, name);
      writeHtml(ctx, s, true, n);
      closeInput(ctx, f, out);
      putString(ctx, "</td>", out);
      break;
    case StyleUrl:
      writeUrlEncoded(ctx, s);
      break;
  }
}

// A value that is not a Tuple, after the lead and the name.
void writeScalar(RequestContext *ctx, const FormatSpec *f, Value v, const char *prefix,
                 const char *name) {
  Stream out = ctx->io->out;
  if (v.type == TNull) {
    switch (f->nullRule) {
      case '0': v = makeInteger(0); break;
      case 'b': v = kFalseValue; break;
      case 'r': v = makeReal(0); break;
      case 'e': v = makeStringView(const_cast<char *>(""), 0); break;
      case 's': v = makeStringView(const_cast<char *>(" "), 1); break;
      case 'N': putString(ctx, "NULL", out); return;
      case 'n': putString(ctx, "null", out); return;
      case 'S': putString(ctx, isCellStyle(f->style) ? "<td>&nbsp</td>" : "&nbsp;", out); return;
      default: return;
    }
  }
  switch (v.type) {
    case TBoolean:
      if (v.integer)
        writeString(ctx, f, "true", 4, prefix, name);
      else
        writeString(ctx, f, "false", 5, prefix, name);
      return;
    case TInteger:
    case TReal:
      writeNumber(ctx, f, v, prefix, name);
      return;
    case TString:
      writeString(ctx, f, v.str.text ? v.str.text : "", v.str.length, prefix, name);
      return;
  }
}

void writeValue(RequestContext *ctx, const FormatSpec *f, Value v, const char *name,
                const char *prefix, bool fromExpression);

void writeTuple(RequestContext *ctx, const FormatSpec *f, Value v, const char *name) {
  Stream out = ctx->io->out;
  if (f->style == StyleHtml && !f->tuplePrefix) {
    viewTuple(ctx, v.tuple, name, f->names);
    return;
  }
  const char *separator = f->lead;
  if (!*separator) {
    switch (f->style) {
      case StyleCell: case StyleInput: case StyleCellInput: separator = "\n"; break;
      case StyleText: separator = "\t"; break;
      case StyleSql: separator = ","; break;
      case StyleUrl: separator = "&"; break;
      default: separator = " "; break;
    }
  }
  char prefix[1024] = "";
  if (f->tuplePrefix && name && f->style != StyleHtml) snprintf(prefix, sizeof prefix, "%s.", name);
  // The fields are written in the same format without its lead.
  FormatSpec inner = *f;
  inner.lead[0] = '\0';
  TupleData *t = v.tuple;
  bool first = true;
  for (int32_t i = 0; i < t->count; i++) {
    Field *field = &t->fields[i];
    if (field->value.type == TNull && f->nullRule == 'v') continue;
    if (!first) putString(ctx, separator, out);
    first = false;
    writeValue(ctx, &inner, field->value, field->name ? identifierText(ctx, field->name) : nullptr,
               prefix, false);
  }
}

// Writes a value with its name (or none) behind the given prefix. A tuple
// is written field by field only when it came from an expression: a tuple
// inside a tuple writes nothing.
void writeValue(RequestContext *ctx, const FormatSpec *f, Value v, const char *name,
                const char *prefix, bool fromExpression) {
  Stream out = ctx->io->out;
  if (v.type == TNull && f->nullRule == 'v') return;
  if (v.type == TTuple) {
    if (fromExpression) writeTuple(ctx, f, v, name);
    return;
  }
  if (f->lead[0]) putString(ctx, f->lead, out);
  if (f->names && name) {
    if (f->nullRule == 'V') {
      print(ctx, out, "%s%s", prefix, name);
      return;
    }
    if (isCellStyle(f->style))
      print(ctx, out, "<td>%s</td>", name);
    else
      print(ctx, out, "%s%s=", prefix, name);
  }
  writeScalar(ctx, f, v, prefix, name);
}

}  // namespace

void formatOutput(RequestContext *ctx, Node *expression, const char *format, Field *field,
                  const char *prefix, Position at) {
  FormatSpec own;
  FieldFormats::Entry *entry = cachedFormat(ctx, format);
  const FormatSpec *f = entry ? &entry->parsed : &own;
  if (!entry) parseFormat(format, &own);
  if (field) {
    writeValue(ctx, f, field->value, field->name ? identifierText(ctx, field->name) : nullptr,
               prefix, false);
    return;
  }
  assert(expression);
  // Held while the expression is evaluated: it may write other formats,
  // which must not replace this one. A hold left behind by an error only
  // keeps the entry from being replaced.
  if (entry) entry->holds++;
  if (f->deref || f->names || isInputStyle(f->style)) {
    Value tuple;
    Identifier id;
    Field *found = evalfield(ctx, expression, &tuple, &id);
    if (!found && !f->deref) raiseError(ctx, "Undefined Field or Variable Name", at);
    if (found && !id) id = found->name;
    // An undefined reference keeps its name: an input field for it is named.
    writeValue(ctx, f, found ? found->value : kNullValue, id ? identifierText(ctx, id) : nullptr,
               prefix, true);
  } else {
    Value v = eval(ctx, expression);
    writeValue(ctx, f, v, nullptr, prefix, true);
    releaseTemporary(ctx, v);
  }
  if (entry) entry->holds--;
}

void formatField(RequestContext *ctx, const char *format, Field *field, Position at) {
  formatOutput(ctx, nullptr, format, field, "", at);
}

void outputFormattedField(RequestContext *ctx, Node *value, const char *format, Position at) {
  formatOutput(ctx, value, format, nullptr, "", at);
}

void beginFieldFormats(RequestContext *ctx) { ctx->fieldFormats = nullptr; }

void closeFieldFormats(RequestContext *ctx) {
  freeMemory(ctx, ctx->fieldFormats);
  ctx->fieldFormats = nullptr;
}
