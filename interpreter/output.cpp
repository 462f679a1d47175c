// Writing values for the output tag and the field references.
#include <cassert>

#include "interpreter/output.h"

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/page.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/handover.h"
#include "interpreter/raise.h"
#include "interpreter/statements.h"
#include "runtime/variables.h"

namespace {

// Appends the text of a value to the buffer and frees it; nothing for none.
void appendOwnedText(RequestContext *ctx, TextBuffer *b, char *text) {
  if (!text) return;
  appendText(b, text);
  freeMemory(ctx, text);
}

// Takes over the text as appendOwnedText does, but a null text still writes NULL, so the SQL
// around it keeps an operand.
void appendSqlOwned(RequestContext *ctx, TextBuffer *b, char *text) {
  appendSqlLiteral(b, text);
  freeMemory(ctx, text);
}

// One SQL parameter: a field of the host variables holding the value when
// it is a String (Null otherwise), and its marker in the statement text.
void bindHostVariable(RequestContext *ctx, TextBuffer *b, Value hostVariables, Identifier name,
                      Value v) {
  // The field is appended before the type is tested, so a value that is not a String still gets
  // both its field and its marker, and the fields stay in step with the '?' signs.
  Value *cell = appendField(ctx, hostVariables, name);
  if (v.type == TString)
    storeValue(ctx, cell, v);
  else
    releaseTemporary(ctx, v);
  appendChar(b, '?');
}

void formatOnPage(RequestContext *ctx, FormatNode *n, Value hv) {
  Value v = eval(ctx, n->value);
  Stream out = ctx->io->out;
  switch (n->format) {
    case FmtHtml:
      printValue(ctx, v, 1);
      break;
    case FmtQuoted:
      putChar(ctx, '"', out);
      printValue(ctx, v, 2);
      putChar(ctx, '"', out);
      break;
    case FmtFurl:
      // The conversion releases the value.
      if (char *t = evalexpr(ctx, v)) {
        writeUrlEncoded(ctx, t);
        freeMemory(ctx, t);
      }
      // Leaves before the shared releaseTemporary at the end, which would release the value a
      // second time.
      return;
    case FmtDbhtml:
      ctx->page->position = nodePosition(n);
      interpretValue(ctx, v, hv);
      break;
    // FmtHstv also ends here: its marker belongs in a statement text, and there is none on the
    // page.
    default:
      raiseError(ctx, "Invalid format specification", nodePosition(n));
  }
  releaseTemporary(ctx, v);
}

// Evaluation is left to each case, because most want an owned text from evalToText while FmtHstv
// must check hv before anything is evaluated.
void formatIntoText(RequestContext *ctx, TextBuffer *b, FormatNode *n, Value hv) {
  switch (n->format) {
    case FmtHtml:
      appendOwnedText(ctx, b, evalToText(ctx, n->value));
      return;
    case FmtQuoted:
      appendSqlOwned(ctx, b, evalToText(ctx, n->value));
      return;
    case FmtFurl:
      if (char *t = evalToText(ctx, n->value)) {
        appendUrlEncoded(b, t);
        freeMemory(ctx, t);
      }
      return;
    case FmtDbhtml: {
      Value v = eval(ctx, n->value);
      ctx->page->position = nodePosition(n);
      interpretValue(ctx, v, hv);
      releaseTemporary(ctx, v);
      return;
    }
    case FmtHstv:
      if (hv.type != TTuple)
        raiseError(ctx, "hstv format specification must be used inside a dbquer or dbupdate",
                   nodePosition(n));
      // Parameters from an expression have no name of their own and go in under identifier 0;
      // formFieldOutput passes the field's name instead.
      bindHostVariable(ctx, b, hv, 0, eval(ctx, n->value));
      return;
  }
  raiseError(ctx, "Invalid format specification", nodePosition(n));
}

void formFieldOutput(RequestContext *ctx, FieldRefNode *n, Value hv) {
  TextBuffer *b = currentTextBuffer(ctx);
  if (n->kind == TKffhstv) {
    // Outside a statement with host variables this reference writes nothing and raises no error,
    // unlike FmtHstv above.
    if (!b || hv.type != TTuple) return;
    Value v = readVariable(ctx, ctx->values->ff, n->field);
    bindHostVariable(ctx, b, hv, n->field, v);
    return;
  }
  Value v = readVariable(ctx, ctx->values->ff, n->field);
  // Tested before any quote is written, so a field that reads as an error leaves no output at all,
  // not even an empty pair of quotes or NULL.
  if (v.type == TError) return;
  bool quoted = n->kind == TKffnamequoted;
  if (b) {
    // evalexpr releases v, so this branch frees only the text. Quoted means an SQL literal here,
    // but double quotes on the page below.
    char *t = evalexpr(ctx, v);
    if (quoted)
      appendSqlOwned(ctx, b, t);
    else
      appendOwnedText(ctx, b, t);
    return;
  }
  Stream out = ctx->io->out;
  if (quoted) putChar(ctx, '"', out);
  printValue(ctx, v, 2);
  if (quoted) putChar(ctx, '"', out);
  releaseTemporary(ctx, v);
}

}  // namespace

void appendSqlLiteral(TextBuffer *b, const char *text) {
  if (!text || !*text) {
    appendText(b, "NULL");
    return;
  }
  appendChar(b, '\'');
  // Read as unsigned bytes: where char is signed, byte 233 would be -23, pass the test for < 32
  // and become a blank.
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; s++) {
    // For example, a'b\c, a newline and d come out as 'a''bc d'.
    if (*s == '\'') {
      appendText(b, "''");
    } else if (*s == '\\') {
      continue;
    } else if (*s < 32) {
      appendChar(b, ' ');
    } else {
      appendChar(b, static_cast<char>(*s));
    }
  }
  appendChar(b, '\'');
}

void outputWithFormat(RequestContext *ctx, FormatNode *n, Value hv) {
  if (TextBuffer *b = currentTextBuffer(ctx))
    formatIntoText(ctx, b, n, hv);
  else
    formatOnPage(ctx, n, hv);
}

void outputComputedFormat(RequestContext *ctx, FormatNode *n) {
  // A constant format, as most are written, is read in place: it is what
  // evaluating it would give, and there is nothing to release.
  if (n->formatExpression->kind == TKconst) {
    const Value &c = static_cast<const ConstNode *>(n->formatExpression)->value;
    // Constants that are not Strings fall through to the general path, which raises the type
    // error.
    if (c.type == TString && !(c.flags & TEMPORARY)) {
      outputFormattedField(ctx, n->value, c.str.text ? c.str.text : "", nodePosition(n));
      return;
    }
  }
  Value f = eval(ctx, n->formatExpression);
  if (f.type != TString) raiseError(ctx, "Format must be of type string", nodePosition(n));
  // The callee gets a pointer into f's text, so f may be released only after it returns.
  outputFormattedField(ctx, n->value, f.str.text ? f.str.text : "", nodePosition(n));
  releaseTemporary(ctx, f);
}

void outputFieldReference(RequestContext *ctx, FieldRefNode *n, const Value &hv) {
  // formFieldOutput treats any kind it does not test for as a plain unquoted field, so a wrong
  // kind would go unnoticed there.
  assert(n->kind == TKffname || n->kind == TKffnamequoted || n->kind == TKffhstv);
  formFieldOutput(ctx, n, hv);
}
