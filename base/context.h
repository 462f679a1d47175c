// The request context: one record per run that owns every module's state.
#pragma once

#include <cstdint>

struct LayerHooks;
struct IoState;
struct FileTable;
struct IdentTable;
struct ErrorState;
struct SourceInput;
struct FormatKeywords;
struct ScanBuffer;
struct ScanText;
struct ParseResult;
struct UserTagTable;
struct DatabaseState;
struct OdbcState;
struct ValueSlots;
struct BuiltinRegistry;
struct PageState;
struct QueryStack;
struct ScopeState;
struct NodePool;
struct SessionState;
struct MailState;
struct FieldFormats;

// One pointer per module state, in the order the modules are begun. A field
// stays null until its module's begin operation has run.
struct RequestContext {
  const LayerHooks *hooks;    // services of the layers above; set before any module begins
  IoState *io;                // output streams, hooks, budget, configuration
  FileTable *files;           // open-file table
  IdentTable *idents;         // identifier table
  ErrorState *errors;         // error state and message list
  SourceInput *input;         // source input state
  FormatKeywords *formats;    // output-format keyword identifiers
  ScanBuffer *scanBuffer;     // attributes of the last token
  ScanText *scanText;         // scanner state and input buffer
  ParseResult *parseResult;   // parser result word
  UserTagTable *tree;         // user-tag table
  DatabaseState *database;    // database state
  OdbcState *odbc;            // ODBC layer state
  ValueSlots *values;         // ff, gl, se
  BuiltinRegistry *builtins;  // built-in function registry
  PageState *page;            // page state
  QueryStack *queries;        // query stack
  ScopeState *scopes;         // variable scopes
  NodePool *nodePool;         // pool of small tree nodes
  SessionState *session;      // session state
  MailState *mail;            // mail state
  FieldFormats *fieldFormats; // field formats parsed so far
  // Installed by the session store when it loads session data, null before:
  // whether storage lies inside that data (isSessionStorage, base/hooks.h).
  bool (*sessionStorage)(RequestContext *ctx, const void *p);
};
