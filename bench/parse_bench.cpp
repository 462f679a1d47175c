// Parse speed (processor time of this process, so that other work on the
// machine does not count) on a large page: generates about 10 MB of mixed page text and
// tags (prose with markup, and blocks dense with tags, in turn), parses it with parseFile several times (a fresh request context each
// time) and reports the best rate in MB/s of source.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/context.h"
#include "driver/context.h"
#include "errors/messages.h"
#include "frontend/scanner.h"
#include "frontend/source.h"

static double now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One block of a typical page: markup lines, output tags, conditions, a
// loop, assignments, a query with sections, field references, comments.
static const char kBlock[] =
    "<tr><td class=\"name\">Item <? i></td><td align=right><? price * 2 html></td></tr>\n"
    "  <p>Some ordinary text of the page, with a link to http://example.org/a/b.html\n"
    "\t<if count < 10 && name != \"x\">few<else>many</if>\n"
    "<let total = total + price; n = n + 1>\n"
    "<while n < 3><let n = n + 1><? fmt(n, \"%d\")></while>\n"
    "<dbquery list>select a, b from t where c = <? c quoted>\n"
    "<dbhead><table><dbrow><tr><td><dbf t.a html></td><td><dbf b></td></tr><dbfoot></table></db>\n"
    "// a comment line that produces nothing\n"
    "<? substring(title, 1, 20)> /* a block comment */ <ff user quoted>\n"
    "<assign msg>Hello <? user>!</assign><? msg>\n";

// Page text around the tags: headings, paragraphs of prose with links,
// a table filled by a query.
static const char kProse[] =
    "<h2>Section <? i></h2>\n"
    "<p>This paragraph stands for the ordinary prose of a page. It runs over a few lines,\n"
    "with punctuation, numbers such as 1,234.50 and a link to <a href=\"/shop/item.tnx?id=<? id>\">\n"
    "the item page</a>; most of what a page holds is text of this kind, which the\n"
    "page prints as it stands. Another sentence follows here, and then the paragraph ends.</p>\n"
    "<table class=\"list\" width=\"100%\">\n"
    "<tr><th>Name</th><th>Price</th></tr>\n"
    "<dbquery items>select name, price from items where cat = <? cat quoted> order by name\n"
    "<dbrow><tr><td><dbf name html></td><td align=right><dbf price></td></tr>\n"
    "<dbempty><tr><td colspan=2>No items in this category.</td></tr></db>\n"
    "</table>\n";

int main(int argc, char **argv) {
  size_t target = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 10u * 1024 * 1024;
  int runs = argc > 2 ? atoi(argv[2]) : 5;
  // "prose": only the text-heavy block, for a page that is mostly markup.
  bool proseOnly = argc > 3 && strcmp(argv[3], "prose") == 0;
  std::string page = "<def fmt v f><? v></def>\n";
  while (page.size() < target) {
    page += kProse;
    if (!proseOnly) page += kBlock;
  }
  char path[] = "/tmp/tnxbench.XXXXXX.tnx";
  int fd = mkstemps(path, 4);
  if (fd < 0 || write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
    perror("bench page");
    return 1;
  }
  close(fd);
  // The scanner alone, for comparison: every token of the page.
  {
    RequestContext *ctx = createContext();
    resetNesting(ctx);
    beginScanner(ctx, false);
    double t0 = now();
    beginFile(ctx, path);
    setTextMode(ctx);
    long tokens = 0;
    while (nextToken(ctx) != 0) tokens++;
    double t1 = now();
    printf("scan only: %ld tokens, %.1f ms, %.1f MB/s\n", tokens, (t1 - t0) * 1e3,
           static_cast<double>(page.size()) / (t1 - t0) / 1e6);
    destroyContext(ctx);
  }
  double best = 0;
  for (int r = 0; r < runs; r++) {
    RequestContext *ctx = createContext();
    double t0 = now();
    Node *tree = parseFile(ctx, path, "", false);
    double t1 = now();
    bool clean = ctx->errors->ok;
    destroyContext(ctx);
    if (!tree || !clean) {
      fprintf(stderr, "the benchmark page did not parse cleanly\n");
      unlink(path);
      return 1;
    }
    double rate = static_cast<double>(page.size()) / (t1 - t0) / 1e6;
    printf("run %d: %.1f ms, %.1f MB/s\n", r + 1, (t1 - t0) * 1e3, rate);
    if (rate > best) best = rate;
  }
  printf("page %.1f MB, best %.1f MB/s\n", static_cast<double>(page.size()) / 1e6, best);
  unlink(path);
  return 0;
}
