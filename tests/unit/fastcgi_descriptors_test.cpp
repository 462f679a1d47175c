// The descriptor count that tells a persistent run whether a request left a
// file open.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fastcgi.h"

namespace {

// The entries of /proc/self/fd, the listing's own descriptor left out.
int listed() {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  int count = 0;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') count++;
  closedir(d);
  return count - 1;
}

TEST(OpenDescriptors, CountIsTheListingAndFollowsOpenAndClose) {
  int before = countOpenDescriptors();
  ASSERT_GT(before, 0);
  EXPECT_EQ(before, listed());
  int a = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(countOpenDescriptors(), before + 2);
  EXPECT_EQ(countOpenDescriptors(), listed());
  close(a);
  EXPECT_EQ(countOpenDescriptors(), before + 1);
  close(b);
  EXPECT_EQ(countOpenDescriptors(), before);
}

}  // namespace
