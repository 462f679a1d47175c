// Writing tuple values as HTML: inline, as tables, or as links.
#include "debugger/tupleview.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/numbertext.h"
#include "debugger/shown.h"
#include "debugger/tuplepath.h"
#include "runtime/variables.h"

namespace {

// Strings longer than this show their two ends only.
constexpr int32_t kLongString = 80;
constexpr int32_t kLongEnd = 40;
constexpr int32_t kShortString = 10;
constexpr int32_t kShortEnd = 5;
// A tuple goes inline when its estimated width plus 10 per level is below this.
constexpr int kInlineWidth = 171;

// A field's name, or its position in brackets when it has none.
void writeFieldLabel(RequestContext *ctx, const Field *f, int32_t position) {
  if (f->name)
    writeHtmlEscaped(ctx, identifierText(ctx, f->name));
  else
    print(ctx, ctx->io->out, "[%i]", position);
}

// A string in quotes, HTML-escaped; one of `limit` bytes or more shows only
// its first and last `end` bytes around a quote-dots-quote.
void writeQuotedString(RequestContext *ctx, Value v, int32_t limit, int32_t end) {
  Stream out = ctx->io->out;
  putChar(ctx, '"', out);
  const char *s = v.str.text;
  int32_t n = s ? v.str.length : 0;
  if (n < limit) {
    if (n > 0) writeHtml(ctx, s, true, static_cast<size_t>(n));
  } else {
    writeHtml(ctx, s, true, static_cast<size_t>(end));
    putString(ctx, "\"...\"", out);
    writeHtml(ctx, s + n - end, true, static_cast<size_t>(end));
  }
  putChar(ctx, '"', out);
}

// Null, Integer, Real and Boolean as the view writes them; nothing for others.
void writeScalar(RequestContext *ctx, Value v) {
  Stream out = ctx->io->out;
  switch (v.type) {
    case TNull: putString(ctx, "null", out); break;
    case TInteger:
    case TReal: {
      char text[kRealTextSize];
      putChars(ctx, text, static_cast<size_t>(numberText(text, v)), out);
      break;
    }
    case TBoolean: putString(ctx, v.integer ? "true" : "false", out); break;
    default: break;
  }
}

// The length of an Integer's or Real's text.
int printedLength(Value v) {
  char text[kRealTextSize];
  return numberText(text, v);
}

// A rough width of the tuple written inline; an unregistered inner tuple
// counts as too wide, so inline tuples never hold one.
long estimateWidth(RequestContext *ctx, const TupleData *t) {
  long width = 0;
  for (int32_t i = 0; i < t->count; i++) {
    const Field *f = &t->fields[i];
    width += f->name ? static_cast<long>(identifierLength(ctx, f->name)) + 2 : 4;
    Value v = f->value;
    switch (v.type) {
      case TNull:
      case TBoolean: width += 5; break;
      case TInteger:
      case TReal: width += printedLength(v); break;
      case TString: width += v.str.text ? v.str.length : 0; break;
      case TTuple: width += findShown(ctx, v.tuple) ? 5 : 200; break;
      default: break;
    }
  }
  return width;
}

// A field's value in an inline tuple or a table row.
void showValue(RequestContext *ctx, Value v, int depth) {
  switch (v.type) {
    case TError: return;
    case TString: writeQuotedString(ctx, v, kLongString, kLongEnd); return;
    case TTuple: showTuple(ctx, v.tuple, depth); return;
    default: writeScalar(ctx, v); return;
  }
}

// A field's value in the short form: short strings, and no inner tuple
// shown (a registered one by its path).
void showShortValue(RequestContext *ctx, Value v) {
  Stream out = ctx->io->out;
  switch (v.type) {
    case TError: return;
    case TString: writeQuotedString(ctx, v, kShortString, kShortEnd); return;
    case TTuple:
      if (ShownTuple *s = findShown(ctx, v.tuple))
        writePath(ctx, &s->path);
      else
        putString(ctx, "(...)", out);
      return;
    default: writeScalar(ctx, v); return;
  }
}

// "(a=1, b=2)" with the tuple's anchor; registers it. Nothing for no fields.
void showTupleInline(RequestContext *ctx, TupleData *t) {
  if (t->count == 0) return;
  Stream out = ctx->io->out;
  print(ctx, out, "(<a name=\"T%i\">\n", anchorOf(ctx, t));
  for (int32_t i = 0; i < t->count; i++) {
    Field *f = &t->fields[i];
    writeFieldLabel(ctx, f, i);
    putChar(ctx, '=', out);
    enterPath(ctx, f->name, i);
    showValue(ctx, f->value, 0);
    leavePath(ctx);
    if (i + 1 < t->count) putString(ctx, ", ", out);
  }
  putString(ctx, ")\n", out);
  // Only registered inner tuples can stand in an inline tuple, so nothing
  // shown above can have registered this one.
  assert(!findShown(ctx, t));
  registerShown(ctx, t, false);
}

// The first three fields as a link to the tuple's own section; registers it
// as deferred, so that the dump writes that section at its end.
void showTupleShort(RequestContext *ctx, TupleData *t) {
  Stream out = ctx->io->out;
  print(ctx, out, "<a href=\"#T%i\">(", anchorOf(ctx, t));
  for (int32_t i = 0; i < t->count && i < 3; i++) {
    Field *f = &t->fields[i];
    writeFieldLabel(ctx, f, i);
    putChar(ctx, '=', out);
    showShortValue(ctx, f->value);
    if (i + 1 < t->count) putString(ctx, ", ", out);
  }
  if (t->count > 2) putString(ctx, "...", out);
  putString(ctx, ")</a>\n", out);
  registerShown(ctx, t, true);
}

}  // namespace

void showTuple(RequestContext *ctx, TupleData *t, int depth) {
  assert(t);
  Stream out = ctx->io->out;
  if (findField(t, predefined.srvDebugShow)) {
    putString(ctx, "suppressed", out);
    return;
  }
  if (ShownTuple *s = findShown(ctx, t)) {
    print(ctx, out, "<a href=\"#T%i\">", anchorOf(ctx, t));
    writePath(ctx, &s->path);
    putString(ctx, "</a>", out);
    return;
  }
  if (estimateWidth(ctx, t) + 10L * depth < kInlineWidth)
    showTupleInline(ctx, t);
  else if (depth >= 3)
    showTupleShort(ctx, t);
  else
    showTupleTable(ctx, t, depth);
}

void showTupleTable(RequestContext *ctx, TupleData *t, int depth) {
  Stream out = ctx->io->out;
  print(ctx, out, "<a name=\"T%i\">\n", anchorOf(ctx, t));
  if (depth > 0) putString(ctx, "<table border=1><tr><td>\n", out);
  putString(ctx, "<table cellspaceing=0 cellpadding=0", out);
  putString(ctx, ">\n", out);
  if (!findShown(ctx, t)) registerShown(ctx, t, false);
  // Field pointers are safe: nothing below adds fields to any tuple.
  for (int32_t i = 0; i < t->count; i++) {
    Field *f = &t->fields[i];
    putString(ctx, "<tr><td>", out);
    writeFieldLabel(ctx, f, i);
    putString(ctx, "</td><td>=</td><td>", out);
    enterPath(ctx, f->name, i);
    showValue(ctx, f->value, depth + 1);
    leavePath(ctx);
    putString(ctx, "</td><tr>\n", out);
  }
  putString(ctx, "</table>\n", out);
  if (depth > 0) putString(ctx, "</td></tr></table>\n", out);
}

void tupleView(RequestContext *ctx, TupleData *body, const char *name) {
  unregisterAll(ctx);
  setPath(ctx, name ? internName(ctx, name) : predefined.self);
  showTuple(ctx, body, 1);
  unregisterAll(ctx);
}

void tupleViewNamed(RequestContext *ctx, TupleData *body, const char *name, bool withName) {
  Stream out = ctx->io->out;
  if (withName && name) {
    putString(ctx, "<table><tr><td>", out);
    writeHtmlEscaped(ctx, name);
    putString(ctx, "=</td><td>", out);
  }
  tupleView(ctx, body, name);
  if (withName && name) putString(ctx, "</td></tr></table>", out);
}
