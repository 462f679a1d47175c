// Error files: two failures in the same second keep both reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/context.h"
#include "base/io.h"
#include "driver/context.h"
#include "errors/errorfile.h"
#include "runtime/config.h"

namespace {

std::string contentsOf(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ErrorFile, FailuresInTheSameSecondGetNamesOfTheirOwn) {
  char tmpl[] = "/tmp/tnxerrfile.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  RequestContext *ctx = createContext();
  Configuration cfg{};
  cfg.slot[CfgDebugDir].text = const_cast<char *>(dir.c_str());
  ctx->io->config = &cfg;
  LocalTime t{2026, 1, 31, 23, 5, 9, 0, 6, 0};
  const char *reports[] = {"first", "second", "third"};
  for (const char *r : reports) {
    FILE *f = createErrorFile(ctx, t);
    ASSERT_NE(nullptr, f) << r;
    fputs(r, f);
    fclose(f);
  }
  // The first keeps the plain name; none replaced another.
  EXPECT_EQ("first", contentsOf(dir + "/tarnixerr126.1.31.23.5.9.htm"));
  EXPECT_EQ("second", contentsOf(dir + "/tarnixerr126.1.31.23.5.9-2.htm"));
  EXPECT_EQ("third", contentsOf(dir + "/tarnixerr126.1.31.23.5.9-3.htm"));
  // A directory that does not exist gives no file, and no endless search.
  std::string missing = dir + "/none";
  cfg.slot[CfgDebugDir].text = const_cast<char *>(missing.c_str());
  EXPECT_EQ(nullptr, createErrorFile(ctx, t));
  ctx->io->config = nullptr;
  destroyContext(ctx);
  (void)system(("rm -rf " + dir).c_str());
}

}  // namespace
