// The DHCP root path taken strictly: what a good one gives, and every malformed one refused with the
// settings left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IScsiRootPath.h"

namespace {

// Runs root paths of the form iscsi:server:protocol:port:LUN:name through the parser. Parse passes
// the bytes with their length, as a DHCP option has no terminator to rely on. Good paths are
// checked field by field, including the defaults for empty fields. Malformed ones start from
// settings filled with a pattern and must leave every byte alone, so the parser may store nothing
// until the whole path has been accepted.
EFI_STATUS Parse(const std::string &Path, ISCSI_SESSION_SETTINGS *Config) {
  return IscsiParseRootPath(reinterpret_cast<const UINT8 *>(Path.data()), Path.size(), Config);
}

TEST(IscsiRootPath, GoodPathsGiveTheTarget) {
  struct Case {
    const char *Path;
    UINT8 Ip[4];
    UINT16 Port;
    UINT8 Lun[8];
    const char *Name;
  };
  // The protocol may be empty or 6, which is TCP. An empty port gives 3260 and an empty LUN gives
  // all zeros. Only the first four colons after the prefix separate fields; later ones belong to
  // the name, so "IQN.A:B:C" is kept whole and lowered.
  const Case Cases[] = {
      {"iscsi:192.168.0.9::3261:1:iqn.x:y", {192, 168, 0, 9}, 3261, {0, 1, 0, 0, 0, 0, 0, 0}, "iqn.x:y"},
      {"iscsi:10.0.0.1::::iqn.2026-12.test:disk", {10, 0, 0, 1}, 3260, {}, "iqn.2026-12.test:disk"},
      {"iscsi:10.0.0.1:6:65535:4752-3A4F:IQN.A:B:C", {10, 0, 0, 1}, 65535, {0x47, 0x52, 0x3A, 0x4F}, "iqn.a:b:c"},
  };
  for (const Case &C : Cases) {
    ISCSI_SESSION_SETTINGS Config = {};
    Config.BootLun[7] = 0xEE;  // an old LUN does not survive a path that names none
    ASSERT_EQ(Parse(C.Path, &Config), EFI_SUCCESS) << C.Path;
    EXPECT_EQ(std::memcmp(Config.TargetIp.Addr, C.Ip, 4), 0) << C.Path;
    EXPECT_EQ(UINT16(Config.TargetPort), C.Port) << C.Path;
    EXPECT_EQ(std::memcmp(Config.BootLun, C.Lun, 8), 0) << C.Path;
    EXPECT_STREQ(Config.TargetName, C.Name);
  }
}

TEST(IscsiRootPath, MalformedPathsChangeNothing) {
  struct Case {
    std::string Path;
    EFI_STATUS Expected;
  };
  // A path of another kind, or one with nothing after the prefix, is not found rather than
  // invalid. A bad field is an invalid parameter, while a name of another type gets the name
  // check's own status. The last row has 4 + 220 = 224 characters in its name, one more than is
  // accepted.
  const Case Cases[] = {
      {"iscsi:", EFI_NOT_FOUND},
      {"nfs:10.0.0.1:/export", EFI_NOT_FOUND},
      {"iscsi:10.0.0.1:17:3260:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1:7:3260:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::3260:iqn.x", EFI_INVALID_PARAMETER},  // three separators only
      {"iscsi:::3260:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::3260:1:", EFI_INVALID_PARAMETER},
      {"iscsi:target.example::3260:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::70000:1:iqn.x", EFI_INVALID_PARAMETER},  // would wrap to 4464 in 16 bits
      {"iscsi:10.0.0.1::0:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::32a:1:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::3260:12345:iqn.x", EFI_INVALID_PARAMETER},
      {"iscsi:10.0.0.1::3260:1:eui.0123456789abcdef", EFI_PROTOCOL_ERROR},
      {"iscsi:10.0.0.1::3260:1:iqn." + std::string(220, 'a'), EFI_INVALID_PARAMETER},
  };
  for (const Case &C : Cases) {
    ISCSI_SESSION_SETTINGS Config = {};
    // A nonzero pattern, so that a field cleared before the refusal shows up as well as one filled
    // in.
    std::memset(&Config, 0x5A, sizeof(Config));
    const ISCSI_SESSION_SETTINGS Before = Config;
    EXPECT_EQ(Parse(C.Path, &Config), C.Expected) << C.Path;
    EXPECT_EQ(std::memcmp(&Config, &Before, sizeof(Config)), 0) << C.Path;
  }
  ISCSI_SESSION_SETTINGS Config = {};
  // The other side of the length limit: 4 + 219 characters, with each optional field left empty.
  const std::string Longest = "iscsi:10.0.0.1::::iqn." + std::string(219, 'a');
  EXPECT_EQ(Parse(Longest, &Config), EFI_SUCCESS);  // 223 characters
  // Shows that the name was neither cut short nor left without its NUL.
  EXPECT_EQ(std::strlen(Config.TargetName), 223u);
}

}  // namespace
