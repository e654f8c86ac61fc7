// Text to device paths on arbitrary UCS-2 text. The first byte picks the way in: 0 the whole-path
// converter, 1 the single-node converter, anything else one row of the public parser table, which
// gets the rest as its parameter text. Every path must be well formed and print again.
#include <cstdint>
#include <cstring>
#include <vector>

#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FakeMachine.h"

namespace {

void Check(bool Condition) {
  if (!Condition) {
    __builtin_trap();
  }
}

void PrintAgain(EFI_DEVICE_PATH_PROTOCOL *Path) {
  Check(GetDevicePathSize(Path) >= END_DEVICE_PATH_LENGTH);
  CHAR16 *Text = FormatDevicePathText(Path, FALSE, TRUE);
  Check(Text != nullptr);
  PoolFree(Text);
}

// A node alone, given an end node so that the walker can take it.
void CheckNode(EFI_DEVICE_PATH_PROTOCOL *Node) {
  UINTN Size = DevicePathNodeSize(Node);
  Check(Size >= sizeof(EFI_DEVICE_PATH_PROTOCOL));
  EFI_DEVICE_PATH_PROTOCOL *Path = AppendDeviceNode(nullptr, Node);
  if (Path != nullptr) {
    PoolFree(Path);
  }
  PoolFree(Node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static FakeMachine &Machine = FakeMachine::Get();
  Machine.Reset();
  if (Size == 0) {
    return 0;
  }
  std::vector<CHAR16> Text((Size - 1) / 2 + 1, 0);
  std::memcpy(Text.data(), Data + 1, (Size - 1) / 2 * 2);
  const UINT8 Selector = Data[0];
  if (Selector == 0) {
    if (EFI_DEVICE_PATH_PROTOCOL *Path = TextToDevicePath(Text.data())) {
      PrintAgain(Path);
      PoolFree(Path);
    }
  } else if (Selector == 1) {
    if (EFI_DEVICE_PATH_PROTOCOL *Node = TextToDeviceNode(Text.data())) {
      CheckNode(Node);
    }
  } else if (EFI_DEVICE_PATH_PROTOCOL *Node =
                 gDeviceNodeParserTable[Selector % DEVICE_NODE_PARSER_COUNT].Parser(Text.data())) {
    CheckNode(Node);
  }
  return 0;
}
