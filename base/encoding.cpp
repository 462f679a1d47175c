// HTML and URL encoding of text.
#include "base/encoding.h"

#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/settings.h"

namespace {

// The escape of a markup character, or null.
constexpr const char *markupEntity(unsigned char c) {
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '^': return "&icirc;";
  }
  return nullptr;
}

// The bytes that end a run of text written unchanged: the NUL, and with
// escaping the bytes markupEntity replaces.
struct RunEnds {
  bool escaped[256];
  bool plain[256];
};
constexpr RunEnds makeRunEnds() {
  RunEnds t{};
  for (unsigned c = 0; c < 256; c++) t.escaped[c] = markupEntity(static_cast<unsigned char>(c));
  t.escaped[0] = t.plain[0] = true;
  return t;
}
constexpr RunEnds kRunEnds = makeRunEnds();

// The entities by byte, each padded to eight bytes so that one copy of a
// constant size writes any of them, with their lengths.
constexpr size_t kEntitySlot = 8;
struct EntitySlots {
  char text[256][kEntitySlot];
  unsigned char length[256];
};
constexpr EntitySlots makeEntitySlots() {
  EntitySlots t{};
  for (unsigned c = 0; c < 256; c++) {
    const char *e = markupEntity(static_cast<unsigned char>(c));
    for (size_t k = 0; e && e[k]; k++) t.text[c][k] = e[k], t.length[c] = static_cast<unsigned char>(k + 1);
  }
  return t;
}
constexpr EntitySlots kEntitySlots = makeEntitySlots();

// Texts up to this long are escaped straight into the stream's buffer.
constexpr size_t kInPlaceLength = 512;

// Escapes into the output's buffer when it has room for the text at its
// longest (an entity slot for every byte); false when it has not, and
// nothing is written.
bool writeHtmlInPlace(RequestContext *ctx, Stream out, const unsigned char *s, const bool *ends,
                      size_t maxLength) {
  if (maxLength > kInPlaceLength) return false;
  char *o = outputRoom(ctx, out, maxLength * kEntitySlot);
  if (!o) return false;
  for (size_t i = 0; i < maxLength; i++) {
    unsigned char c = s[i];
    if (!ends[c]) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (!c) break;
    memcpy(o, kEntitySlots.text[c], kEntitySlot);
    o += kEntitySlots.length[c];
  }
  finishOutputRoom(ctx, out, o);
  return true;
}

// German mode for bytes outside 9, 10 and 32-126: an entity, "" to drop the
// byte, or null to write it unchanged.
const char *germanEntity(unsigned char c, char *numeric, size_t size) {
  switch (c) {
    case 132: case 228: return "&auml;";
    case 129: case 252: return "&uuml;";
    case 148: case 246: return "&ouml;";
    case 142: case 196: return "&Auml;";
    case 153: case 214: return "&Ouml;";
    case 154: case 220: return "&Uuml;";
    case 223: case 225: return "&szlig;";
    case 160: return nullptr;
    case 161: return "&iexcl;";
    case 162: return "&cent;";
    case 163: return "&pound;";
    case 164: return "&curren;";
    case 165: return "&yen;";
    case 166: return "&brkbar;";
    case 167: return "&sect;";
    case 168: return "&uml;";
    // No usable entity name exists for these two: the numeric form is exact.
    case 169: case 170: break;
  }
  if (c >= 169) {
    snprintf(numeric, size, "&#%i;", c);
    return numeric;
  }
  return "";  // remaining control characters and unassigned PC code points
}

bool urlKeeps(unsigned char c) {
  if (c < 33 || c > 126) return false;
  return !strchr("!\"#$%&'()+,/:;<=>?[\\]^`{|}~", c);
}

}  // namespace

namespace {

// Runs of bytes written unchanged, each markup character by its entity,
// through the output hooks: for text buffers, long texts and a full stream
// buffer.
[[gnu::noinline]] void writeHtmlRuns(RequestContext *ctx, Stream out, const unsigned char *s,
                                     const bool *ends, size_t maxLength) {
  const char *text = reinterpret_cast<const char *>(s);
  for (size_t i = 0;;) {
    size_t start = i;
    // Four bytes a step while none of them ends the run, tested in order:
    // with a NUL the text may end before maxLength.
    while (i + 4 <= maxLength && !ends[s[i]] && !ends[s[i + 1]] && !ends[s[i + 2]] &&
           !ends[s[i + 3]])
      i += 4;
    while (i < maxLength && !ends[s[i]]) i++;
    if (i > start) putChars(ctx, text + start, i - start, out);
    if (i >= maxLength || !s[i]) return;
    putString(ctx, markupEntity(s[i]), out);
    i++;
  }
}

// German mode: bytes outside 9, 10 and 32-126 by their entities as well.
[[gnu::noinline]] void writeHtmlGerman(RequestContext *ctx, Stream out, const unsigned char *s,
                                       bool escape, size_t maxLength) {
  const char *text = reinterpret_cast<const char *>(s);
  size_t run = 0;  // bytes written unchanged, flushed in one call
  size_t i = 0;
  for (; i < maxLength && s[i]; i++) {
    unsigned char c = s[i];
    const char *rep = nullptr;
    char numeric[16];
    bool plain = c == 9 || c == 10 || (c >= 32 && c <= 126);
    if (plain) {
      if (escape) rep = markupEntity(c);
    } else {
      rep = germanEntity(c, numeric, sizeof numeric);
    }
    if (!rep) {
      run++;
      continue;
    }
    if (run) putChars(ctx, text + i - run, run, out);
    run = 0;
    putString(ctx, rep, out);
  }
  if (run) putChars(ctx, text + i - run, run, out);
}

}  // namespace

// The common case, a short text escaped into the stream's buffer, is done
// here; the others in functions of their own, which keeps this one's frame
// small.
void writeHtml(RequestContext *ctx, const char *text, bool escape, size_t maxLength) {
  const IoState *io = ctx->io;
  Stream out = io->out;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  if (configNumber(io->config, CfgGermanChar) == SwitchTrue) {
    writeHtmlGerman(ctx, out, s, escape, maxLength);
    return;
  }
  const bool *ends = escape ? kRunEnds.escaped : kRunEnds.plain;
  if (writeHtmlInPlace(ctx, out, s, ends, maxLength)) return;
  writeHtmlRuns(ctx, out, s, ends, maxLength);
}

void writeHtmlEscaped(RequestContext *ctx, const char *text) { writeHtml(ctx, text, true, 6666666); }

void writeUrlEncoded(RequestContext *ctx, const char *text) {
  Stream out = ctx->io->out;
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; s++) {
    if (*s == ' ')
      putChar(ctx, '+', out);
    else if (urlKeeps(*s))
      putChar(ctx, *s, out);
    else
      print(ctx, out, "%%%02x", *s);
  }
}

void appendUrlEncoded(TextBuffer *buffer, const char *text) {
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; s++) {
    char esc[4];
    if (*s == ' ') {
      appendChar(buffer, '+');
    } else if (urlKeeps(*s)) {
      appendChar(buffer, static_cast<char>(*s));
    } else {
      snprintf(esc, sizeof esc, "%%%02x", *s);
      appendText(buffer, esc);
    }
  }
}
