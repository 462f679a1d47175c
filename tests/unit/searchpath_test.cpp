// Unit tests of path names and the include search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/context.h"
#include "driver/context.h"
#include "frontend/searchpath.h"
#include "runtime/cgienv.h"

namespace {

// The last separator of either kind splits the path, so "a\b/c" gives "a\b/" and "c". The
// directory keeps its separator and is ".\" when the path has none, so that a name can be appended
// directly.
TEST(SearchPath, PathParts) {
  struct Case {
    const char *path, *directory, *base;
  } cases[] = {
      {"C:\\www\\tarnix.ini", "C:\\www\\", "tarnix.ini"},
      {"page.tnx", ".\\", "page.tnx"},
      {"", ".\\", ""},
      {"/var/www/page.tnx", "/var/www/", "page.tnx"},
      {"a\\b/c", "a\\b/", "c"},
  };
  for (const Case &c : cases) {
    char out[256];
    directoryOf(c.path, out, sizeof out);
    EXPECT_STREQ(c.directory, out) << c.path;
    baseName(c.path, out, sizeof out, nullptr);
    EXPECT_STREQ(c.base, out) << c.path;
  }
  char out[64];
  baseName("C:\\bin\\shop.exe", out, sizeof out, ".exe");
  EXPECT_STREQ("shop", out);
  baseName("C:\\bin\\shop.EXE", out, sizeof out, ".exe");  // the suffix's case matters
  EXPECT_STREQ("shop.EXE", out);
  // A name shorter than the suffix must come back whole.
  baseName("x", out, sizeof out, ".exe");
  EXPECT_STREQ("x", out);
}

TEST(SearchPath, AbsoluteAndPageExtensions) {
  EXPECT_TRUE(isAbsolute("\\abs"));
  EXPECT_TRUE(isAbsolute("C:\\x.tnx"));
  EXPECT_TRUE(isAbsolute("/usr/lib"));
  EXPECT_FALSE(isAbsolute("lib\\sub"));
  EXPECT_FALSE(isAbsolute(""));
  for (const char *yes : {"Head.TNX", "x.Dbh", "y.tarnix", "dir\\z.tnx"})
    EXPECT_TRUE(hasPageExtension(yes)) << yes;
  // The extension is matched in any letter case, but the name must also be relative: "\abs.tnx"
  // and "C:\x.tnx" fail for that reason alone. Only the last extension counts, hence "a.tnx.bak".
  for (const char *no : {"y.txt", "noext", "\\abs.tnx", "C:\\x.tnx", "a.tnx.bak"})
    EXPECT_FALSE(hasPageExtension(no)) << no;
}

// A scratch directory tree: lib/a.tnx and pages/b.tnx.
struct SearchFiles : ::testing::Test {
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/tnxsearch.XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    root = mkdtemp(tmpl);
    mkdir((root + "/lib").c_str(), 0755);
    mkdir((root + "/pages").c_str(), 0755);
    touch(root + "/lib/a.tnx");
    touch(root + "/pages/b.tnx");
  }
  // rm removes a symbolic link itself and not its target, so a test may link to a device inside
  // the tree.
  void TearDown() override { (void)system(("rm -rf " + root).c_str()); }
  // Creates an empty file; its directory must exist already.
  static void touch(const std::string &p) { fclose(fopen(p.c_str(), "w")); }
};

// Empty elements are skipped. A backslash joins element and name unless the element already ends
// in a separator: "/lib" gives "/lib\a.tnx", while "/pages\" gets no second one.
TEST_F(SearchFiles, ElementsInOrderWithRunsOfSeparators) {
  std::string path = ";;" + root + "/lib;;" + root + "/pages\\";
  char out[1024];
  EXPECT_EQ(SearchFound, searchFile(path.c_str(), "b.tnx", out, sizeof out));
  EXPECT_EQ(root + "/pages\\b.tnx", out);
  EXPECT_EQ(SearchFound, searchFile(path.c_str(), "a.tnx", out, sizeof out));
  EXPECT_EQ(root + "/lib\\a.tnx", out);
  EXPECT_EQ(SearchNotFound, searchFile(path.c_str(), "c.tnx", out, sizeof out));
  // The buffer still held the previous hit, so this shows that a failed search clears it.
  EXPECT_STREQ("", out);
}

// Each "." goes together with the separator after it: "/./lib/.\" becomes "/lib/", and the name
// follows without a backslash.
TEST_F(SearchFiles, DotComponentsAreDropped) {
  std::string path = root + "/./lib/.\\";
  char out[1024];
  EXPECT_EQ(SearchFound, searchFile(path.c_str(), "a.tnx", out, sizeof out));
  EXPECT_EQ(root + "/lib/a.tnx", out);
  // The plain search keeps them.
  EXPECT_EQ(SearchFound, searchFilePlain(path.c_str(), "a.tnx", out, sizeof out));
  EXPECT_EQ(root + "/./lib/.\\a.tnx", out);
}

TEST_F(SearchFiles, AbsoluteNamesAndEmptyPaths) {
  char out[1024];
  std::string abs = root + "/lib/a.tnx";
  EXPECT_EQ(SearchFound, searchFile("nowhere", abs.c_str(), out, sizeof out));
  EXPECT_EQ(abs, out);
  // The plain search still prefixes an absolute name and finds nothing.
  EXPECT_EQ(SearchNotFound, searchFilePlain("nowhere", abs.c_str(), out, sizeof out));
  // An empty path has no elements to try, which is a plain miss; an empty name or a null path is
  // reported as illegal instead.
  EXPECT_EQ(SearchNotFound, searchFilePlain("", "a.tnx", out, sizeof out));
  EXPECT_EQ(SearchIllegal, searchFile(root.c_str(), "", out, sizeof out));
  EXPECT_EQ(SearchIllegal, searchFile(nullptr, "a.tnx", out, sizeof out));
}

TEST_F(SearchFiles, TheSettingsSearchPassesOverWhatIsNoRegularFile) {
  // A FIFO opened for reading would wait for a writer: bound the test.
  alarm(20);
  mkdir((root + "/fifo").c_str(), 0755);
  mkdir((root + "/zero").c_str(), 0755);
  mkdir((root + "/dir").c_str(), 0755);
  mkdir((root + "/dir/tarnix.ini").c_str(), 0755);
  ASSERT_EQ(0, mkfifo((root + "/fifo/tarnix.ini").c_str(), 0644));
  // The name leads to a character device whose data never ends. Like the FIFO and the directory of
  // that name, it must be passed over, so that the fourth element supplies the file.
  ASSERT_EQ(0, symlink("/dev/zero", (root + "/zero/tarnix.ini").c_str()));
  touch(root + "/pages/tarnix.ini");
  std::string path = root + "/fifo;" + root + "/zero;" + root + "/dir;" + root + "/pages";
  char out[1024];
  EXPECT_EQ(SearchFound, searchFilePlain(path.c_str(), "tarnix.ini", out, sizeof out));
  EXPECT_EQ(root + "/pages\\tarnix.ini", out);
  path = root + "/fifo;" + root + "/zero";
  EXPECT_EQ(SearchNotFound, searchFilePlain(path.c_str(), "tarnix.ini", out, sizeof out));
  // Cancels the pending alarm, which would otherwise end the whole test process during a later
  // test.
  alarm(0);
}

TEST(SearchPath, TooLongBeforeTheFileSystemIsAsked) {
  std::string dir(1000, 'd');
  char out[1024];
  // The directory does not exist, so asking the file system first would give SearchNotFound. The
  // joined name has 1000 + 1 + 20 = 1021 characters, so the limit lies somewhat below the buffer's
  // 1024 bytes.
  EXPECT_EQ(SearchTooLong, searchFile(dir.c_str(), "twenty-characters.tn", out, sizeof out));
  EXPECT_STREQ("", out);
  char small[4];
  EXPECT_EQ(SearchTooLong, searchFile("", "long.tnx", small, sizeof small));
}

// The codes are written as numbers to pin which text belongs to which value.
TEST(SearchPath, ResultTexts) {
  EXPECT_STREQ("File found in search path", searchResultText(0));
  EXPECT_STREQ("File not found in search path", searchResultText(1));
  EXPECT_STREQ("Resulting file name too long", searchResultText(2));
  EXPECT_STREQ("Illegal search path or name", searchResultText(3));
}

// Relative elements get the directory of the settings file in front; absolute and empty ones stay
// as they are. With "\srv\tarnix.ini", "lib\sub;;/usr/lib" becomes "\srv\lib\sub;;/usr/lib".
TEST(IncludePath, RelativeElementsFollowTheSettingsFile) {
  RequestContext *ctx = createContext();
  struct Case {
    const char *path, *config, *expected;
  } cases[] = {
      {"lib;D:\\shared;\\abs", "C:\\www\\tarnix.ini", "C:\\www\\lib;D:\\shared;\\abs"},
      {"lib\\sub;;/usr/lib", "\\srv\\tarnix.ini", "\\srv\\lib\\sub;;/usr/lib"},
      {";lib", "tarnix.ini", ";.\\lib"},
      {"", "C:\\www\\tarnix.ini", ""},
  };
  for (const Case &c : cases) {
    char *r = resolveIncludePath(ctx, c.path, c.config);
    EXPECT_STREQ(c.expected, r) << c.path;
    free(r);
  }
  // Without a settings file nothing is prefixed, but the result is still an allocated string that
  // the caller frees.
  char *unchanged = resolveIncludePath(ctx, "lib", nullptr);
  EXPECT_STREQ("lib", unchanged);
  free(unchanged);
  destroyContext(ctx);
}

}  // namespace
