/*
 * Checks how the device options of a command line are parsed, one call of ParseDeviceOption at a
 * time. The table covers single calls: the result, where the index ends up and the exact error
 * text. The last test chains calls as a command line parser would, with the index carrying the
 * position and one DeviceOptions collecting the values.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Devices/Setup/DeviceOptions.h"

namespace hostfw::devices {
namespace {

// One call starting at index 0; next is the index expected afterwards.
struct OptionCase {
  std::vector<std::string> args;
  OptionResult result;
  size_t next;
  std::string error;
};
// Names a failing case by its first argument, so args must not be empty.
void PrintTo(const OptionCase &c, std::ostream *os) {
  *os << c.args[0];
}

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreTakenOrRefused) {
  const OptionCase &c = GetParam();
  DeviceOptions options;
  size_t index = 0;
  std::string error;
  EXPECT_EQ(ParseDeviceOption(c.args, index, options, error), c.result);
  EXPECT_EQ(index, c.next);
  EXPECT_EQ(error, c.error);
}

// A taken option moves the index past its value, to 2, or to 1 for a flag such as --screen-attrs.
// A bad value is consumed too, but a missing value or a foreign argument leaves the index at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    testing::Values(
        OptionCase{{"--disk", "dir", "x"}, OptionResult::Taken, 2, ""},
        OptionCase{{"--disk", "img,ro,size=4096"}, OptionResult::Taken, 2, ""},
        OptionCase{{"--disk", "img,rw"}, OptionResult::Error, 2, "--disk: unknown setting 'rw' (ro, size=BYTES)"},
        OptionCase{
            {"--disk", "img,size=4k"}, OptionResult::Error, 2, "--disk: unknown setting 'size=4k' (ro, size=BYTES)"},
        OptionCase{{"--disk", ",ro"}, OptionResult::Error, 2, "--disk needs a directory or an image file"},
        OptionCase{{"--keys"}, OptionResult::Error, 0, "--keys needs a value"},
        OptionCase{
            {"--keys-idle", "soon"}, OptionResult::Error, 2, "--keys-idle needs a number of milliseconds, not 'soon'"},
        OptionCase{{"--screen-attrs", "Shell.efi"}, OptionResult::Taken, 1, ""},
        OptionCase{{"Shell.efi"}, OptionResult::NotMine, 0, ""}));

TEST(DeviceOptions, DiskSettingsAreKept) {
  DeviceOptions options;
  std::vector<std::string> args = {"--disk", "a.img,ro", "--disk", "tree,size=65536", "--keys", "k", "--screen", "s"};
  std::string error;
  // The loop has no step of its own: each call must advance the index. The assertion leaves the
  // test on any other result, which could otherwise repeat forever.
  for (size_t index = 0; index < args.size();) {
    ASSERT_EQ(ParseDeviceOption(args, index, options, error), OptionResult::Taken) << error;
  }
  ASSERT_EQ(options.disks.size(), 2u);
  EXPECT_TRUE(options.disks[0].readOnly);
  EXPECT_EQ(options.disks[1].capacity, 65536u);
  EXPECT_EQ(options.keys, "k");
  EXPECT_EQ(options.screen, "s");
}

}  // namespace
}  // namespace hostfw::devices
