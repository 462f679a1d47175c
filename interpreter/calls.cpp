// Binding arguments to parameters and running the bodies of calls.
#include "interpreter/calls.h"
#include "interpreter/callframe.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/page.h"
#include "frontend/tree.h"
#include "interpreter/code.h"
#include "interpreter/eval.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"

namespace {

// Stores an argument's value into its new, Null cell: a value without
// storage of its own is written as it is, a temporary one is taken over,
// any other copied.
void bindValue(RequestContext *ctx, Value *cell, Value v) {
  if (v.type == TString || v.type == TTuple) {
    storeValue(ctx, cell, v);
    return;
  }
  // Flags cleared before the one wide store: a narrow store after it would
  // hold up the next read of the whole value.
  v.flags = 0;
  *cell = v;
}

// The declaration of that name (of either kind), or null.
ArgNode *findDeclaration(Node *parameters, Identifier name) {
  for (Node *p = parameters; p; p = p->next)
    if (static_cast<ArgNode *>(p)->name == name) return static_cast<ArgNode *>(p);
  return nullptr;
}

// Binds one argument to a declaration (null: a keyword argument of a
// definition without declarations) in the callee frame.
void bind(RequestContext *ctx, Frame *callee, ArgNode *decl, ArgNode *arg) {
  if (decl && decl->kind == TKoutparam) {
    if (callee->outputCount == kMaxOutputParameters)
      raiseError(ctx, "Too many output parameters (must be <= 10)", nodePosition(arg));
    callee->outputNames[callee->outputCount] = decl->name;
    callee->outputTargets[callee->outputCount] = arg->value;
    callee->outputCount++;
    return;
  }
  Identifier name = decl ? decl->name : arg->name;
  // Evaluated before the field is added: the field array may move meanwhile.
  Value v = eval(ctx, arg->value);
  bindValue(ctx, appendField(ctx, callee->locals, name), v);
}

// Binds the arguments in order, each checked before the next is evaluated.
// `distinct`: the declarations are value parameters of distinct names, so a
// positional argument before any keyword one finds its parameter unbound.
// Returns true when the positional arguments reached every declaration, so
// that no parameter is left for a default.
bool bindArguments(RequestContext *ctx, Frame *callee, Node *arguments, bool distinct) {
  Node *parameters = callee->definition->parameters;
  Node *nextPositional = parameters;
  for (Node *a = arguments; a; a = a->next) {
    ArgNode *arg = static_cast<ArgNode *>(a);
    ArgNode *decl = nullptr;
    if (arg->name) {
      distinct = false;
      if (findField(callee->locals.tuple, arg->name))
        raiseErrorInfo(ctx, "Parameter passed twice", identifierText(ctx, arg->name), nodePosition(arg));
      if (parameters) {
        decl = findDeclaration(parameters, arg->name);
        if (!decl)
          raiseErrorInfo(ctx, "Invalid (unknown) parameter passed", identifierText(ctx, arg->name),
                         nodePosition(arg));
      }
    } else {
      if (!nextPositional)
        raiseError(ctx, parameters ? "Too many positional parameters passed "
                                   : "Tag does not expect any positional parameters",
                   nodePosition(arg));
      decl = static_cast<ArgNode *>(nextPositional);
      if (!distinct && findField(callee->locals.tuple, decl->name))
        raiseErrorInfo(ctx, "Positional parameter already passed as keyword parameter",
                       identifierText(ctx, decl->name), nodePosition(arg));
      nextPositional = nextPositional->next;
    }
    bind(ctx, callee, decl, arg);
  }
  return nextPositional == nullptr;
}

}  // namespace

void bindDefaults(RequestContext *ctx, Frame *callee, Position at) {
  // The locals bound so far are distinct declared parameters (arguments of
  // other names were refused), so as many locals as TKarg declarations
  // means each declaration is bound. Declarations repeating a name count
  // more than once and so take the loop below.
  int32_t declared = 0;
  for (Node *p = callee->definition->parameters; p; p = p->next)
    if (p->kind == TKarg) declared++;
  if (declared == callee->locals.tuple->count) return;
  for (Node *p = callee->definition->parameters; p; p = p->next) {
    ArgNode *decl = static_cast<ArgNode *>(p);
    if (decl->kind != TKarg || findField(callee->locals.tuple, decl->name)) continue;
    if (!decl->value) raiseErrorInfo(ctx, "Missing Parameter", identifierText(ctx, decl->name), at);
    Value v = eval(ctx, decl->value);
    bindValue(ctx, appendField(ctx, callee->locals, decl->name), v);
  }
}

namespace {

// True when every declaration is a value parameter and no name repeats.
bool distinctParameters(Node *parameters) {
  for (Node *p = parameters; p; p = p->next) {
    if (p->kind != TKarg) return false;
    Identifier name = static_cast<ArgNode *>(p)->name;
    for (Node *q = parameters; q != p; q = q->next)
      if (static_cast<ArgNode *>(q)->name == name) return false;
  }
  return true;
}

// Makes the record of `def` in its place `r`, replacing the record of
// another definition that shared it.
[[gnu::noinline]] DefRecord *newDefRecord(DefRecord *r, DefNode *def) {
  r->definition = def;
  r->body = nullptr;
  r->distinct = distinctParameters(def->parameters);
  return r;
}

// The record of `def`, made on its first call.
inline DefRecord *defRecord(ScopeState *scopes, DefNode *def) {
  DefRecord *r = &scopes->defRecords[(reinterpret_cast<uintptr_t>(def) >> 3) % kDefRecords];
  return r->definition == def ? r : newDefRecord(r, def);
}

// Runs the body of `def` in the frame made current for it. Its translation
// is looked up where runStatements would do it, so that translation errors
// come after the arguments, as they always did. `r` was the record of `def`
// before the arguments ran; calls made by them may have replaced it.
int runBody(RequestContext *ctx, DefNode *def, DefRecord *r, Value hostVariables) {
  if (!def->body) return runStatements(ctx, nullptr, hostVariables);
  if (r->definition != def) r = defRecord(ctx->scopes, def);
  if (!r->body) r->body = listCode(ctx, def->body);
  return runListCode(ctx, r->body, hostVariables);
}

}  // namespace

int callDefinition(RequestContext *ctx, Identifier name, Node *body, Node *arguments, Position at,
                   Value *result, Value hostVariables) {
  ScopeState *scopes = ctx->scopes;
  Frame *caller = scopes->currentFrame;
  DefNode *def = lookupTag(ctx, name);
  assert(def);  // the parser accepts calls of defined names only
  Frame callee;
  initFrame(&callee, def, at, openCall(ctx, at), caller);
  DefRecord *record = defRecord(scopes, def);
  bool allBound = bindArguments(ctx, &callee, arguments, record->distinct);
  // Recorded after the arguments ran, so calls made by them cannot replace it.
  caller->bodyForCallee = body;
  scopes->currentFrame = &callee;
  if (!allBound) bindDefaults(ctx, &callee, at);
  int r = runBody(ctx, def, record, hostVariables);
  scopes->currentFrame = caller;
  return closeCall(ctx, &callee, r, at, result);
}

bool takesPositional(const DefNode *def, uint32_t count) {
  if (!distinctParameters(def->parameters)) return false;
  uint32_t declared = 0;
  for (Node *p = def->parameters; p; p = p->next) declared++;
  return declared >= count;
}

CodeUnit *bodyCode(RequestContext *ctx, DefNode *def, CodeUnit **cache) {
  *cache = listCode(ctx, def->body);
  return *cache;
}

void copyOutputParameters(RequestContext *ctx, Frame *callee, Position) {
  for (int i = 0; i < callee->outputCount; i++) {
    Value *target = evallvalue(ctx, callee->outputTargets[i]);
    const Value *source = lookupField(callee->locals, callee->outputNames[i]);
    if (!source)
      raiseErrorInfo(ctx, "Output Parameter not calculated",
                     identifierText(ctx, callee->outputNames[i]), nodePosition(callee->definition));
    storeValue(ctx, target, *source);
  }
}

int runDefBody(RequestContext *ctx, Position at, Value hostVariables) {
  ScopeState *scopes = ctx->scopes;
  Frame *env = scopes->currentFrame;
  Frame *caller = env->parent;
  // At page level, or in a tag made with <def, there is no body to run. A
  // body frame (no definition) stands in for its caller: a <defbody> in it
  // runs the body of the environment call around that caller.
  if (!caller) return RunContinue;
  if (env->definition && env->definition->kind != TKdefenv) return RunContinue;
  Frame body;
  body.position = at;
  body.definition = nullptr;
  body.status = 0;
  body.locals = caller->locals;  // shared: the body works on the caller's variables
  body.bodyForCallee = nullptr;
  body.parent = caller->parent;
  body.savedCurrent = env;
  body.returnValue = kNullValue;
  body.outputCount = caller->outputCount;
  size_t outputs = static_cast<size_t>(caller->outputCount);
  memcpy(body.outputNames, caller->outputNames, outputs * sizeof body.outputNames[0]);
  memcpy(body.outputTargets, caller->outputTargets, outputs * sizeof body.outputTargets[0]);
  scopes->currentFrame = &body;
  copyOutputParameters(ctx, env, at);
  int r = runStatements(ctx, caller->bodyForCallee, hostVariables);
  scopes->currentFrame = env;
  if (r == RunContinue) return RunContinue;
  if (r == RunBreak) return RunReturn;
  // A <return> in the body ends the environment and the caller's list; its
  // value belongs to the caller's frame, whose function then returns it.
  if (r == RunReturnValue) {
    Value old = caller->returnValue;
    caller->returnValue = body.returnValue;
    releaseValue(ctx, &old);
  }
  env->status = r;
  return r;
}
