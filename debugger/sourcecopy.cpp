// Copying a source file into the display with its marks and messages.
#include "debugger/sourcecopy.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "debugger/colours.h"
#include "debugger/debugstate.h"
#include "debugger/sourcelink.h"
#include "errors/messages.h"
#include "frontend/syntaxmessages.h"

namespace {

constexpr int kTabStop = 8;

// Where a list entry stands.
Position entryPosition(const ErrorMessage *m) { return Position{m->position, m->file}; }

// Marks are the scanner's; everything else is a message.
bool isMark(const ErrorMessage *m) { return m->kind >= MarkTagWord && m->kind <= MarkStringEnd; }

// The message code: text messages count as code 0.
int entryCode(const ErrorMessage *m) {
  return m->kind == MsgCoded || m->kind == MsgCodedInfo ? m->code : 0;
}

// One character of the source, markup escaped.
void writeSourceChar(RequestContext *ctx, int c) {
  char one[2] = {static_cast<char>(c), '\0'};
  writeHtml(ctx, one, true, 1);
}

// Tag words and names end at white space and at ";".
void leaveTagWord(RequestContext *ctx) {
  int c = debugState(ctx)->colour;
  if (c == ColourTagWord || c == ColourDefinition || c == ColourTagUse) setColour(ctx, ColourInTag);
}

// Copies from the current place up to line L, column C (exclusive). Returns
// at the target, at the end of the file, or before the newline of line L.
void copySource(RequestContext *ctx, unsigned L, unsigned C) {
  DebugState *d = debugState(ctx);
  Stream out = ctx->io->out;
  while (d->line <= L) {
    bool lastLine = d->line == L;
    bool newline = false;
    while (!lastLine || d->column < C) {
      if (d->line == d->hereLine && d->column == d->hereColumn) {
        putString(ctx,
                  "<a name=\"here\"><font color=\"ff0000\"><blink><b>-></b></blink></font></a>",
                  out);
        d->hereLine = 0;  // one arrow, however often the copy stops here
      }
      int c = getc(d->stream);
      if (c == EOF) {
        d->line = L;
        d->column = C;
        return;
      }
      if (c == '\n') {
        leaveTagWord(ctx);
        if (lastLine) {
          ungetc(c, d->stream);
          return;
        }
        newline = true;
        break;
      }
      switch (c) {
        case '\t': {
          leaveTagWord(ctx);
          unsigned next = ((d->column - 1) / kTabStop + 1) * kTabStop + 1;
          for (; d->column < next; d->column++) putChar(ctx, ' ', out);
          continue;
        }
        case ' ':
          leaveTagWord(ctx);
          putChar(ctx, ' ', out);
          break;
        case ';':
          putChar(ctx, ';', out);
          leaveTagWord(ctx);
          break;
        case '>':
          putChar(ctx, '>', out);
          if (d->colour == ColourTagWord || d->colour == ColourDefinition ||
              d->colour == ColourTagUse)
            setColour(ctx, ColourNone);
          break;
        default:
          writeSourceChar(ctx, c);
          break;
      }
      d->column++;
    }
    if (!newline) return;
    d->line++;
    d->column = 1;
    flushLineMessages(ctx);
  }
}

// A scanner mark changes the colour (and opens an include's link).
void applyMark(RequestContext *ctx, const ErrorMessage *m) {
  DebugState *d = debugState(ctx);
  Stream out = ctx->io->out;
  switch (m->kind) {
    case MarkTagWord: setColour(ctx, ColourTagWord); break;
    case MarkTagEnd: setColour(ctx, ColourNone); break;
    case MarkInclude:
      setColour(ctx, ColourInclude);
      // The colour's closing ends the anchor: a failed search still opens one.
      if (m->info && *m->info) {
        writeDisplayHref(ctx, m->info);
        putChar(ctx, '#', out);
        writeUrlEncoded(ctx, m->info);
        putString(ctx, "\">", out);
      } else {
        putString(ctx, "<a>", out);
      }
      break;
    case MarkCommentStart:
      if (d->colour != ColourComment) d->returnColour = d->colour;
      setColour(ctx, ColourComment);
      break;
    case MarkCommentEnd: setColour(ctx, d->returnColour); break;
    case MarkStringStart: setColour(ctx, ColourString); break;
    case MarkStringEnd: setColour(ctx, ColourInTag); break;
  }
}

// The name of an inserted token: its info text without the ": ".
const char *insertedName(const ErrorMessage *m) {
  const char *info = m->info ? m->info : "";
  return strncmp(info, ": ", 2) == 0 ? info + 2 : info;
}

// A message colours its place and waits to be printed after the line; the
// colour to return to is kept across a run of messages at one place.
void applyMessage(RequestContext *ctx, ErrorMessage *m) {
  DebugState *d = debugState(ctx);
  int code = entryCode(m);
  if (code != CodeRestartPoint && d->colour != ColourMessage && d->colour != ColourSyntaxError)
    d->returnColour = d->colour;
  switch (code) {
    case CodeSyntaxError:
    case CodeExpectedTokens: setColour(ctx, ColourSyntaxError); break;
    case CodeRestartPoint: setColour(ctx, d->returnColour); break;
    case CodeIllegalChar: {
      setColour(ctx, ColourSyntaxError);
      int c = getc(d->stream);
      if (c != EOF && c != '\n') {
        writeSourceChar(ctx, c);
        d->column++;
      } else if (c == '\n') {
        ungetc(c, d->stream);
      }
      setColour(ctx, d->returnColour);
      break;
    }
    case CodeTokenInserted:
      setColour(ctx, ColourInserted);
      writeHtmlEscaped(ctx, insertedName(m));
      setColour(ctx, d->returnColour);
      break;
    default: setColour(ctx, ColourMessage); break;
  }
  // The bare "syntax error" and the restart point only colour the source.
  if (code != CodeSyntaxError && code != CodeRestartPoint && d->pendingCount < kMaxPendingMessages)
    d->pending[d->pendingCount++] = m;
}

// Acts on the entry `current` and moves on to the next entry of the file.
void applyEntry(RequestContext *ctx) {
  DebugState *d = debugState(ctx);
  ErrorMessage *m = d->current;
  assert(m);
  if (d->markDebug)
    print(ctx, ctx->io->out, "[%u:%u,m%u]", positionLine(m->position), positionColumn(m->position),
          m->kind);
  if (isMark(m))
    applyMark(ctx, m);
  else
    applyMessage(ctx, m);
  // A run of illegal characters shows as one; so do repeated insertions at
  // one place.
  ErrorMessage *next = m->next;
  int code = isMark(m) ? -1 : entryCode(m);
  unsigned line = positionLine(m->position), column = positionColumn(m->position);
  if (code == CodeIllegalChar) {
    while (next && !isMark(next) && entryCode(next) == CodeIllegalChar &&
           positionLine(next->position) == line && positionColumn(next->position) == column + 1) {
      column++;
      next = next->next;
    }
  } else if (code == CodeTokenInserted) {
    while (next && !isMark(next) && entryCode(next) == CodeTokenInserted &&
           next->position == m->position)
      next = next->next;
  }
  d->current = entryForDisplay(ctx, next);
}

}  // namespace

bool isDisplayFile(RequestContext *ctx, const char *file) {
  const char *shown = debugState(ctx)->displayFile;
  return file && shown && strcmp(file, shown) == 0;
}

ErrorMessage *entryForDisplay(RequestContext *ctx, ErrorMessage *from) {
  while (from && from->file && !isDisplayFile(ctx, from->file)) from = from->next;
  return from;
}

void copyUntil(RequestContext *ctx, Position to, int colour) {
  if (!isDisplayFile(ctx, to.file)) return;
  DebugState *d = debugState(ctx);
  while (d->current && comparePositions(entryPosition(d->current), to) < 0) {
    copySource(ctx, positionLine(d->current->position), positionColumn(d->current->position));
    applyEntry(ctx);
  }
  copySource(ctx, positionLine(to.word), positionColumn(to.word));
  setColour(ctx, colour);
  d->returnColour = colour;
}

void copyRest(RequestContext *ctx) {
  DebugState *d = debugState(ctx);
  while (d->current) {
    copySource(ctx, positionLine(d->current->position), positionColumn(d->current->position));
    applyEntry(ctx);
  }
  // However long the file: positions end at 65535 lines, the file does not.
  copySource(ctx, UINT_MAX, 1);
  setColour(ctx, ColourNone);
  d->returnColour = ColourNone;
}

void writeNextMessageAnchor(RequestContext *ctx) {
  DebugState *d = debugState(ctx);
  print(ctx, ctx->io->out, "<a name=\"msg%i\">", ++d->messageCount);
}

void flushLineMessages(RequestContext *ctx) {
  DebugState *d = debugState(ctx);
  Stream out = ctx->io->out;
  if (d->pendingCount == 0) {
    putChar(ctx, '\n', out);
    return;
  }
  int colour = d->colour;
  writeNextMessageAnchor(ctx);
  setColour(ctx, ColourNone);
  putChar(ctx, '\n', out);
  setColour(ctx, ColourMessageText);
  for (int i = 0; i < d->pendingCount; i++) printMessage(ctx, d->pending[i]);
  d->pendingCount = 0;
  print(ctx, out, "<a href=\"#msg%i\"><font color=\"green\">Next Error</font></a><br>",
        d->messageCount + 1);
  setColour(ctx, ColourNone);
  setColour(ctx, colour);
  // The colour's closing ends an anchor; give it one to end.
  if (colourHasAnchor(colour)) putString(ctx, "<a>", out);
  putChar(ctx, '\n', out);
}
