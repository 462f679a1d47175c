// The descriptor count that tells a persistent run whether a request left a
// file open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fastcgi.h"

namespace {

TEST(OpenDescriptors, CountIsTheListingAndFollowsOpenAndClose) {
  int before = countOpenDescriptors();
  ASSERT_GT(before, 0);
  EXPECT_EQ(before, listOpenDescriptors());
  int a = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(countOpenDescriptors(), before + 2);
  EXPECT_EQ(countOpenDescriptors(), listOpenDescriptors());
  close(a);
  EXPECT_EQ(countOpenDescriptors(), before + 1);
  close(b);
  EXPECT_EQ(countOpenDescriptors(), before);
}

}  // namespace
