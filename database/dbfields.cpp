// The database field references written in page text, the current column of
// a query's generic output, and the <ifempty> test of a database field.
#include <cassert>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/numbertext.h"
#include "database/formats.h"
#include "database/querystack.h"
#include "database/sqltext.h"
#include "frontend/tree.h"
#include "interpreter/handover.h"
#include "interpreter/statements.h"

namespace {

// The current column's value or name, and the field references written in
// a format or interpreted.
void outputOtherField(RequestContext *ctx, FieldRefNode *ref, const Value &hostVariables) {
  if (ref->kind == TKfield || ref->kind == TKfname) {
    Field *column = currentColumnField(ctx);
    if (!column) return;
    if (ref->kind == TKfield)
      printValue(ctx, column->value, 0);
    else if (column->name)
      writeHtmlEscaped(ctx, identifierText(ctx, column->name));
    return;
  }
  Field *f = findQueryField(ctx, ref->field, ref->qualifier);
  if (!f) return;
  switch (ref->kind) {
    case TKdbfdbhtml:
      interpretValue(ctx, f->value, hostVariables);
      return;
    case TKdbfnameurl:
      formatField(ctx, "%U", f, nodePosition(ref));
      return;
    case TKdbfnameinput:
      formatField(ctx, "%F", f, nodePosition(ref));
      return;
  }
}

}  // namespace

void writeDatabaseField(RequestContext *ctx, FieldRefNode *ref, int mode) {
  assert(ref->kind == TKdbfname + mode);
  Field *f = findQueryField(ctx, ref->field, ref->qualifier);
  if (!f) return;
  if (TextBuffer *b = currentTextBuffer(ctx)) {
    appendSqlValue(b, &f->value);
    return;
  }
  // Strings and Integers, the most common columns, are written here as
  // printValue writes them.
  const Value &v = f->value;
  if (v.type == TString) {
    if (v.str.text) writeHtml(ctx, v.str.text, mode == 2, static_cast<size_t>(v.str.length));
    return;
  }
  if (v.type == TInteger) {
    Stream out = ctx->io->out;
    if (char *room = outputRoom(ctx, out, kIntegerTextSize)) {
      finishOutputRoom(ctx, out, room + formatInteger(room, v.integer));
      return;
    }
  }
  printValue(ctx, v, mode);
}

void outputDatabaseField(RequestContext *ctx, FieldRefNode *ref, const Value &hostVariables) {
  switch (ref->kind) {
    case TKdbfname:
    case TKdbfnamehtml:
    case TKdbfnametext:
      writeDatabaseField(ctx, ref, ref->kind - TKdbfname);
      return;
  }
  outputOtherField(ctx, ref, hostVariables);
}

bool databaseFieldHasText(RequestContext *ctx, FieldRefNode *ref) {
  Field *f = findQueryField(ctx, ref->field, ref->qualifier);
  if (!f || f->value.type != TString || !f->value.str.text || f->value.str.length == 0)
    return false;
  trimTrailingBlanks(&f->value);
  return f->value.str.length > 0;
}
