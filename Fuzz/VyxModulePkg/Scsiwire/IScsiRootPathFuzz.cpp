// Any bytes as a DHCP root-path option: the settings change only on success, and then hold a terminated
// iqn. name and a real port.
#include <IScsiRootPath.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FakeMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Bytes, UINTN Size) {
  FakeMachine::Get().Reset();
  if (Size > 255) {
    return 0;  // a DHCP option holds at most 255 bytes
  }
  std::vector<UINT8> Option(Bytes, Bytes + Size);
  ISCSI_SESSION_SETTINGS Config;
  std::memset(&Config, 0xA5, sizeof(Config));
  const ISCSI_SESSION_SETTINGS Before = Config;
  if (EFI_ERROR(IscsiParseRootPath(Option.data(), Option.size(), &Config))) {
    if (std::memcmp(&Config, &Before, sizeof(Config)) != 0) {
      std::abort();
    }
    return 0;
  }
  if (Config.TargetPort == 0 || std::memchr(Config.TargetName, 0, sizeof(Config.TargetName)) == nullptr ||
      std::strncmp(Config.TargetName, "iqn.", 4) != 0) {
    std::abort();
  }
  return 0;
}
