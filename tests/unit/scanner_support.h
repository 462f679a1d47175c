// Shared helpers of the scanner and source tests: a context, a scan of a
// text into a one-line description of its tokens, and the message list.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/context.h"
#include "base/idents.h"
#include "driver/context.h"
#include "errors/messages.h"
#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/source.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"

namespace scantest {

// Bytes as a test reads them: control characters escaped.
inline std::string shown(const char *s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c < 32 || c == 127) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

inline std::string name(RequestContext *ctx, Identifier id) { return identifierText(ctx, id); }

// One token as "name(payload)"; page text as 'text'.
inline std::string describe(RequestContext *ctx, int token) {
  const ScanBuffer *b = ctx->scanBuffer;
  char buf[64];
  switch (token) {
    case TokEndOfFile: return "EOF";
    case TokHTMLText: {
      const TextNode *t = static_cast<const TextNode *>(b->node);
      return "'" + shown(t->text, static_cast<size_t>(t->length)) + "'";
    }
    case TokIdent: return "Ident(" + name(ctx, b->ident) + ")";
    case TokUserTag:
    case TokUserEnvironment:
    case TokEndUserEnvironment: return std::string(kTokenNames[token]) + "(" + name(ctx, b->ident) + ")";
    case TokInteger: snprintf(buf, sizeof buf, "Int(%d)", b->integer); return buf;
    case TokReal: snprintf(buf, sizeof buf, "Real(%g)", b->real); return buf;
    case TokQuotedString:
      return "Str(" + shown(b->string.str.text, static_cast<size_t>(b->string.str.length)) + ")";
    case TokDbfname: {
      std::string s = std::string("ref(") + kindNameText(b->kind) + "," + name(ctx, b->ident);
      if (b->qualifier) s += "," + name(ctx, b->qualifier);
      return s + ")";
    }
    case TokDbquery: return "<dbquery(" + name(ctx, b->ident) + ")";
    case TokDbupdate:
    case TokDbSection:
      return std::string(kTokenNames[token]) + "(" + kindNameText(b->kind) + "," +
             name(ctx, b->ident) + ")";
    case TokFormName: return "name(" + name(ctx, b->ident) + ")";
    case TokFormValuePart: return "value(" + shown(b->text, b->length) + ")";
    case TokFormAmpersand: return "&";
    case TokFormDot: return ".";
  }
  if (token > 0 && token < TokCount) return kTokenNames[token];
  return "?" + std::to_string(token);
}

// Appends the token to a scan's description. Page text joins the page text
// right before it: where one text token ends and the next begins shows on
// no page (text that follows text joins its node), so the tests do not pin
// it.
inline void appendToken(RequestContext *ctx, int token, bool *afterText, std::string *out) {
  std::string d = describe(ctx, token);
  if (token == TokHTMLText && *afterText) {
    out->pop_back();  // the closing quote
    *out += d.substr(1);
  } else {
    if (!out->empty()) *out += " ";
    *out += d;
  }
  *afterText = token == TokHTMLText;
}

inline std::string where(uint32_t word) {
  return std::to_string(positionLine(word)) + ":" + std::to_string(positionColumn(word));
}

// The recorded messages and marks, in order, as "line:col text info".
inline std::string messages(RequestContext *ctx) {
  std::string out;
  char code[32];
  for (const ErrorMessage *m = ctx->errors->head; m; m = m->next) {
    if (!out.empty()) out += " | ";
    out += where(m->position) + " ";
    if (m->kind == MsgCoded || m->kind == MsgCodedInfo)
      out += codeText(m->code, code, sizeof code);
    else if (m->kind == MsgText || m->kind == MsgTextInfo)
      out += m->text;
    else
      out += "m" + std::to_string(m->kind);
    if (m->info && *m->info) out += shown(m->info, strlen(m->info));
  }
  return out;
}

struct ScanTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~ScanTest() override { destroyContext(ctx); }

  Identifier id(const char *s) { return internName(ctx, s); }

  // Starts a scan of the text in the given mode.
  void start(const char *text, int mode = ModeText) {
    resetNesting(ctx);
    beginScanner(ctx, true);
    beginDynamicText(ctx, text);
    if (mode == ModeText) setTextMode(ctx);
  }

  // All tokens of the text, the end included (page text joined).
  std::string scan(const char *text, int mode = ModeText) {
    start(text, mode);
    std::string out;
    bool afterText = false;
    for (int guard = 0; guard < 100000; guard++) {
      int t = nextToken(ctx);
      appendToken(ctx, t, &afterText, &out);
      if (t == TokEndOfFile) break;
    }
    return out;
  }

  std::string messages() { return scantest::messages(ctx); }

  // Forgets the recorded messages.
  void clearMessages() {
    ErrorState *e = ctx->errors;
    for (ErrorMessage *m = e->head, *next; m; m = next) {
      next = m->next;
      free(m->info);
      free(m);
    }
    e->head = e->tail = nullptr;
    e->ok = true;
  }
};

}  // namespace scantest
