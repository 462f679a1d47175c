// The evaluators: values of expressions, assignable cells and fields.
#include "interpreter/eval.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/page.h"
#include "builtins/registry.h"
#include "frontend/tree.h"
#include "interpreter/calls.h"
#include "interpreter/code.h"
#include "interpreter/operators.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "runtime/variables.h"

namespace {

// Evaluates expression nodes as values, as assignable cells or as fields of a tuple. The entry
// points answer the commonest node kinds directly and send the rest through translated code, whose
// runner comes back here for the select, index and built-in steps once the operands are known.
// evalfield instead walks the node itself and evaluates its parts through those entry points.
// Ownership travels in the TEMPORARY flag: a result that is a view into a tuple has its flags
// cleared, and indexing releases temporary operands once nothing reads them.
const char kNotAssignable[] =
    "lvalue expected, i.e. as variable or tuple field where a value can be assigned to ";

// The identifier a String index names (entered when new).
Identifier indexName(RequestContext *ctx, Value index) {
  // A String can have a null text pointer, as the one Coerce makes from Null does, and strlen must
  // not be given null.
  if (!index.str.text) return internIdentifier(ctx, "", 0);
  return internIdentifier(ctx, index.str.text, strlen(index.str.text));
}

// True for the operators that have Integer instructions of their own.
bool hasIntegerForm(uint32_t op) {
// Expands to one test per operator in the table of code.h, so an operator added there is accepted
// here as well.
#define TNX_CODE_FORM(name, code) \
  if (op == code) return true;
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  return false;
}

// `local op k` on an Integer local and an Integer constant, as its L-form
// instruction computes it: into *out, true; false when either is not so.
bool localOpConst(RequestContext *ctx, Node *e, Value *out) {
  const ExprNode *x = static_cast<const ExprNode *>(e);
  if (x->left->kind != TKName || x->right->kind != TKconst) return false;
  Identifier name = static_cast<const NameNode *>(x->left)->name;
  const Value &k = static_cast<const ConstNode *>(x->right)->value;
  // False is returned before anything is computed, so the runner can take the expression from the
  // start. A missing local also gives false and gets its error there. With n = 5, n - 1 passes all
  // the checks and puts 4 into *out.
  if (name <= predefined.serverLast || k.type != TInteger || !hasIntegerForm(x->op)) return false;
  const Field *f = findField(ctx->scopes->currentFrame->locals.tuple, name);
  if (!f || f->value.type != TInteger) return false;
  *out = integerOp(ctx, x, x->op, f->value.integer, k.integer);
  return true;
}

}  // namespace

Value selectValue(RequestContext *ctx, const SelectNode *n, Value base) {
  if (base.type != TTuple)
    raiseError(ctx, "The expression before the . must lead to a tuple.", nodePosition(n));
  Field *f = findField(base.tuple, n->field);
  if (!f) raiseErrorInfo(ctx, "Undefined tuple field ", identifierText(ctx, n->field), nodePosition(n));
  Value r = f->value;
  // The result is a view and the tuple keeps the storage; with TEMPORARY set the receiver would
  // release what the field still holds.
  r.flags = 0;
  return r;
}

namespace {

// A field value of a tuple that the caller will release: the result must
// not be a view into it.
Value fieldResult(RequestContext *ctx, Value base, const Value *field) {
  if (!(base.flags & TEMPORARY)) {
    Value r = *field;
    r.flags = 0;
    return r;
  }
  // The copy must come before releaseValue, because the field lies inside the tuple being
  // released.
  Value r = copyValue(ctx, *field);
  r.flags = TEMPORARY;
  releaseValue(ctx, &base);
  return r;
}

}  // namespace

Value indexValue(RequestContext *ctx, const ExprNode *n, Value index, Value base) {
  if (index.type == TString && base.type == TTuple) {
    // The identifier is taken first, since releasing a temporary index gives up the text it is
    // read from.
    Identifier name = indexName(ctx, index);
    releaseTemporary(ctx, index);
    Field *f = findField(base.tuple, name);
    // A missing name reads as Null here, while selectValue raises for base.field and a number out
    // of range raises below.
    if (!f) {
      releaseTemporary(ctx, base);
      return kNullValue;
    }
    return fieldResult(ctx, base, &f->value);
  }
  if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(n));
  int32_t i = index.integer;
  if (base.type == TString) {
    // Positions count from 0: in a String of length 3, index 2 is the last character, and 3 or -1
    // raises.
    if (i < 0 || i >= base.str.length) raiseError(ctx, "Index out of bounds", nodePosition(n));
    Value r = makeString(ctx, base.str.text + i, 1);
    releaseTemporary(ctx, base);
    return r;
  }
  if (base.type == TTuple) {
    Field *f = fieldAt(base, i);
    if (!f) raiseError(ctx, "Index out of bounds", nodePosition(n));
    return fieldResult(ctx, base, &f->value);
  }
  raiseError(ctx, "The expression before the [] must lead to a tuple or a string", nodePosition(n));
}

Value builtinCallValue(RequestContext *ctx, const CallNode *n, int32_t count, Node **args) {
  BuiltinEntry *entry = n->builtin;
  if (!entry->handler)
    raiseErrorInfo(ctx, "Unknown Function ", identifierText(ctx, n->name), nodePosition(n));
  // Set before the handler runs, because the handler gets the argument nodes unevaluated and may
  // move the position while evaluating them.
  ctx->page->position = nodePosition(n);
  // A handler that stores no result leaves the call's value Null.
  Value result = kNullValue;
  entry->handler(&result, ctx, count, args);
  return result;
}

Value eval(RequestContext *ctx, Node *e) {
  // Constants and plain locals, the most common arguments, are read here
  // as their instructions would read them.
  if (e->kind == TKconst) {
    const Value &c = static_cast<const ConstNode *>(e)->value;
    if (c.type != TTuple) return c;
  }
  if (e->kind == TKName && static_cast<NameNode *>(e)->name > predefined.serverLast) {
    const NameNode *n = static_cast<NameNode *>(e);
    // The current locals are always a tuple, as the runner also takes them.
    const Field *f = findField(ctx->scopes->currentFrame->locals.tuple, n->name);
    if (!f) raiseErrorInfo(ctx, "Undefined variable", identifierText(ctx, n->name), nodePosition(n));
    return withoutFlags(f->value);
  }
  // And a field of a local tuple, as a query's row is read (name.column):
  // the name's position is taken as its instruction takes it. Anything else
  // (a name that is not a local, no tuple, no such field) is left to the
  // runner, which makes the name or reports the error.
  if (e->kind == TKselect) {
    const SelectNode *s = static_cast<const SelectNode *>(e);
    const Node *base = s->base;
    if (base->kind == TKName && static_cast<const NameNode *>(base)->name > predefined.serverLast) {
      const Field *f = findField(ctx->scopes->currentFrame->locals.tuple,
                                 static_cast<const NameNode *>(base)->name);
      const Field *g = f && f->value.type == TTuple ? findField(f->value.tuple, s->field) : nullptr;
      if (g) {
        ctx->page->position = nodePosition(base);
        return withoutFlags(g->value);
      }
    }
  }
  // So are arguments like n - 1, without entering the runner.
  Value r;
  if (e->kind == TKexprbin && localOpConst(ctx, e, &r)) return r;
  return runValueCode(ctx, expressionCode(ctx, e));
}

Value *evallvalue(RequestContext *ctx, Node *e) {
  if (e->kind == TKName) return nameCell(ctx, static_cast<NameNode *>(e));
  return runCellCode(ctx, cellCode(ctx, e));
}

Value *nameCell(RequestContext *ctx, const NameNode *n) {
  Identifier name = n->name;
  Value *cell;
  if (name == predefined.ff) {
    cell = &ctx->values->ff;
  } else if (name == predefined.gl) {
    cell = &ctx->values->gl;
  } else if (name == predefined.se) {
    cell = &ctx->values->se;
  } else {
    Value locals = currentLocals(ctx);
    cell = lookupField(locals, name);
    // Appending can move the field array, so a cell pointer taken earlier from the same tuple must
    // not be used afterwards.
    if (!cell) cell = appendField(ctx, locals, name);
  }
  ctx->page->position = nodePosition(n);
  return cell;
}

Value *selectCell(RequestContext *ctx, const SelectNode *s, Value base) {
  if (base.type != TTuple) raiseError(ctx, "Tuple type expected", nodePosition(s));
  Value *cell = lookupField(base, s->field);
  // base is a copy of the Value but points to the same tuple body, so the new field appears in the
  // variable itself.
  if (!cell) cell = appendField(ctx, base, s->field);
  ctx->page->position = nodePosition(s);
  return cell;
}

Value *indexCell(RequestContext *ctx, const ExprNode *x, Value index, Value base) {
  Value *cell;
  // Only a String index can add a field: on a tuple of two fields, an unknown name appends a
  // third, while the number 9 raises.
  if (index.type == TString && base.type == TTuple) {
    Identifier name = indexName(ctx, index);
    releaseTemporary(ctx, index);
    cell = lookupField(base, name);
    if (!cell) cell = appendField(ctx, base, name);
  } else {
    if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(x));
    if (base.type == TString)
      raiseError(ctx, "Character Indexing on left hand side not allowed", nodePosition(x));
    if (base.type != TTuple)
      raiseError(ctx, "Expression in front of [] must denote a tuple", nodePosition(x));
    Field *f = fieldAt(base, index.integer);
    if (!f) {
      // Sixteen bytes hold the longest int32_t text, -2147483648, which takes eleven characters
      // and the terminator.
      char text[16];
      snprintf(text, sizeof text, "%d", index.integer);
      raiseErrorInfo(ctx, "Index out of bounds:", text, nodePosition(x));
    }
    cell = &f->value;
  }
  ctx->page->position = nodePosition(x);
  return cell;
}

void notAssignable(RequestContext *ctx, const Node *e) { raiseError(ctx, kNotAssignable, nodePosition(e)); }

Field *evalfield(RequestContext *ctx, Node *e, Value *tuple, Identifier *name) {
  *tuple = kNullValue;
  *name = 0;
  switch (e->kind) {
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKcopy:
    case TKconst: {
      // An expression without a cell gets a Field of its own outside any tuple; *tuple stays Null
      // and *name 0, which tells the caller so.
      Field *f = allocRecord<Field>(ctx);
      f->value = eval(ctx, e);
      f->value.flags = 0;
      return f;
    }
    case TKName: {
      Identifier id = static_cast<NameNode *>(e)->name;
      if (isServerVariable(ctx, id)) {
        Field *f = allocRecord<Field>(ctx);
        f->value = serverVariable(ctx, id);
        f->value.flags = 0;
        return f;
      }
      *tuple = currentLocals(ctx);
      *name = id;
      // Nothing is created here: when the local is missing the result is null, but *tuple and
      // *name already say where it would belong.
      return findField(tuple->tuple, id);
    }
    case TKselect: {
      SelectNode *s = static_cast<SelectNode *>(e);
      // evallvalue makes missing cells on its way, so finding the base can add fields; the last
      // field is only looked up.
      Value base = *evallvalue(ctx, s->base);
      if (base.type != TTuple)
        raiseError(ctx, "The expression before the . must lead to a tuple, to select fields",
                   nodePosition(e));
      *tuple = base;
      *name = s->field;
      return findField(base.tuple, s->field);
    }
    case TKindex: {
      ExprNode *x = static_cast<ExprNode *>(e);
      // Index before base, the order in which the runner's CoIndex finds them on its stack, so
      // side effects of the two happen in the same order.
      Value index = eval(ctx, x->right);
      Value base = eval(ctx, x->left);
      if (index.type == TString && base.type == TTuple) {
        Identifier id = indexName(ctx, index);
        releaseTemporary(ctx, index);
        *tuple = base;
        *name = id;
        return findField(base.tuple, id);
      }
      if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(e));
      if (base.type == TString) {
        releaseTemporary(ctx, base);
        Field *f = allocRecord<Field>(ctx);
        f->value = eval(ctx, e);
        f->value.flags = 0;
        return f;
      }
      if (base.type == TTuple) {
        // A number without a field gives null and the name 0 instead of the error indexValue
        // raises, leaving the decision to the caller.
        Field *f = fieldAt(base, index.integer);
        *tuple = base;
        *name = f ? f->name : 0;
        return f;
      }
      raiseError(ctx, "The expression before the [] must lead to a tuple or a string",
                 nodePosition(e));
    }
  }
  // Each case above returns or raises, so only a node kind without a case gets here.
  internalError(ctx, "evalfield: Internal error: not a valid expression tag '", e->kind);
}

char *evalToText(RequestContext *ctx, Node *e) { return evalexpr(ctx, eval(ctx, e)); }
