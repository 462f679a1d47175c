// The CGI environment's judgements of the request: which command-line words
// came from the visitor's query, and which redirected page is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/context.h"
#include "driver/context.h"
#include "runtime/cgienv.h"

namespace {

// Puts CGI variables into the real process environment and asks wordsFromQuery and redirectedPage
// what they make of them. The fixture's helper sets a GET query and builds an argument vector
// beside it, so a table can pair queries with words. The environment belongs to the whole process,
// so the fixture clears the variables after each test.
void setOrUnset(const char *name, const char *value) {
  if (value) {
    setenv(name, value, 1);
    return;
  }
  unsetenv(name);
}

struct CgiEnvTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~CgiEnvTest() override {
    for (const char *name : {"REQUEST_METHOD", "QUERY_STRING", "REDIRECT_STATUS", "PATH_TRANSLATED"})
      unsetenv(name);
    destroyContext(ctx);
  }

  bool fromQuery(const char *query, std::vector<std::string> words) {
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", query, 1);
    std::vector<char *> argv{const_cast<char *>("tarnix")};
    // The pointers lead into the strings of words itself, hence the loop by reference: a copy
    // would be gone before the call. With argv[0] the count is one more than the words.
    for (std::string &w : words) argv.push_back(w.data());
    return wordsFromQuery(ctx, static_cast<int>(argv.size()), argv.data());
  }
};

// Words are matched from the start of the decoded query: "a+b+c" splits at each "+", so a and b
// pass as its beginning, while a third word beside "a+b" has nothing to match.
TEST_F(CgiEnvTest, CommandLineWordsThatAreTheQuerys) {
  struct Case {
    const char *query;
    std::vector<std::string> words;
    bool fromQuery;
  } cases[] = {
      {"/etc/passwd", {"/etc/passwd"}, true},
      {"%2Fetc%2Fpasswd", {"/etc/passwd"}, true},
      {"a+b+c", {"a", "b", "c"}, true},
      {"a+b+c", {"a", "b"}, true},            // a server that caps the number of words
      {"a+b", {"a", "b", "c"}, false},        // more words than the query holds
      {"a++b", {"a", "", "b"}, true},
      {"-x", {"-x"}, true},
      {"x%3By", {"x\\;y"}, true},             // escaped for the shell
      {"x%3By", {"x;y"}, true},
      {"a%5C%5Cb", {"a\\\\\\\\b"}, true},     // two backslashes, each escaped
      {"%zz", {"%zz"}, true},                 // no escape: the "%" stays
      {"/etc/passwd%00.tnx", {"/etc/passwd"}, true},  // a NUL ends the argument
      {"/etc/passwd%00.tnx", {"/etc/passwd.tnx"}, false},
      {"page.tnx", {"other.tnx"}, false},
      {"a=1", {"a=1"}, false},                // a query with "=" gives no words
      {"", {""}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.fromQuery, fromQuery(c.query, c.words)) << c.query << " / " << c.words.size();
}

TEST_F(CgiEnvTest, QueryWordsCountOnlyInACgiRequestWithArguments) {
  EXPECT_FALSE(fromQuery("page.tnx", {}));
  setenv("QUERY_STRING", "page.tnx", 1);
  // The word still equals the query, so only the missing method can make the answer false.
  unsetenv("REQUEST_METHOD");
  char *argv[] = {const_cast<char *>("tarnix"), const_cast<char *>("page.tnx")};
  EXPECT_FALSE(wordsFromQuery(ctx, 2, argv));
}

TEST_F(CgiEnvTest, RedirectedPageNeedsTheRedirectAndAPageExtension) {
  struct Case {
    const char *status, *translated;
    bool taken;
  } cases[] = {
      {"200", "/srv/site/page.tnx", true},
      {"200", "/srv/site/PAGE.TARNIX", true},
      {"200", "/srv/site/secret.txt", false},
      {"200", "/srv/site/page.tnx/extra", false},
      {nullptr, "/srv/site/page.tnx", false},
      {"200", nullptr, false},
  };
  // Both variables are set or removed in every round, so a null in the table does not inherit the
  // value of the round before.
  for (const Case &c : cases) {
    setOrUnset("REDIRECT_STATUS", c.status);
    setOrUnset("PATH_TRANSLATED", c.translated);
    const char *page = redirectedPage(ctx);
    EXPECT_EQ(c.taken, page != nullptr) << (c.translated ? c.translated : "(none)");
    if (c.taken && page) {
      EXPECT_STREQ(c.translated, page);
    }
  }
}

}  // namespace
