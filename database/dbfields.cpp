// The database field references written in page text, the current column of
// a query's generic output, and the <ifempty> test of a database field.
#include <cassert>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "database/formats.h"
#include "database/querystack.h"
#include "database/sqltext.h"
#include "frontend/tree.h"
#include "interpreter/handover.h"
#include "interpreter/statements.h"

// Looks a reference up among the open queries' fields, or takes the column that the row loop made
// current, and hands its value to the printer, the formatter or the interpreter. A reference that
// finds no field prints nothing and raises no error here. The emptiness test shares the lookup but
// writes nothing out.
void outputDatabaseField(RequestContext *ctx, FieldRefNode *ref, const Value &hostVariables) {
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

void writeDatabaseField(RequestContext *ctx, FieldRefNode *ref, int mode) {
  // Ties the token order to the print modes: mode 0 is TKdbfname itself, mode 1 the kind after it.
  assert(ref->kind == TKdbfname + mode);
  Field *f = findQueryField(ctx, ref->field, ref->qualifier);
  if (!f) return;
  // With a text buffer current, the value is appended as SQL and mode plays no part.
  if (TextBuffer *b = currentTextBuffer(ctx)) {
    appendSqlValue(b, &f->value);
    return;
  }
  printValue(ctx, f->value, mode);
}

bool databaseFieldHasText(RequestContext *ctx, FieldRefNode *ref) {
  Field *f = findQueryField(ctx, ref->field, ref->qualifier);
  if (!f || f->value.type != TString || !f->value.str.text || f->value.str.length == 0)
    return false;
  // Shortens the stored field, not a copy, so later reads see the trimmed text; three blanks end
  // at length 0 and give false.
  trimTrailingBlanks(&f->value);
  return f->value.str.length > 0;
}
