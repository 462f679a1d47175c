// Whole-file replacement, directory listings and stream writes of the
// platform layer, on files in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/replacefile.h"
#include "sqlite_dsn.h"

namespace {

// Checks the platform file functions by their visible effects: contents, modes and directory
// entries. Each test works in a directory named after the process id, which SetUp makes and
// TearDown empties, so tests in one process can start from an empty listing. A replacement goes
// from begin, through writes to its stream, to either commit or abandon; replace() runs the
// committing path. Listings reach the tests through the collect() callback, and names() drops the
// dot entries, so a leftover temporary file shows up as an extra name.
struct PlatformFilesTest : ::testing::Test {
  std::string dir;

  void SetUp() override {
    dir = sqlitedsn::scratchDirectory() + "/platformfiles." + std::to_string(getpid());
    ASSERT_TRUE(sqlitedsn::makeDirectories(dir));
  }
  void TearDown() override {
    // Directories can only be removed when empty, so the entries go first. A symbolic link is
    // itself unlinked, not its target.
    for (const std::string &name : names()) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  std::string path(const char *name) { return dir + "/" + name; }
  // Returns "" for a file that cannot be opened as well as for an empty one.
  std::string read(const std::string &p) {
    std::string text;
    if (FILE *f = fopen(p.c_str(), "rb")) {
      for (int c; (c = getc(f)) != EOF;) text += static_cast<char>(c);
      fclose(f);
    }
    return text;
  }
  // The names in the directory apart from "." and "..", as listed.
  std::vector<std::string> names(const char *pattern = "*") {
    std::vector<std::string> found;
    listDirectory((dir + "/" + pattern).c_str(), collect, &found);
    std::vector<std::string> plain;
    for (const std::string &n : found)
      if (n != "." && n != "..") plain.push_back(n);
    return plain;
  }
  // The closure must point to a vector of strings; returning true asks for the next entry.
  static bool collect(void *closure, const char *name, unsigned) {
    static_cast<std::vector<std::string> *>(closure)->push_back(name);
    return true;
  }
  bool replace(const std::string &p, const char *text) {
    FileReplacement r;
    if (!beginReplacement(p.c_str(), &r)) return false;
    fputs(text, r.stream);
    return commitReplacement(&r);
  }
};

TEST_F(PlatformFilesTest, ReplacementKeepsTheModeAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(sqlitedsn::writeFile(path("settings.ini"), "old\n"));
  // Differs from the 0644 that a new file gets under a umask of 022, so a mode that was not
  // carried over would be noticed.
  chmod(path("settings.ini").c_str(), 0640);
  ASSERT_TRUE(replace(path("settings.ini"), "new\n"));
  EXPECT_EQ("new\n", read(path("settings.ini")));
  struct stat st;
  ASSERT_EQ(0, stat(path("settings.ini").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"settings.ini"}, names());
}

TEST_F(PlatformFilesTest, ReplacementOfANewFileTakesTheUsualMode) {
  // Fixes the umask so the result does not depend on the environment: 0666 without the bits of 022
  // is 0644.
  mode_t mask = umask(022);
  ASSERT_TRUE(replace(path("fresh.ini"), "x\n"));
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat(path("fresh.ini").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST_F(PlatformFilesTest, AbandonedReplacementLeavesTheOldFile) {
  ASSERT_TRUE(sqlitedsn::writeFile(path("settings.ini"), "old\n"));
  FileReplacement r;
  ASSERT_TRUE(beginReplacement(path("settings.ini").c_str(), &r));
  // Leaves unfinished output in the stream, which must reach neither the old file nor a leftover
  // one.
  fputs("half", r.stream);
  abandonReplacement(&r);
  EXPECT_EQ("old\n", read(path("settings.ini")));
  EXPECT_EQ(std::vector<std::string>{"settings.ini"}, names());
}

TEST_F(PlatformFilesTest, ReplacementWritesThroughASymbolicLink) {
  ASSERT_TRUE(sqlitedsn::writeFile(path("real.ini"), "old\n"));
  // The relative target is resolved from the link's own directory, not from the working directory.
  ASSERT_EQ(0, symlink("real.ini", path("link.ini").c_str()));
  ASSERT_TRUE(replace(path("link.ini"), "new\n"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a plain file.
  ASSERT_EQ(0, lstat(path("link.ini").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new\n", read(path("real.ini")));
}

TEST_F(PlatformFilesTest, ReplacementRefusesWhatCannotBeWritten) {
  FileReplacement r;
  EXPECT_FALSE(beginReplacement(dir.c_str(), &r));                          // a directory
  EXPECT_FALSE(beginReplacement(path("none/settings.ini").c_str(), &r));  // no such directory
  EXPECT_FALSE(beginReplacement("", &r));
  // None of the refused attempts may leave a file behind.
  EXPECT_TRUE(names().empty());
}

TEST_F(PlatformFilesTest, ListingMatchesThePatternWithLetterCaseAndSortsByName) {
  for (const char *n : {"b.txt", "a.txt", "C.TXT", "notes"})
    ASSERT_TRUE(sqlitedsn::writeFile(path(n), ""));
  // The order is by byte value, so the capital C (0x43) comes before the small a (0x61).
  EXPECT_EQ((std::vector<std::string>{"C.TXT", "a.txt", "b.txt", "notes"}), names());
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), names("*.txt"));
  // Backslashes are separators of the internal form.
  std::string internal = dir + "\\*.TXT";
  std::vector<std::string> found;
  EXPECT_TRUE(listDirectory(internal.c_str(), collect, &found));
  EXPECT_EQ(std::vector<std::string>{"C.TXT"}, found);
  EXPECT_FALSE(listDirectory(path("missing/*").c_str(), collect, &found));
}

// Pieces that fill the buffer exactly, overflow it, are larger than it or
// empty, mixed with the library's own writes, arrive whole and in order.
TEST_F(PlatformFilesTest, StreamWritesKeepTheirOrderAcrossTheBuffer) {
  std::string p = path("stream.txt");
  FILE *f = fopen(p.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  char buffer[16];
  // Must come before any other operation on the stream. The array has to outlive the stream's use
  // of it, which fclose below ends.
  ASSERT_EQ(0, setvbuf(f, buffer, _IOFBF, sizeof buffer));
  std::string want;
  // Piece 0 and its "\|0" make 5 bytes, so the 13 bytes of piece 1 pass the 16-byte mark.
  const size_t sizes[] = {3, 13, 0, 16, 1, 15, 40, 2, 16, 7, 0, 9};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
    // Each piece has its own letter, so a lost or swapped piece changes the text: piece 1 is
    // thirteen times "b".
    std::string piece(sizes[i], static_cast<char>('a' + i));
    writeToStream(f, piece.data(), piece.size());
    want += piece;
    putc_unlocked('|', f);
    fprintf(f, "%zu", i);
    want += "|" + std::to_string(i);
  }
  // Flushes what is still buffered, so the file can be compared only after this.
  ASSERT_EQ(0, fclose(f));
  EXPECT_EQ(want, read(p));
}

}  // namespace
