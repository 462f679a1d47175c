// The settings file tarnix.ini: its search, its reader and its error pages.
#include "runtime/config.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/memory.h"
#include "frontend/searchpath.h"
#include "frontend/system.h"
#include "platform/files.h"

namespace {

// Finds tarnix.ini, reads its values into a Configuration record and ends the request with an HTML
// help page when the file is malformed. One table, kParams, drives it all: its index is a
// setting's position, the kind picks how the text is converted, and the help columns feed the
// error page. readConfiguration searches and opens the file, fills in the defaults, then passes
// line after line from nextLine to readLine, which cuts it into words and gives each value to
// storeValue. Defaults have to be in place before the first line is read, and "-" entries are
// turned into empty texts after the last one. The record owns its texts until releaseConfiguration
// frees them.
enum ParamKind { KText, KSwitch, KNumber, KLevel };

// One row of the settings table. A row with a description must also have remarks and valueForm,
// since the help page prints those three without a test; defaultShown may stay null. A row without
// names can be filled by position but not by name.
struct Param {
  const char *names[3] = {};       // accepted names; the first is the one shown
  ParamKind kind = KText;
  bool dontCare = false;           // a value of exactly "-" becomes the empty text
  const char *defaultText = nullptr;  // text slots
  // Left out, this is 0, which for the isolation level is the index of DEFAULT in kLevels.
  int defaultNumber = 0;           // switches and numbers
  // The help page's row: description, remarks, value, default (null: no cell).
  const char *description = nullptr;
  const char *remarks = nullptr;
  const char *valueForm = nullptr;
  const char *defaultShown = nullptr;
};

// Bounds each loop over the table and the count of positional values. The table is indexed by the
// same numbers as Configuration::slot, so inserting a row in the middle shifts the meaning of
// positional values in existing files.
constexpr int kMaxPosition = CfgMessage;  // the last position a file may name
// Shared by the line buffer and the word buffer: a word is part of one line, so it fits without a
// length check of its own.
constexpr int kLineBuffer = 1024;

// Indexed by position; entry 0 is unused (the file name).
const Param kParams[kMaxPosition + 1] = {
    {},  // 0: the file that was read
    {.names = {"user"},
     .kind = KText,
     .dontCare = true,
     .description = "user name for the database system, required only for databases with user "
                    "authentification",
     .remarks = "",
     .valueForm = "string"},
    {.names = {"passwd", "password"},
     .kind = KText,
     .dontCare = true,
     .description =
         "password for the database system, required only for databases with user authentification",
     .remarks = "",
     .valueForm = "string"},
    {.names = {"dbname", "name"},
     .kind = KText,
     .dontCare = true,
     .description = "database name, for database systems that support multiple databases",
     .remarks = "Ignored with ODBC",
     .valueForm = "string"},
    {.names = {"datasource", "dbhost", "host"},
     .kind = KText,
     .dontCare = true,
     .description = "name of the ODBC data source",
     .remarks = "",
     .valueForm = "string"},
    {.names = {"dbwrite", "allowwrite"},
     .kind = KSwitch,
     .defaultNumber = SwitchFalse,
     .description = "T to allow write access to the database",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "F"},
    {.names = {"optconn", "optimizeconnect"},
     .kind = KSwitch,
     .defaultNumber = SwitchFalse,
     .description = "T to enable ODBC connection caching",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "F"},
    {.names = {"include", "includepath"},
     .kind = KText,
     .dontCare = true,
     .defaultText = "",
     .description = "tarnix include paths separated by ;",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "empty string"},
    {.names = {"access", "allowaccess"},
     .kind = KSwitch,
     .defaultNumber = SwitchTrue,
     .description = "allow web server access",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "T"},
    {.names = {"override", "allowoverride"},
     .kind = KSwitch,
     .defaultNumber = SwitchTrue,
     .description = "allows child configuration to override parent configuration",
     .remarks = "Not supported yet.",
     .valueForm = "T or F"},
    {.names = {"symlink", "linksallowed"},
     .kind = KSwitch,
     .defaultNumber = SwitchTrue,
     .description = "allow symbolic links for include files",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "T"},
    {.kind = KText, .dontCare = true},  // 11: reserved
    {.names = {"memlimit"},
     .kind = KNumber,
     .description = "memory limit of tarnix programs in MB",
     .remarks = "",
     .valueForm = "integer value greater than 0",
     .defaultShown = "4 GB"},
    {.names = {"timelimit"},
     .kind = KNumber,
     .description = "time limit of tarnix programs in seconds",
     .remarks = "Not supported yet.",
     .valueForm = "integer value greater than 0"},
    {.names = {"sessiondir"},
     .kind = KText,
     .dontCare = true,
     .defaultText = "/tmp",
     .description = "directory with session files",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "/tmp"},
    {.names = {"sessionipcheck"},
     .kind = KSwitch,
     .defaultNumber = SwitchUnset,
     .description = "T to automatically perform IP address check in session mode",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "T"},
    {.names = {"debugip"},
     .kind = KText,
     .dontCare = true,
     .description =
         "list of IP addresses separated by ; on which debugging is allowed. If 'localhost' is "
         "specified instead of an IP address then debugging is allowed if the IP address of the "
         "browser is the same as the IP address of the web server",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "empty string"},
    {.names = {"debuguser"},
     .kind = KText,
     .dontCare = true,
     .description = "list of users separated by ; that are allowed to debug",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "empty string"},
    {.names = {"debugdir"},
     .kind = KText,
     .dontCare = true,
     .description = "directory to write debugging files to",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "undefined,don't write debugging files"},
    {.names = {"admin"},
     .kind = KText,
     .dontCare = true,
     .defaultText = "administrator",
     .description = "email address of administrator",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "administrator"},
    {.names = {"secure"},
     .kind = KSwitch,
     .defaultNumber = SwitchTrue,
     .description = "T to disallow shell and file access",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "T"},
    {.names = {"errorlog"},
     .kind = KText,
     .description = "file where tarnix errors are logged",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "undefined, don't log tarnix errors"},
    {.names = {"mailservice"},
     .kind = KText,
     .description = "service for CMC logon; used by mail tag",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "undefined, logon to a service provider that does not require a service name"},
    {.names = {"mailprofile"},
     .kind = KText,
     .description = "profile for CMC logon; used by mail tag",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "undefined, logon to a service provider that does not require a user name"},
    {.names = {"mailpassword"},
     .kind = KText,
     .description = "password for CMC logon; used by mail tag",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "undefined, logon to a service provider that does not require a password"},
    {.names = {"germanchar"},
     .kind = KSwitch,
     .defaultNumber = SwitchFalse,
     .description = "convert german umlauts",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "F"},
    {.names = {"shelltemp"},
     .kind = KText,
     .defaultText = "/tmp",
     .description = "temporary directory for shell output; used by shell tag",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "/tmp"},
    {.names = {"autocommit"},
     .kind = KSwitch,
     .defaultNumber = SwitchTrue,
     .description = "auto (T) or manual (F) commit mode for db",
     .remarks = "",
     .valueForm = "T or F",
     .defaultShown = "T"},
    {.names = {"isolation"},
     .kind = KLevel,
     .description =
         "transaction isolation level for db; valid values are:<br>DEFAULT,<br>READ_UNCOMMITTED,"
         "<br>READ_COMMITTED,<br>REPEATABLE_READ,<br>SERIALIZABLE,<br>VERSIONING",
     .remarks = "",
     .valueForm = "string",
     .defaultShown = "DEFAULT"},
    {.names = {"message"}, .kind = KSwitch, .defaultNumber = SwitchUnset},
};

// The index is the level number kept in the configuration, so the order matters: SERIALIZABLE is
// 4. Reordering the names changes what stored numbers mean to isolationLevelName and
// isolationLevelOf.
const char *const kLevels[] = {"DEFAULT", "READ_UNCOMMITTED", "READ_COMMITTED",
                               "REPEATABLE_READ", "SERIALIZABLE", "VERSIONING"};
constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

// Any text not listed here counts as false, so a misspelt "ture" switches a setting off instead of
// raising an error.
bool switchValue(const char *v) {
  return equalsFolded(v, "T") || equalsFolded(v, "on") || equalsFolded(v, "yes") ||
         strcmp(v, "1") == 0;
}

// Reads leading digits and stops at the first other character: "64MB" gives 64, while "-5" and
// "abc" give 0.
long long numberValue(const char *v) {
  long long n = 0;
  // Once n has reached 10^12 further digits are passed over, so the result stays below 10^13 and
  // cannot overflow. The exact value no longer matters there, because storeValue caps it anyway.
  for (; *v >= '0' && *v <= '9'; v++)
    if (n < 1000000000000LL) n = n * 10 + (*v - '0');
  return n;
}

// Writes the page up to the table of parameters and the closing notes; formatError adds the
// specific error below it.
void writeHelpPage(RequestContext *ctx) {
  Stream err = ctx->io->err;
  putString(ctx, kErrorTitle, err);
  putString(ctx,
            "The tarnix configuration file `tarnix.ini' has an invalid format.<br>\n"
            "The proper format contains a list of parameters as outlined in the<br>\n"
            "table below. You can pass parameters based on the order of their<br>\n"
            "expected positon; however, not every parameter is required. If you omit<br>\n"
            "certain parameters you can pass the remaining parameters in any order<br>\n"
            "provided that you name them as follows: parametername=parametervalue.<br>\n"
            "Parameters are separated by whitespace (space or tabs) or newlines.<br>\n"
            "The following parameters may be specified (a string is any character sequence "
            "containing no white space):<br>\n",
            err);
  putString(ctx, "<p><table border>\n", err);
  putString(ctx,
            "<tr><td><b>position</b></td> <td><b>parameter-name</b></td> "
            "<td><b>description</b></td> <td><b>remarks</b></td> "
            "<td><b>parameter-value</b></td> <td>default-value</td></tr>\n",
            err);
  // Every position with a description has a row; the others are not shown.
  for (int pos = 1; pos <= kMaxPosition; pos++) {
    const Param &p = kParams[pos];
    // Skips the reserved position and "message", so the numbers shown may have gaps but still
    // equal the real positions.
    if (!p.description) continue;
    print(ctx, err, "<tr><td>%d</td>\t<td>%s</td>\t<td>%s</td>\t<td>%s</td>\t<td>%s</td>", pos,
          p.names[0], p.description, p.remarks, p.valueForm);
    if (p.defaultShown) print(ctx, err, "\t<td>%s</td>", p.defaultShown);
    putString(ctx, "</tr>\n", err);
  }
  print(ctx, err,
        "</table><p>Don't care entries are marked with the special parameter-value `-'.<br>\n"
        "Parameter `datasource' should not be a don't care entry.<br>\n"
        "If `dbname' = `-', then no data base access is allowed.<br>\n"
        "If `dbname' = `*', then the TARNIX file is allowed to specify a data base.<br>\n"
        "If `include' = `-', then the include path is empty.<br>\n"
        "A line starting with `#' is a comment line and is ignored.<br>\n"
        "Blank lines are ignored.<br>\n"
        "Each line is limited to a maximum of %d characters.<br>\n",
        kLineBuffer);
}

// Does not return, and callers rely on that: readLine would otherwise go on with slot 0 for an
// unknown name, or index past the table after too many values. The reason goes to fatalExit, the
// formatted text to the page.
[[noreturn]] void formatError(RequestContext *ctx, const char *reason, const char *format,
                              const char *arg) {
  writeHelpPage(ctx);
  print(ctx, ctx->io->err, format, arg);
  fatalExit(ctx, reason);
}

// State of the reader across words and lines. The position carries on from line to line, while
// pending lasts for one line at most.
struct Reader {
  RequestContext *ctx;
  Configuration *cfg;
  // Named values do not move it. After "bob secret" it is 3; a following "dbname=shop" fills slot
  // 3 and leaves it at 3, so the next bare word would replace "shop".
  int position;  // the slot the next positional value fills
  int pending;   // slot named by "name=" on this line, or 0
};

// Converts the word by the slot's kind and stores it. A setting given twice keeps the later value.
void storeValue(Reader *r, int slot, const char *value) {
  const Param &p = kParams[slot];
  ConfigValue &v = r->cfg->slot[slot];
  switch (p.kind) {
    case KText:
      // The slot may already hold a default or an earlier value, which is released before it is
      // replaced. The new text is copied because the word lives in readLine's local buffer.
      freeMemory(r->ctx, v.text);
      v.text = copyString(r->ctx, value);
      return;
    case KSwitch:
      v.number = switchValue(value) ? SwitchTrue : SwitchFalse;
      return;
    case KNumber: {
      long long n = numberValue(value);
      // Capped at 2147483647, the largest int, instead of being cut to its low bits.
      v.number = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
      // Above 2047 MB the budget cannot count the bytes: no limit, whatever
      // the number of digits (n * 1048576 would overflow from 8.8e12 on).
      if (slot == CfgMemLimit && n > 0)
        setMemoryBudget(r->ctx, n > 2047 ? LLONG_MAX : n * 1048576LL);
      // The memory budget was set as soon as the value was read, not when the file was finished:
      // "memlimit=64" sets 67108864 bytes. A value of 0 leaves the budget as it was.
      return;
    }
    case KLevel:
      v.number = isolationLevelOf(value);
      // isolationLevelOf gives -1 for an unknown name; that value is not seen by a caller, since
      // formatError ends the request.
      if (v.number >= 0) return;
      formatError(r->ctx, "Unknown value for isolation parameter in config file",
                  "Error: Value '%s' unknown for isolation parameter.<br>\n", value);
  }
}

// Counts control characters and the space as blanks but not NUL, so the loops that skip blanks
// stop at the end of the line.
inline bool isSkipped(unsigned char c) { return c >= 1 && c <= 32; }

// Splits a line into words and stores them, by name after "name=" and by position otherwise. With
// position 1, the line: bob dbname = "my shop" secret puts "bob" in slot 1, "my shop" in dbname
// and "secret" in slot 2.
void readLine(Reader *r, char *line) {
  unsigned char *p = reinterpret_cast<unsigned char *>(line);
  while (*p == ' ') p++;
  // A "#" marks a comment at the start of the line; further on it is an ordinary character of a
  // word.
  if (*p == '\0' || *p == '#') return;
  // A name whose value did not follow on its own line is dropped here, so it cannot claim the
  // first word of this line.
  r->pending = 0;
  for (;;) {
    while (isSkipped(*p)) p++;
    if (*p == '\0') return;
    char token[kLineBuffer];
    size_t n = 0;
    // Quotes let a value hold blanks or "=". Without them "a=b" would be taken as the parameter
    // name "a" followed by its value.
    if (*p == '"') {
      p++;
      while (*p && *p != '"' && *p != '\r' && *p != '\n') token[n++] = static_cast<char>(*p++);
      if (*p == '"') p++;
    } else {
      while (*p && !isSkipped(*p) && *p != '=') token[n++] = static_cast<char>(*p++);
    }
    token[n] = '\0';
    while (isSkipped(*p)) p++;
    // Only the character after a word tells whether it was a name or a value, so blanks are
    // skipped first and "dbname = shop" reads like "dbname=shop".
    if (*p == '=') {
      // Slot 0 means unknown, which is unambiguous because settings start at position 1. A lone
      // "=" gives an empty name and ends here as an error too.
      int slot = configSlotOfName(token);
      if (!slot)
        formatError(r->ctx, "Unknown param in config file",
                    "Error: Unknown parameter name \"%s\".<br>\n", token);
      p++;
      // The value is the next word of the loop. In "user=passwd=x" the second name takes over and
      // "x" goes to passwd.
      r->pending = slot;
      continue;
    }
    // Only an empty pair of quotes gets here with no characters; it stores nothing and uses up no
    // position.
    if (n == 0) continue;
    if (r->pending) {
      storeValue(r, r->pending, token);
      r->pending = 0;
      continue;
    }
    // Checked before the value is stored, since storeValue indexes the table and the record with
    // the slot unchecked.
    if (r->position > kMaxPosition)
      formatError(r->ctx, "Too many params in config file", "Error: Too many parameters.<br>\n",
                  "");
    storeValue(r, r->position++, token);
  }
}

// Reads one line without its line end into buf (kLineBuffer bytes). Returns
// -1 at the end of the file, 1 when the line is too long, else 0.
int nextLine(FILE *f, char *buf) {
  int c = getc(f);
  // The end of the file is reported only when no character precedes it, so a last line without a
  // line feed is still returned and the next call gives -1.
  if (c == EOF) return -1;
  size_t n = 0;
  bool tooLong = false;
  // Reads on to the line feed even when the buffer is full, so that the next call starts at a new
  // line.
  for (; c != EOF && c != '\n'; c = getc(f)) {
    // Keeps one byte back for the NUL.
    if (n < kLineBuffer - 1)
      buf[n++] = static_cast<char>(c);
    else
      tooLong = true;
  }
  // Drops the carriage return of a CR LF line end. In a line that was cut, the last byte stored is
  // not the line's end, so it is left alone.
  if (n > 0 && buf[n - 1] == '\r' && !tooLong) n--;
  buf[n] = '\0';
  // A full buffer counts as too long, so the longest line accepted has 1022 characters besides its
  // line end.
  return tooLong || n >= kLineBuffer - 1 ? 1 : 0;
}

// Starts at 1 because slot 0 already holds the file name. Default texts are copied, since
// storeValue and releaseConfiguration free what a slot holds and applyDontCare writes into it.
void setDefaults(Configuration *cfg, RequestContext *ctx) {
  for (int pos = 1; pos <= kMaxPosition; pos++) {
    const Param &p = kParams[pos];
    if (p.kind == KText)
      cfg->slot[pos].text = p.defaultText ? copyString(ctx, p.defaultText) : nullptr;
    else
      cfg->slot[pos].number = p.defaultNumber;
  }
}

// Empties the texts that are exactly "-" in rows that allow it; elsewhere, as in errorlog, "-"
// stays a literal value. A null text stays null, so a setting that was left out remains distinct
// from one set to "-".
void applyDontCare(Configuration *cfg) {
  for (int pos = 1; pos <= kMaxPosition; pos++) {
    char *&t = cfg->slot[pos].text;
    // The kind is tested before the text is looked at, so a slot that holds a number is not read
    // as a string. Cutting in place needs no new memory.
    if (kParams[pos].kind == KText && kParams[pos].dontCare && t && strcmp(t, "-") == 0) t[0] = '\0';
  }
}

// The directory part of a path, in a charged buffer of its own size: the
// path may come from a page and be of any length.
char *directoryCopy(RequestContext *ctx, const char *path) {
  size_t size = strlen(path) + 3;  // room for ".\" when there is no directory
  char *dir = static_cast<char *>(allocMemory(ctx, size));
  directoryOf(path, dir, size);
  return dir;
}

}  // namespace

const char kErrorTitle[] = "<HTML><title>Error in tarnix</title>\n";

// Accepts any of a row's names in any letter case: "Password" and "passwd" give the same slot.
// Unused name entries are null and skipped.
int configSlotOfName(const char *name) {
  for (int pos = 1; pos <= kMaxPosition; pos++)
    for (const char *n : kParams[pos].names)
      if (n && equalsFolded(n, name)) return pos;
  return 0;
}

bool configTakesDontCare(int slot) {
  // Slot 0 and slots past the table are the caller's error, caught only in builds with assertions.
  assert(slot > 0 && slot <= kMaxPosition);
  return kParams[slot].kind == KText && kParams[slot].dontCare;
}

// The reverse of isolationLevelOf; null for a number outside 0 to 5, including the -1 that
// function returns.
const char *isolationLevelName(int level) {
  return level >= 0 && level < kLevelCount ? kLevels[level] : nullptr;
}

int isolationLevelOf(const char *name) {
  for (int level = 0; level < kLevelCount; level++)
    if (equalsFolded(kLevels[level], name)) return level;
  return -1;
}

// Looks for the file with a search path of the page's directory, then the program's. The result
// belongs to the caller, to be freed with releaseConfiguration; a missing or malformed file ends
// the request instead of returning null.
Configuration *readConfiguration(RequestContext *ctx, const char *programPath, char *page) {
  // The page path is changed to backslashes in the caller's own buffer, so it must be writable,
  // and the caller sees the new form afterwards. Without a page the first element of the search
  // path is empty.
  if (page) {
    for (char *p = page; *p; p++)
      if (*p == '/') *p = '\\';
  }
  char *pageDir = page ? directoryCopy(ctx, page) : copyString(ctx, "");
  char *programDir = directoryCopy(ctx, programPath);
  // Room for either directory with "tarnix.ini" (10 characters) and its NUL behind it. The search
  // path adds a ";" and a NUL to the two directories, so it fits as well: directories of 12 and 13
  // characters need 26 bytes and get 46.
  size_t size = strlen(pageDir) + strlen(programDir) + 19;
  char *path = static_cast<char *>(allocMemory(ctx, size + 2));
  snprintf(path, size + 2, "%s;%s", pageDir, programDir);
  freeMemory(ctx, pageDir);
  freeMemory(ctx, programDir);
  char *found = static_cast<char *>(allocMemory(ctx, size));
  int code = searchFilePlain(path, "tarnix.ini", found, size);
  if (code != SearchFound) {
    print(ctx, ctx->io->err,
          "%sCan't open resource file `tarnix.ini'<br>\nReason: %s<br>\n"
          "The following search path was used: ",
          kErrorTitle, searchResultText(code));
    // readini passes a page's path here: escaped, it cannot add markup.
    writeHtmlEscaped(ctx, path);
    putString(ctx, "<br>\n", ctx->io->err);
    fatalExit(ctx, "Config file not found");
  }
  // Search and open are separate steps, so the file can vanish between them and a failure here
  // needs its own message.
  FILE *f = openRegularFileRead(found);
  if (!f) {
    print(ctx, ctx->io->err, "%sOops, the resource file was readable just a few ticks before<br>\n",
          kErrorTitle);
    fatalExit(ctx, "Config File not found");
  }
  // In the file table, an error in the file, which ends the request from
  // deep inside the reader, still closes it. A descriptor of a standard
  // stream (one was closed) or beyond the table is closed here only.
  int slot = streamDescriptor(f) > 2 ? registerFile(ctx, f) : -1;
  Configuration *cfg = allocRecord<Configuration>(ctx);
  // The record takes over the found path, which is why only the search path is freed next;
  // releaseConfiguration frees this one.
  cfg->slot[CfgFileName].text = found;
  freeMemory(ctx, path);
  // Must run before the first line is read: later it would overwrite the file's values, and
  // storeValue frees the text it finds in a slot.
  setDefaults(cfg, ctx);
  Reader r{ctx, cfg, 1, 0};
  char line[kLineBuffer];
  // A result of 0 is a line to read, 1 one that is too long and -1 the end. An empty file
  // therefore gives a configuration made of defaults alone.
  for (int got; (got = nextLine(f, line)) >= 0;) {
    if (got == 1) formatError(ctx, "Config File Line too long", "Error: Line too long<br>\n%s", "");
    readLine(&r, line);
  }
  // The file is closed the way it is held: through the file table when it was registered there,
  // directly otherwise. A plain fclose on a registered file would leave its table entry pointing
  // at a closed stream.
  if (slot >= 0)
    closeFile(ctx, slot);
  else
    fclose(f);
  applyDontCare(cfg);
  return cfg;
}

// Null is accepted. Only text slots own memory, so the kind decides which are freed; the file name
// in slot 0 lies outside the loop, and the record goes last because the slots are inside it.
void releaseConfiguration(RequestContext *ctx, Configuration *cfg) {
  if (!cfg) return;
  freeMemory(ctx, cfg->slot[CfgFileName].text);
  for (int pos = 1; pos <= kMaxPosition; pos++)
    if (kParams[pos].kind == KText) freeMemory(ctx, cfg->slot[pos].text);
  freeMemory(ctx, cfg);
}
