// The S-expression tree printer.
//
// Forms: a statement list [a b]; page text "T"; a name x; constants 1, 1.5,
// 'text', null, true, false, emptytuple; (+ a b) for every binary operator
// with its source spelling; (neg a), (! a); (= target value); (index a i);
// (select a f); (copy e); (call f args) for a built-in function and
// (fcall f args) for one made with <def; an argument prints as its value, a
// named one as (arg n value); parameters (param a), (param a default),
// (out b); (let e); (return e) or (return); (if c [then] [else]);
// (ifempty [test] [then] [else]); (while c [body]); (assign t [body]);
// (query name [text] (head [..]) ...) with the sections that are set, in
// field order; (update [..]), (stamp [..]), (database [..]), (include [..]),
// (shell [..]); (mail (args) [body]); field references as (kindname q.f);
// (def name [params] [body]), (defenv ...); (defbody), (break);
// (tag name args); (env name (args) [body]); (format html e);
// (formatexpr e f).
#include "frontend/treeprint.h"

#include <cstdio>

#include "base/idents.h"
#include "frontend/tree.h"

namespace {

void put(TextBuffer *out, const char *s) { appendText(out, s); }

// Identifier 0 means no name and prints as "-", so the position stays filled: a query without a
// name starts "(query - [".
void putName(RequestContext *ctx, TextBuffer *out, Identifier id) {
  put(out, id ? identifierText(ctx, id) : "-");
}

// Runs by the count n and not to a NUL, so a NUL inside the text does not end the output early.
// Newlines and tabs become two-character escapes, while other control characters pass through
// unchanged.
void putQuoted(TextBuffer *out, const char *s, long n, char quote) {
  appendChar(out, quote);
  for (long i = 0; i < n; i++) {
    char c = s[i];
    if (c == '\n') {
      put(out, "\\n");
    } else if (c == '\t') {
      put(out, "\\t");
    } else {
      // Just the quote in use is escaped: an apostrophe gets a backslash in a '...' constant but
      // stays bare in "..." page text. Doubling the backslash keeps a real newline, printed as \n,
      // apart from a backslash followed by n, printed as \\n.
      if (c == quote || c == '\\') appendChar(out, '\\');
      appendChar(out, c);
    }
  }
  appendChar(out, quote);
}

// The codes are internal characters and often not the source spelling: 'e' prints as "==", '#' as
// "!=" and 'n' as "&&". OpNegate prints as "neg", which sets (neg a) apart from the binary (- a
// b). OpAssign has no case because node writes "=" for TKassignexpr itself.
const char *operatorText(uint32_t op) {
  switch (op) {
    case OpComma: return ",";
    case OpPlus: return "+";
    case OpMinus: return "-";
    case OpTimes: return "*";
    case OpDivide: return "/";
    case OpModulo: return "%";
    case OpLess: return "<";
    case OpEqual: return "==";
    case OpNotEqual: return "!=";
    case OpAnd: return "&&";
    case OpOr: return "||";
    case OpLessEqual: return "<=";
    case OpGreaterEqual: return ">=";
    case OpNegate: return "neg";
    case OpNot: return "!";
    default: return "?";
  }
}

const char *formatText(int32_t code) {
  switch (code) {
    case FmtHtml: return "html";
    case FmtQuoted: return "quoted";
    case FmtInput: return "input";
    case FmtFurl: return "furl";
    case FmtPlfn: return "plfn";
    case FmtDbhtml: return "dbhtml";
    case FmtHstv: return "hstv";
    // Reached by 0 and by 2, the code FormatCode leaves out, as well as by numbers past FmtHstv.
    default: return "?";
  }
}

// Declared ahead because the printer is mutually recursive: node writes one node and hands its
// children to list, arguments, parameters or query, and these call node again for what they
// contain. All of them append to the same TextBuffer, so the order of the calls is the order of
// the output.
void node(RequestContext *ctx, const Node *n, TextBuffer *out);

// Follows the next chain, which node does not do for statements. A null list prints as "[]", so a
// caller that wants an absent part left out has to test for null before calling.
void list(RequestContext *ctx, const Node *n, TextBuffer *out) {
  put(out, "[");
  for (; n; n = n->next) {
    node(ctx, n, out);
    if (n->next) put(out, " ");
  }
  put(out, "]");
}

// Arguments of a call, tag or mail, separated by blanks; with `leading` a
// blank goes before the first one too.
void arguments(RequestContext *ctx, const Node *a, TextBuffer *out, bool leading = true) {
  for (; a; a = a->next) {
    if (leading) put(out, " ");
    // The flag governs the first argument alone. For two positional arguments a and b the output
    // is " a b" by default and "a b" when leading is false.
    leading = true;
    const ArgNode *arg = static_cast<const ArgNode *>(a);
    // A positional argument prints as its bare value, without a wrapper. If it has no value it
    // adds nothing beyond its separating blank.
    if (a->kind == TKarg && arg->name == 0) {
      if (arg->value) node(ctx, arg->value, out);
      continue;
    }
    put(out, a->kind == TKarg ? "(arg " : "(out ");
    putName(ctx, out, arg->name);
    if (arg->value) {
      put(out, " ");
      node(ctx, arg->value, out);
    }
    put(out, ")");
  }
}

// Unlike arguments, this wraps each entry in a word and brackets the whole, because here a TKarg
// declares a parameter and its value is the default. Example: [(param a) (param b 1) (out c)].
void parameters(RequestContext *ctx, const Node *a, TextBuffer *out) {
  put(out, "[");
  for (; a; a = a->next) {
    const ArgNode *arg = static_cast<const ArgNode *>(a);
    put(out, a->kind == TKoutparam ? "(out " : "(param ");
    putName(ctx, out, arg->name);
    if (arg->value) {
      put(out, " ");
      node(ctx, arg->value, out);
    }
    put(out, ")");
    if (a->next) put(out, " ");
  }
  put(out, "]");
}

void constant(RequestContext *ctx, const ConstNode *c, TextBuffer *out) {
  // Large enough for both numeric forms: a 32-bit integer takes at most 11 characters and a double
  // with 17 significant digits at most 24.
  char buffer[64];
  const Value &v = c->value;
  switch (v.type) {
    case TNull: put(out, "null"); return;
    case TInteger: snprintf(buffer, sizeof buffer, "%d", v.integer); put(out, buffer); return;
    // Seventeen significant digits are enough to tell any two doubles apart. The cost is that 0.1
    // prints as 0.10000000000000001, while 1.5 stays 1.5. A real 2.0 prints as 2, just like the
    // integer.
    case TReal: snprintf(buffer, sizeof buffer, "%.17g", v.real); put(out, buffer); return;
    // A boolean keeps its truth value in the integer member, with nonzero meaning true.
    case TBoolean: put(out, v.integer ? "true" : "false"); return;
    // A null text pointer is replaced by an empty literal, so putQuoted is not handed a null
    // pointer.
    case TString: putQuoted(out, v.str.text ? v.str.text : "", v.str.length, '\''); return;
    case TTuple: put(out, "emptytuple"); return;
    default: put(out, "?const"); return;
  }
}

// Reads the nine sorted section fields and not the sections chain. If a section kind was written
// twice, the output therefore shows the one makeQuery let win. The query text is printed even when
// it is empty, as "[]".
void query(RequestContext *ctx, const QueryNode *q, TextBuffer *out) {
  put(out, "(query ");
  putName(ctx, out, q->queryName);
  put(out, " ");
  list(ctx, q->queryText, out);
  const struct {
    const char *word;
    const Node *body;
  } fields[] = {{"top", q->top},       {"head", q->head},     {"body", q->body},
                {"rowbegin", q->rowbegin}, {"column", q->column}, {"rowend", q->rowend},
                {"foot", q->foot},     {"sep", q->sep},       {"empty", q->empty}};
  // Sections come out in the order of this array, whatever their order on the page, so output can
  // be compared between pages. A section with an empty body has a null field and is skipped like
  // one that was not written.
  for (const auto &f : fields) {
    if (!f.body) continue;
    put(out, " (");
    put(out, f.word);
    put(out, " ");
    list(ctx, f.body, out);
    put(out, ")");
  }
  put(out, ")");
}

// "(word [body])" for the one-list statements.
void bodyNode(RequestContext *ctx, const char *word, const Node *body, TextBuffer *out) {
  put(out, "(");
  put(out, word);
  put(out, " ");
  list(ctx, body, out);
  put(out, ")");
}

void node(RequestContext *ctx, const Node *n, TextBuffer *out) {
  // Lets the cases below pass a child pointer without testing it first; a missing operand shows up
  // as "()" in its place.
  if (!n) {
    put(out, "()");
    return;
  }
  switch (n->kind) {
    case TKtext: {
      const TextNode *t = static_cast<const TextNode *>(n);
      putQuoted(out, t->text, t->length, '"');
      return;
    }
    case TKName: putName(ctx, out, static_cast<const NameNode *>(n)->name); return;
    case TKconst: constant(ctx, static_cast<const ConstNode *>(n), out); return;
    case TKexprbin: case TKexprun: case TKassignexpr: case TKindex: case TKcopy: {
      const ExprNode *e = static_cast<const ExprNode *>(n);
      put(out, "(");
      // The op field is consulted for TKexprbin and TKexprun alone. TKindex and TKcopy carry 0
      // there, which operatorText would print as "?", so their word comes from the kind.
      put(out, n->kind == TKexprbin || n->kind == TKexprun ? operatorText(e->op)
               : n->kind == TKassignexpr                  ? "="
               : n->kind == TKindex                       ? "index"
                                                          : "copy");
      // TKexprun and TKcopy have no left operand and keep theirs in right. Without this test (neg
      // a) would print as (neg () a).
      if (e->left) {
        put(out, " ");
        node(ctx, e->left, out);
      }
      put(out, " ");
      node(ctx, e->right, out);
      put(out, ")");
      return;
    }
    case TKselect: {
      const SelectNode *s = static_cast<const SelectNode *>(n);
      put(out, "(select ");
      node(ctx, s->base, out);
      put(out, " ");
      putName(ctx, out, s->field);
      put(out, ")");
      return;
    }
    case TKcall: {
      const CallNode *c = static_cast<const CallNode *>(n);
      put(out, c->builtin ? "(call " : "(fcall ");
      putName(ctx, out, c->name);
      arguments(ctx, c->arguments, out);
      put(out, ")");
      return;
    }
    // arguments follows the next chain and puts a blank in front, so this prints the given
    // argument together with those linked behind it, starting with a space.
    case TKarg: case TKoutparam: {
      // Outside an argument list (tests printing one node).
      arguments(ctx, n, out);
      return;
    }
    case TKformat: case TKformatexpr: {
      const FormatNode *f = static_cast<const FormatNode *>(n);
      // The kind decides which field holds the format: TKformat has a numeric code and a null
      // formatExpression, TKformatexpr has an expression and code 0.
      if (n->kind == TKformat) {
        put(out, "(format ");
        put(out, formatText(f->format));
        put(out, " ");
        node(ctx, f->value, out);
      } else {
        put(out, "(formatexpr ");
        node(ctx, f->value, out);
        put(out, " ");
        node(ctx, f->formatExpression, out);
      }
      put(out, ")");
      return;
    }
    case TKlet: case TKreturn: {
      const ExprStmtNode *s = static_cast<const ExprStmtNode *>(n);
      put(out, n->kind == TKlet ? "(let" : "(return");
      // Null for a bare return, which then prints as "(return)" with no trailing blank.
      if (s->expression) {
        put(out, " ");
        node(ctx, s->expression, out);
      }
      put(out, ")");
      return;
    }
    case TKifbool: {
      const IfBoolNode *s = static_cast<const IfBoolNode *>(n);
      put(out, "(if ");
      node(ctx, s->condition, out);
      put(out, " ");
      list(ctx, s->thenPart, out);
      // The then part is printed even when empty, as "[]", so a second bracket is always the else
      // part. An else with an empty list is null too and prints like a missing one.
      if (s->elsePart) {
        put(out, " ");
        list(ctx, s->elsePart, out);
      }
      put(out, ")");
      return;
    }
    case TKifempty: {
      const IfEmptyNode *s = static_cast<const IfEmptyNode *>(n);
      put(out, "(ifempty ");
      // The test is a statement list here, not a single expression as in TKifbool, so it needs
      // list; node would print just its first statement.
      list(ctx, s->test, out);
      put(out, " ");
      list(ctx, s->thenPart, out);
      if (s->elsePart) {
        put(out, " ");
        list(ctx, s->elsePart, out);
      }
      put(out, ")");
      return;
    }
    case TKwhile: {
      const WhileNode *s = static_cast<const WhileNode *>(n);
      put(out, "(while ");
      node(ctx, s->condition, out);
      put(out, " ");
      list(ctx, s->body, out);
      put(out, ")");
      return;
    }
    case TKassign: {
      const AssignNode *s = static_cast<const AssignNode *>(n);
      put(out, "(assign ");
      node(ctx, s->target, out);
      put(out, " ");
      list(ctx, s->body, out);
      put(out, ")");
      return;
    }
    case TKquery: query(ctx, static_cast<const QueryNode *>(n), out); return;
    case TKupdate: bodyNode(ctx, "update", static_cast<const BodyNode *>(n)->body, out); return;
    case TKstamp: bodyNode(ctx, "stamp", static_cast<const BodyNode *>(n)->body, out); return;
    case TKdatabase:
      bodyNode(ctx, "database", static_cast<const BodyNode *>(n)->body, out);
      return;
    case TKinclude: bodyNode(ctx, "include", static_cast<const BodyNode *>(n)->body, out); return;
    case TKshell: bodyNode(ctx, "shell", static_cast<const BodyNode *>(n)->body, out); return;
    case TKmail: {
      const MailNode *m = static_cast<const MailNode *>(n);
      put(out, "(mail (");
      // The parentheses already delimit the arguments, so the first one takes no blank: (mail (a
      // b) [...]), or (mail () [...]) when there are none.
      arguments(ctx, m->arguments, out, false);
      put(out, ") ");
      list(ctx, m->body, out);
      put(out, ")");
      return;
    }
    case TKfield: case TKfname: case TKplombfname: case TKdbfname: case TKdbfnamehtml:
    case TKdbfnametext: case TKdbfnameurl: case TKdbfnameinput: case TKdbfdbhtml:
    case TKffname: case TKffnamequoted: case TKffhstv: {
      const FieldRefNode *f = static_cast<const FieldRefNode *>(n);
      put(out, "(");
      put(out, kindNameText(n->kind) + 2);
      // TKfield and TKfname carry no identifier and print as the word alone, "(field)". Otherwise
      // a qualifier t and field f give "(dbfname t.f)", and without a qualifier "(dbfname f)".
      if (f->field) {
        put(out, " ");
        if (f->qualifier) {
          putName(ctx, out, f->qualifier);
          put(out, ".");
        }
        putName(ctx, out, f->field);
      }
      put(out, ")");
      return;
    }
    case TKdef: case TKdefenv: {
      // Prints this definition alone; the previous link to an older definition of the same name is
      // not followed.
      const DefNode *d = static_cast<const DefNode *>(n);
      put(out, n->kind == TKdef ? "(def " : "(defenv ");
      putName(ctx, out, d->name);
      put(out, " ");
      parameters(ctx, d->parameters, out);
      put(out, " ");
      list(ctx, d->body, out);
      put(out, ")");
      return;
    }
    case TKdefbody: put(out, "(defbody)"); return;
    case TKbreak: put(out, "(break)"); return;
    // The body of a TKtagcall is always null, so it is left out here, while TKenvcall below prints
    // its body as a list.
    case TKtagcall: {
      const TagCallNode *t = static_cast<const TagCallNode *>(n);
      put(out, "(tag ");
      putName(ctx, out, t->name);
      arguments(ctx, t->arguments, out);
      put(out, ")");
      return;
    }
    case TKenvcall: {
      const TagCallNode *t = static_cast<const TagCallNode *>(n);
      put(out, "(env ");
      putName(ctx, out, t->name);
      put(out, " (");
      arguments(ctx, t->arguments, out, false);
      put(out, ") ");
      list(ctx, t->body, out);
      put(out, ")");
      return;
    }
    default: {
      // Sections print inside their query; anything else is a fault.
      char buffer[32];
      snprintf(buffer, sizeof buffer, "(?%u)", n->kind);
      put(out, buffer);
      return;
    }
  }
}

}  // namespace

// Takes the head of a statement list and prints the whole chain in brackets; null gives "[]".
void printTree(RequestContext *ctx, const Node *l, TextBuffer *out) { list(ctx, l, out); }

// Prints a single statement or expression without the nodes chained behind it; null gives "()".
void printNode(RequestContext *ctx, const Node *n, TextBuffer *out) { node(ctx, n, out); }
