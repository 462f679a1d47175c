// Writing the debug dump: call hierarchy, variables, globals, form fields.
#include "debugger/dump.h"

#include <cstdio>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/value.h"
#include "database/querystack.h"
#include "debugger/shown.h"
#include "debugger/sourcelink.h"
#include "debugger/tuplepath.h"
#include "debugger/tupleview.h"
#include "frontend/tree.h"
#include "interpreter/scopes.h"
#include "runtime/variables.h"

namespace {

// The body of a request-wide cell, or null when it holds no tuple (the form
// tuple before the form is decoded).
TupleData *cellTuple(const Value &v) { return v.type == TTuple ? v.tuple : nullptr; }

// Whether there is a tuple and it has fields: sections of empty ones are left out.
bool hasFields(const TupleData *t) { return t && t->count > 0; }

// The path element naming the locals of a call level: "lv[2]". Not an
// identifier: a deep recursion has hundreds of thousands of levels, and their
// names, all alike at both ends, would crowd a few buckets of the table.
uint32_t levelName(int level) { return kPathLevel + static_cast<uint32_t>(level); }

// The name of the tag or function the frame runs; null for the page.
const char *definitionName(RequestContext *ctx, const Frame *f) {
  return f->definition ? identifierText(ctx, f->definition->name) : nullptr;
}

// Registers a cell's tuple under its own name, so that references to it link
// to its section.
void registerCell(RequestContext *ctx, TupleData *t, Identifier name) {
  if (!t || findShown(ctx, t)) return;
  setPath(ctx, name);
  registerShown(ctx, t, false);
}

// A runaway recursion has a frame per call: the dump shows the levels at
// both ends and counts the ones between, and shows a bounded number of
// deferred tuples, so that one request cannot fill the disk with its error
// file.
constexpr int kEndLevels = 50;
constexpr int kDeferredSections = 1000;

int frameCount(RequestContext *ctx) {
  int n = 0;
  for (Frame *f = ctx->scopes->currentFrame; f; f = f->savedCurrent) n++;
  return n;
}

// Whether the level is left out of a dump of `total` levels.
bool levelLeftOut(int level, int total) {
  return total > 2 * kEndLevels && level >= kEndLevels && level < total - kEndLevels;
}

int levelsLeftOut(int total) { return total - 2 * kEndLevels; }

// One row per frame, the current one first: level, definition, locals in
// short or inline form, where it was called from; then links to the cell
// sections that follow.
void writeCallHierarchy(RequestContext *ctx, TupleData *gl, TupleData *ff, TupleData *se) {
  Stream out = ctx->io->out;
  putString(ctx, "<h2> Call Hierarchy </h2>\n", out);
  putString(ctx, "<table cellspacing=0 cellpadding=5 borderwidth=0>\n", out);
  int level = 0, total = frameCount(ctx);
  for (Frame *f = ctx->scopes->currentFrame; f; f = f->savedCurrent, level++) {
    if (levelLeftOut(level, total)) {
      if (level == kEndLevels)
        print(ctx, out, "<tr><td colspan=4>... %i levels left out ...</td></tr>\n",
              levelsLeftOut(total));
      continue;
    }
    print(ctx, out, "<tr><td>Level %i</td><td>", level);
    if (const char *name = definitionName(ctx, f)) writeHtmlEscaped(ctx, name);
    putString(ctx, "</td><td>", out);
    setPath(ctx, levelName(level));
    if (f->locals.type == TTuple) showTuple(ctx, f->locals.tuple, 3);
    putString(ctx, "</td><td>", out);
    writeSourceLink(ctx, f->position);
    putString(ctx, "</td></tr>\n", out);
  }
  putString(ctx, "</table>\n", out);
  if (hasFields(gl)) putString(ctx, "<a href=\"#globvars\">Global Variables</a>&nbsp", out);
  if (hasFields(ff)) putString(ctx, "<a href=\"#formvars\">Form Variables</a>&nbsp", out);
  if (hasFields(se)) putString(ctx, "<a href=\"#sessionvars\">Session Variables</a>", out);
}

// The section of one request-wide cell, when it has fields.
void writeCellSection(RequestContext *ctx, TupleData *t, const char *anchor, const char *title,
                      Identifier name) {
  if (!hasFields(t)) return;
  Stream out = ctx->io->out;
  print(ctx, out, "<a name=\"%s\">\n", anchor);
  print(ctx, out, "<h2> %s </h2>\n", title);
  setPath(ctx, name);
  showTupleTable(ctx, t, 0);
}

// The locals of every frame in full, each under its tuple's anchor, which
// the short forms of the call hierarchy link to.
void writeLocalSections(RequestContext *ctx) {
  Stream out = ctx->io->out;
  int level = 0, total = frameCount(ctx);
  for (Frame *f = ctx->scopes->currentFrame; f; f = f->savedCurrent, level++) {
    if (levelLeftOut(level, total)) {
      if (level == kEndLevels)
        print(ctx, out, "<p>... %i levels left out ...</p>\n", levelsLeftOut(total));
      continue;
    }
    if (f->locals.type != TTuple || f->locals.tuple->count == 0) continue;
    TupleData *t = f->locals.tuple;
    print(ctx, out, "<a name=\"T%i\">\n", anchorOf(ctx, t));
    putString(ctx, "<h2> Local Variables ", out);
    if (const char *name = definitionName(ctx, f)) {
      putString(ctx, "of ", out);
      writeHtmlEscaped(ctx, name);
    }
    print(ctx, out, " Level %i </h2>\n", level);
    if (f->position.file) {
      putString(ctx, " called from ", out);
      writeSourceLink(ctx, f->position);
      putChar(ctx, '\n', out);
    }
    setPath(ctx, levelName(level));
    // Shown here in full: no section of its own at the end.
    if (ShownTuple *s = findShown(ctx, t)) s->deferred = false;
    showTupleTable(ctx, t, 0);
  }
}

// The rows of the open queries, innermost first, each under its query's name
// (db[level] for an unnamed query) and its level, counted from 1 outermost.
void writeQueryRows(RequestContext *ctx) {
  QueryStack *q = ctx->queries;
  if (!q) return;
  Stream out = ctx->io->out;
  for (int32_t i = q->depth - 1; i >= 0; i--) {
    const QueryLevel *level = &q->levels[i];
    if (!hasFields(cellTuple(level->row))) continue;
    TupleData *row = level->row.tuple;
    print(ctx, out, "<a name=\"T%i\">\n", anchorOf(ctx, row));
    putString(ctx, "<h2> Row of Query ", out);
    if (level->name) {
      writeHtmlEscaped(ctx, identifierText(ctx, level->name));
      putChar(ctx, ' ', out);
    }
    print(ctx, out, "Level %i </h2>\n", i + 1);
    char unnamed[32];
    snprintf(unnamed, sizeof unnamed, "db[%i]", i + 1);
    setPath(ctx, level->name ? level->name : internName(ctx, unnamed));
    showTupleTable(ctx, row, 0);
  }
}

// Sections for the tuples nested too deeply to be shown where they stood.
// Showing one may defer more; they are appended and reached by this walk.
void writeDeferredSections(RequestContext *ctx) {
  Stream out = ctx->io->out;
  DebugState *d = debugState(ctx);
  int shown = 0, leftOut = 0;
  for (ShownTuple *s = d->shownHead; s; s = s->next) {
    d->path = s->path;
    if (!s->deferred) continue;
    if (shown == kDeferredSections) {
      leftOut++;
      continue;
    }
    shown++;
    print(ctx, out, "<a name=\"T%i\">\n", anchorOf(ctx, s->body));
    putString(ctx, "<h2> Tuple ", out);
    writePath(ctx, &s->path);
    putString(ctx, "</h2></a>", out);
    showTupleTable(ctx, s->body, 0);
  }
  if (leftOut) print(ctx, out, "<p>... %i more tuples left out ...</p>\n", leftOut);
}

}  // namespace

void writeDebugDump(RequestContext *ctx, Position at) {
  Stream out = ctx->io->out;
  unregisterAll(ctx);
  if (isDisplayableFile(at.file)) {
    putString(ctx, "<p>Click here to open source window: ", out);
    writeSourceLink(ctx, at);
  }
  ValueSlots *cells = ctx->values;
  TupleData *se = cells ? cellTuple(cells->se) : nullptr;
  TupleData *gl = cells ? cellTuple(cells->gl) : nullptr;
  TupleData *ff = cells ? cellTuple(cells->ff) : nullptr;
  registerCell(ctx, se, predefined.se);
  registerCell(ctx, gl, predefined.gl);
  registerCell(ctx, ff, predefined.ff);
  if (ctx->scopes) writeCallHierarchy(ctx, gl, ff, se);
  writeCellSection(ctx, se, "sessionvars", "Session Variables se.", predefined.se);
  writeCellSection(ctx, gl, "globvars", "Global Variables gl.", predefined.gl);
  writeCellSection(ctx, ff, "formvars", "Form Variables ff.", predefined.ff);
  writeQueryRows(ctx);
  if (ctx->scopes) writeLocalSections(ctx);
  writeDeferredSections(ctx);
  unregisterAll(ctx);
}
