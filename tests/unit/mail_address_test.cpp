// Address lists of the mail tag: pieces between commas, names before "<",
// the address type kept or SMTP: put in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/mail.h"
#include "base/context.h"
#include "driver/context.h"

namespace {

struct Recipient {
  std::string name, address;
  bool operator==(const Recipient &) const = default;
};

// GoogleTest prints differing vectors through this operator, and the quotes make kept blanks
// visible.
std::ostream &operator<<(std::ostream &os, const Recipient &r) {
  return os << "{'" << r.name << "', '" << r.address << "'}";
}

std::vector<Recipient> split(RequestContext *ctx, const char *list) {
  // A null output array makes splitAddresses only count; the second call fills exactly that many
  // records and must return the same number. For a list such as "," the count is 0 and data() may
  // be null, so the second call may just count again.
  int32_t n = splitAddresses(ctx, list, kCmcRoleCc, nullptr);
  std::vector<CmcRecipient> records(static_cast<size_t>(n));
  EXPECT_EQ(splitAddresses(ctx, list, kCmcRoleCc, records.data()), n);
  std::vector<Recipient> out;
  for (const CmcRecipient &r : records) {
    EXPECT_EQ(r.role, kCmcRoleCc);
    EXPECT_EQ(r.nameType, kCmcNameIndividual);
    EXPECT_EQ(r.recipientFlags, 0u);
    out.push_back({r.name, r.address});
  }
  return out;
}

TEST(MailAddressTest, ListsSplitIntoRecipients) {
  RequestContext *ctx = createContext();
  // One blank before "<" is dropped but further ones stay in the name, so "Two  <tb@x>" gives "Two
  // "; a type before the name moves to the address, so "FAX:Office <12345>" gives "FAX:12345".
  const struct {
    const char *list;
    std::vector<Recipient> expected;
  } cases[] = {
      {"alpha, beta", {{"", "SMTP:alpha"}, {"", "SMTP: beta"}}},
      {"alpha,,beta,", {{"", "SMTP:alpha"}, {"", "SMTP:beta"}}},
      {",", {}},
      {"", {}},
      {"Sales Desk <desk>", {{"Sales Desk", "SMTP:desk"}}},
      {"<desk>", {{"", "SMTP:desk"}}},
      {"FAX:12345", {{"", "FAX:12345"}}},
      {"FAX:Office <12345>", {{"Office", "FAX:12345"}}},
      {"Open <ended", {{"Open", "SMTP:ended"}}},
      {"Tail <t@x> ignored", {{"Tail", "SMTP:t@x"}}},
      {"NoBlank<nb@x>", {{"NoBlank", "SMTP:nb@x"}}},
      {"Two  <tb@x>", {{"Two ", "SMTP:tb@x"}}},
      {"a:b:c", {{"", "a:b:c"}}},
  };
  for (const auto &c : cases) EXPECT_EQ(split(ctx, c.list), c.expected) << c.list;
  destroyContext(ctx);
}

}  // namespace
