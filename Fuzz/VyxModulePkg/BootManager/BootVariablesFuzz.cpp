// The boot manager's variables are written by whoever can set variables, an operating system included: any
// contents of BootOrder, Boot####, BootNext, the console variables and HDDP are read without a crash or an
// over-read. The input is a list of records: a kind byte, a 16-bit length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Library/DxeServicesTableLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Core/Machine.h"

namespace {

constinit EFI_GUID mHddpGuid = {0xfab7e9e1, 0x39dd, 0x4f2b, {0x84, 0x08, 0xe2, 0x0e, 0x90, 0x6c, 0xb6, 0xde}};

struct Kind {
  const char16_t *Name;
  EFI_GUID *Guid;
};
const Kind kKinds[] = {
    {u"BootOrder", &gEfiGlobalVariableGuid},   {u"Boot0000", &gEfiGlobalVariableGuid},
    {u"Boot0001", &gEfiGlobalVariableGuid},    {u"Boot0002", &gEfiGlobalVariableGuid},
    {u"BootNext", &gEfiGlobalVariableGuid},    {u"ConOut", &gEfiGlobalVariableGuid},
    {u"ConIn", &gEfiGlobalVariableGuid},       {u"HDDP", &mHddpGuid},
    {u"DriverOrder", &gEfiGlobalVariableGuid},
};

hostfw::Machine &Machine() {
  static hostfw::Machine *machine = [] {
    auto *made = new hostfw::Machine();
    UefiBootServicesTableLibConstructor(made->FirmwareImage(), made->SystemTable());
    UefiRuntimeServicesTableLibConstructor(made->FirmwareImage(), made->SystemTable());
    DxeServicesTableLibConstructor(made->FirmwareImage(), made->SystemTable());
    return made;
  }();
  return *machine;
}

void DeleteEveryVariable() {
  for (;;) {
    CHAR16 Name[128] = {};
    EFI_GUID Guid{};
    UINTN Size = sizeof(Name);
    if (gRT->GetNextVariableName(&Size, Name, &Guid) != EFI_SUCCESS) {
      return;
    }
    gRT->SetVariable(Name, &Guid, 0, 0, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  Machine();
  DeleteEveryVariable();
  for (std::size_t At = 0; At + 3 <= Size;) {
    const Kind &K = kKinds[Data[At] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    std::size_t Length = std::size_t(Data[At + 1] | (Data[At + 2] << 8));
    At += 3;
    Length = Length < Size - At ? Length : Size - At;
    // The contents alone, as a load option of any number.
    LOAD_OPTION_RECORD Option;
    if (ParseLoadOptionContents(Data + At, Length, 0, LoadOptionTypeBoot, &Option) == EFI_SUCCESS) {
      ReleaseLoadOption(&Option);
    }
    gRT->SetVariable(const_cast<CHAR16 *>(K.Name), K.Guid, 7, Length, const_cast<std::uint8_t *>(Data + At));
    At += Length;
  }
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
  if (Options != nullptr) {
    ReleaseLoadOptionArray(Options, Count);
  }
  UINT16 Free = 0;
  LowestFreeOptionNumber(LoadOptionTypeBoot, &Free);
  ConnectConsoleVariable(1);
  ConnectConsoleVariable(0);
  // A hard-disk option makes the library read its partition cache.
  std::uint8_t HardDisk[42 + 4] = {0x04, 0x01, 42, 0};
  HardDisk[42] = 0x7F;
  HardDisk[43] = 0xFF;
  HardDisk[44] = 0x04;
  EFI_DEVICE_PATH_PROTOCOL *Full =
      NextFullLoadOptionPath(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(HardDisk), nullptr);
  if (Full != nullptr) {
    PoolFree(Full);
  }
  return 0;
}
