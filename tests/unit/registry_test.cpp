// The read-only registry: keys of a temporary registry file, and the ODBC
// data-source key answered from a temporary ODBCSYSINI.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/registryfile.h"
#include "sqlite_dsn.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies each pair into the closure's vector and asks for more; the copies stay valid after the
// visit.
bool collect(void *closure, const char *name, const char *value) {
  static_cast<Pairs *>(closure)->emplace_back(name, value);
  return true;
}

// Like collect(), but returning false ends the visit after one value.
bool takeFirst(void *closure, const char *name, const char *value) {
  static_cast<Pairs *>(closure)->emplace_back(name, value);
  return false;
}

const char kMessaging[] = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";

// Points TARNIX_REGISTRY at a file in a directory named after the process id. SetUp only chooses
// the path; the file does not exist until a test calls write().
struct RegistryTest : ::testing::Test {
  std::string dir;
  std::string file;

  void SetUp() override {
    dir = sqlitedsn::scratchDirectory() + "/registry." + std::to_string(getpid());
    ASSERT_TRUE(sqlitedsn::makeDirectories(dir));
    file = dir + "/registry.ini";
    setenv("TARNIX_REGISTRY", file.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARNIX_REGISTRY");
    unlink(file.c_str());
  }
  // A failed assertion here leaves only this helper, so the calling test goes on and then fails on
  // its lookups too.
  void write(const std::string &text) { ASSERT_TRUE(sqlitedsn::writeFile(file, text)); }
};

TEST_F(RegistryTest, ReadsValuesOfTheKeyWithoutRegardToCase) {
  // The sections before and after hold the same names with other values, so a lookup that ignored
  // section bounds would return "0" or "wrong". The wanted section also mixes line endings,
  // comments and spaces around the value.
  write("; the mail library\n"
        "[SOFTWARE\\Other]\nCMC=0\n\n"
        "[software\\microsoft\\windows messaging subsystem]\r\n"
        "  CMC = 1 \r\n"
        "# a comment\n"
        "CMCDLLNAME32=/usr/lib/libtnxcmc.so\n"
        "Empty=\n"
        "[SOFTWARE\\After]\nCMCDLLNAME32=wrong\n");
  char out[64];
  ASSERT_TRUE(readRegistryValue(kMessaging, "cmc", out, sizeof out));
  EXPECT_STREQ(out, "1");
  ASSERT_TRUE(readRegistryValue(kMessaging, "CMCDLLNAME32", out, sizeof out));
  EXPECT_STREQ(out, "/usr/lib/libtnxcmc.so");
  // A present but empty value counts as found, unlike the missing name below.
  ASSERT_TRUE(readRegistryValue(kMessaging, "Empty", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(readRegistryValue(kMessaging, "Missing", out, sizeof out));
  EXPECT_FALSE(readRegistryValue("SOFTWARE\\Nowhere", "CMC", out, sizeof out));
}

TEST_F(RegistryTest, LongValuesAreReadWholeOrNotAtAll) {
  // 5 + 1000 + 13 characters make 1018, which fits the 1024-byte buffer with its terminator but
  // not the 64-byte one.
  std::string path = "/opt/" + std::string(1000, 'x') + "/libtnxcmc.so";
  ASSERT_LT(path.size(), 1024u);
  write(std::string("[") + kMessaging + "]\nCMCDLLNAME32=" + path + "\n");
  char out[1024];
  ASSERT_TRUE(readRegistryValue(kMessaging, "CMCDLLNAME32", out, sizeof out));
  EXPECT_EQ(out, path);
  // The marker shows that a refused read leaves the caller's buffer alone instead of storing a
  // cut-off path.
  char small[64] = "untouched";
  EXPECT_FALSE(readRegistryValue(kMessaging, "CMCDLLNAME32", small, sizeof small));
  EXPECT_STREQ(small, "untouched");
}

TEST_F(RegistryTest, VisitsValuesInOrderAndStopsWhenAsked) {
  write("[K]\nb=2\na=1\nc=3\n[Empty]\n");
  Pairs all, first;
  ASSERT_TRUE(visitRegistryKey("k", collect, &all));
  // The order is that of the file, not alphabetical.
  EXPECT_EQ(all, (Pairs{{"b", "2"}, {"a", "1"}, {"c", "3"}}));
  // Stopping early is still success: the result tells whether the key exists, as the empty and
  // absent keys below show.
  ASSERT_TRUE(visitRegistryKey("K", takeFirst, &first));
  EXPECT_EQ(first, (Pairs{{"b", "2"}}));
  Pairs none;
  EXPECT_TRUE(visitRegistryKey("Empty", collect, &none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(visitRegistryKey("Absent", collect, &none));
}

TEST_F(RegistryTest, MissingFileHasNoKeys) {
  // Makes sure nothing is there, whether or not a file existed; the lookup must then fail without
  // a file to read.
  unlink(file.c_str());
  char out[16];
  EXPECT_FALSE(readRegistryValue(kMessaging, "CMC", out, sizeof out));
}

TEST_F(RegistryTest, TheBuiltInPathHoldsWithoutTheVariable) {
  EXPECT_STREQ(registryFilePath(), file.c_str());
  unsetenv("TARNIX_REGISTRY");
  // The same call gave the file's path a moment ago, so the variable has to be consulted anew and
  // not remembered from the first call.
  EXPECT_STREQ(registryFilePath(), TARNIX_REGISTRY_FILE);
}

TEST_F(RegistryTest, OdbcDataSourcesComeFromTheDriverManager) {
  // The file's section of that name must not be what answers.
  write("[SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources]\nfromfile=x\n");
  ASSERT_FALSE(sqlitedsn::registerSqliteDsn("tnxreg_one").empty());
  ASSERT_FALSE(sqlitedsn::registerSqliteDsn("tnxreg_two").empty());
  const char key[] = "software\\odbc\\odbc.ini\\odbc data sources";
  Pairs all;
  ASSERT_TRUE(visitRegistryKey(key, collect, &all));
  Pairs ours;
  // Other data sources may be configured as well, so only names that start with the test's prefix
  // are compared.
  for (auto &p : all)
    if (p.first.rfind("tnxreg_", 0) == 0) ours.push_back(p);
  // The value of each data source is the name of its driver.
  EXPECT_EQ(ours, (Pairs{{"tnxreg_one", "TnxTestSQLite3"}, {"tnxreg_two", "TnxTestSQLite3"}}));
  char out[64];
  ASSERT_TRUE(readRegistryValue(key, "TNXREG_TWO", out, sizeof out));
  EXPECT_STREQ(out, "TnxTestSQLite3");
  EXPECT_FALSE(readRegistryValue(key, "fromfile", out, sizeof out));

  // A data source of the user's own file is not a system one.
  std::string userIni = dir + "/user.ini";
  ASSERT_TRUE(sqlitedsn::writeFile(userIni, "[tnxreg_user]\nDriver=TnxTestSQLite3\n"));
  // Copied into a string because the setenv below may invalidate the pointer from getenv. The
  // variable must be set by now, since a string cannot be built from null.
  std::string systemIni = getenv("ODBCINI");
  setenv("ODBCINI", userIni.c_str(), 1);
  EXPECT_FALSE(readRegistryValue(key, "tnxreg_user", out, sizeof out));
  // With ODBCINI switched to the user's file, the system source must still be found, so the
  // refusal above is not just a failed lookup of everything.
  EXPECT_TRUE(readRegistryValue(key, "tnxreg_one", out, sizeof out));
  // Puts the earlier setting back for whatever uses ODBC later in this process.
  setenv("ODBCINI", systemIni.c_str(), 1);
  unlink(userIni.c_str());
}

}  // namespace
