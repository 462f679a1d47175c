// A request context for interpreter tests: an empty form, and helpers that
// parse page source and run or evaluate it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/context.h"
#include "base/memory.h"
#include "driver/context.h"
#include "errors/messages.h"
#include "frontend/source.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/scopes.h"
#include "interpreter/statements.h"
#include "runtime/variables.h"

// Everything written to a temporary file, read back from its start; the file
// is closed.
inline std::string readBackAndClose(FILE *file) {
  fflush(file);
  rewind(file);
  std::string written;
  for (int c; (c = fgetc(file)) != EOF;) written += static_cast<char>(c);
  fclose(file);
  return written;
}

struct InterpTest : ::testing::Test {
  RequestContext *ctx = nullptr;

  void SetUp() override {
    ctx = createContext();
    makeEmptyTuple(ctx, &ctx->values->ff);
  }
  void TearDown() override { destroyContext(ctx); }

  Identifier id(const char *s) { return internName(ctx, s); }

  Node *parse(const char *source) {
    ctx->errors->ok = true;
    Node *list = parseText(ctx, source);
    EXPECT_TRUE(ctx->errors->ok) << "syntax errors in: " << source;
    return list;
  }

  // The text the page source writes, as text mode captures it.
  std::string run(const char *source) {
    static char buffer[40000];
    renderToText(ctx, buffer, sizeof buffer - 1, parse(source), kNullValue);
    return buffer;
  }

  // The expression of "<? expression>", parsed and prepared.
  Node *expression(const std::string &text) { return parse(("<? " + text + ">").c_str()); }

  Value value(const std::string &text) { return eval(ctx, expression(text)); }

  // The text of a value (the value is released when TEMPORARY).
  std::string text(Value v) {
    char *t = evalexpr(ctx, v);
    std::string s = t ? t : "(none)";
    freeMemory(ctx, t);
    return s;
  }

  ConstNode *constant(Value v) {
    ConstNode *c = makeConst(ctx, makePosition(1, 1, "test"));
    c->value = v;
    return c;
  }
  Node *binary(Node *l, uint32_t op, Node *r) {
    return makeExpr(ctx, TKexprbin, makePosition(1, 5, "test"), l, op, r);
  }
  Value local(const char *name) {
    Value *v = lookupField(ctx->scopes->currentFrame->locals, id(name));
    return v ? *v : kErrorValue;
  }
};
