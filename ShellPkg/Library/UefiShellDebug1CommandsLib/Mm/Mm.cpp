/*
 * Shows or changes single items of 1, 2, 4 or 8 bytes in memory, MMIO, I/O ports or PCI
 * configuration space. RunMm checks the arguments and builds an MM_TARGET holding the address
 * space, the root bridge and the CPU I/O protocol, through which MmAccess then performs the reads
 * and writes. With a value on the command line it writes once; otherwise it shows one item or
 * enters the prompt loop of Interact. Scripts are not prompted and get the bare value without
 * label and address.
 */
#include "Mm.h"

#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr SHELL_FLAG_ITEM kMmFlags[] = {
    {u"-mmio", ShellFlagPlain}, {u"-mem", ShellFlagPlain}, {u"-io", ShellFlagPlain}, {u"-pci", ShellFlagPlain},
    {u"-pcie", ShellFlagPlain}, {u"-n", ShellFlagPlain},   {u"-w", ShellFlagValue},  {nullptr, ShellFlagPlain}};

// The space flags in the order they are tested, with the type each chooses and its label.
struct MM_SPACE {
  CONST CHAR16 *Flag;
  MmAccessType Type;
};
constexpr MM_SPACE kSpaces[] = {
    {u"-mmio", MmMmio}, {u"-mem", MmMemory}, {u"-io", MmIo}, {u"-pci", MmPciConfig}, {u"-pcie", MmPciExpressConfig}};
// Indexed by MmAccessType, so the order must follow that enumeration and not the order of kSpaces.
constexpr EFI_STRING_ID kLabels[] = {STR_MM_MEM, STR_MM_MMIO, STR_MM_IO, STR_MM_PCI, STR_MM_PCIE};

UINT64 MaskOf(UINTN Size) {
  // Size 8 is handled apart because shifting a 64-bit value by 64 is undefined. Size 2 gives
  // 0xFFFF.
  return Size == 8 ? ~UINT64{0} : (UINT64{1} << (8 * Size)) - 1;
}

SHELL_STATUS Invalid(EFI_STRING_ID Id, auto... Arguments) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gDebug1PackageHandle, u"mm", Arguments...);
  return SHELL_INVALID_PARAMETER;
}

// The one space flag given, MmMemory for none; FALSE when two are given.
BOOLEAN ReadSpace(SHELL_ARG_PACKAGE *Package, MmAccessType *Type) {
  *Type = MmMemory;
  BOOLEAN Found = FALSE;
  for (const MM_SPACE &Space : kSpaces) {
    if (!ShellArgsHasFlag(Package, Space.Flag)) {
      continue;
    }
    if (Found) {
      return FALSE;
    }
    Found = TRUE;
    *Type = Space.Type;
  }
  return TRUE;
}

// A hexadecimal value up to the first blank that fits the item.
BOOLEAN ReadValue(CONST CHAR16 *Text, UINTN Size, UINT64 *Value) {
  // A value too wide for the item is refused, not cut: 100 with size 1 is 0x100, above the mask
  // 0xFF.
  return !EFI_ERROR(ShellTextToUint64(Text, Value, TRUE, TRUE)) && *Value <= MaskOf(Size);
}

// Reads the item and prints it: its label and address unless a script runs, then its value.
EFI_STATUS ShowItem(CONST MM_TARGET &Target, UINT64 Address, UINTN Size, BOOLEAN Labelled) {
  // Cleared first, because a read of fewer than 8 bytes fills just part of it.
  UINT64 Value = 0;
  EFI_STATUS Status = MmAccess(&Target, TRUE, Address, Size, &Value);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_ER, gDebug1PackageHandle, u"mm");
    return Status;
  }
  if (Labelled) {
    ShellPrintHiiAt(-1, -1, nullptr, kLabels[Target.Type], gDebug1PackageHandle);
    ShellPrintHiiAt(-1, -1, nullptr, STR_MM_ADDRESS, gDebug1PackageHandle, Address);
  }
  // Two digits a byte, so an item of 4 bytes is padded to 8 digits.
  ShellPrintHiiAt(-1, -1, nullptr, STR_MM_BUF, gDebug1PackageHandle, static_cast<UINTN>(2 * Size),
                  Value & MaskOf(Size));
  return EFI_SUCCESS;
}

// Item after item: a typed value is written, Enter goes on, 'q' or '.' ends.
SHELL_STATUS Interact(CONST MM_TARGET &Target, UINT64 Address, UINTN Size) {
  for (;;) {
    // The item is read before the prompt, so a register that reacts to reads is touched even when
    // a value is then typed.
    if (EFI_ERROR(ShowItem(Target, Address, Size, TRUE))) {
      return SHELL_DEVICE_ERROR;
    }
    ShellPrintAt(-1, -1, u" > ");
    CHAR16 *Line = nullptr;
    const EFI_STATUS Read = ShellPromptForAnswer(ShellPromptFreeText, nullptr, reinterpret_cast<VOID **>(&Line));
    // Declared inside the loop, so each answer is freed before the next prompt.
    ShellPoolGuard Guard{Line};
    if (EFI_ERROR(Read)) {
      ShellPrintAt(-1, -1, u"\r\n");
      return SHELL_ABORTED;
    }
    CONST CHAR16 *Text = Line != nullptr ? Line : u"";
    while (*Text == u' ') {
      Text++;
    }
    // Only the first character after the blanks is tested, so a longer word beginning with q ends
    // the loop too.
    if (*Text == u'q' || *Text == u'Q' || *Text == u'.') {
      ShellPrintAt(-1, -1, u"\r\n");
      return SHELL_SUCCESS;
    }
    if (*Text != u'\0') {
      UINT64 Value = 0;
      if (!ReadValue(Text, Size, &Value)) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_MM_ERROR, gDebug1PackageHandle, u"mm");
        // Address has not moved yet, so the same item is read and offered again.
        continue;
      }
      if (EFI_ERROR(MmAccess(&Target, FALSE, Address, Size, &Value))) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_ER, gDebug1PackageHandle, u"mm");
        return SHELL_DEVICE_ERROR;
      }
    }
    Address += Size;
    ShellPrintAt(-1, -1, u"\r\n");
  }
}

SHELL_STATUS RunMm(SHELL_ARG_PACKAGE *Package) {
  const UINTN Count = ShellArgsCountPositional(Package);
  // The count includes the command's name: 2 means an address alone, 3 an address and a value.
  if (Count < 2 || Count > 3) {
    return Invalid(Count < 2 ? STR_GEN_TOO_FEW : STR_GEN_TOO_MANY);
  }
  // Without this test a -w lacking its value would look like no -w at all and quietly select 1
  // byte.
  if (ShellArgsHasFlag(Package, u"-w") && ShellArgsGetValue(Package, u"-w") == nullptr) {
    return Invalid(STR_GEN_NO_VALUE, u"-w");
  }
  MM_TARGET Target = {};
  if (!ReadSpace(Package, &Target.Type)) {
    return Invalid(STR_GEN_TOO_MANY);
  }
  const BOOLEAN Script = gShellProtocolInstance->BatchIsActive();
  const BOOLEAN Interactive = !Script && !ShellArgsHasFlag(Package, u"-n");
  CONST CHAR16 *Width = ShellArgsGetValue(Package, u"-w");
  const UINTN Size = Width != nullptr ? ShellTextToUintn(Width) : 1;
  // All four sizes are powers of two, which the alignment mask below relies on.
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) {
    return Invalid(STR_GEN_PARAM_INV, Width, u"-w");
  }
  CONST CHAR16 *AddressText = ShellArgsGetPositional(Package, 1);
  UINT64 Address = 0;
  if (EFI_ERROR(ShellTextToUint64(AddressText, &Address, TRUE, FALSE))) {
    return Invalid(STR_GEN_PARAM_INVALID, AddressText);
  }
  // Size - 1 masks the low bits that must be clear: 0x1002 with size 4 leaves 2 and is refused.
  if ((Address & (Size - 1)) != 0) {
    return Invalid(STR_MM_NOT_ALIGNED, Address);
  }
  // The status is not checked, as a null CpuIo is a valid state of MM_TARGET meaning that the
  // protocol is absent.
  gBS->LocateProtocol(&gEfiCpuIo2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Target.CpuIo));
  const EFI_STATUS Selected = MmSelectRootBridge(Target.Type, Address, &Target.RootBridge);
  // Only the configuration spaces insist on a root bridge; for the others a null RootBridge is
  // passed on to MmAccess.
  if (Target.Type == MmPciConfig || Target.Type == MmPciExpressConfig) {
    if (Selected == EFI_NOT_FOUND) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_NF, gDebug1PackageHandle, u"mm");
      return SHELL_NOT_FOUND;
    }
    if (Target.RootBridge == nullptr) {
      return Invalid(STR_MM_PCIE_ADDRESS_RANGE, Address);
    }
  }
  // A value on the command line is written without reading or showing the item first, in scripts
  // as well.
  if (Count == 3) {
    CONST CHAR16 *ValueText = ShellArgsGetPositional(Package, 2);
    UINT64 Value = 0;
    if (!ReadValue(ValueText, Size, &Value)) {
      return Invalid(STR_GEN_PARAM_INVALID, ValueText);
    }
    if (EFI_ERROR(MmAccess(&Target, FALSE, Address, Size, &Value))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_ER, gDebug1PackageHandle, u"mm");
      return SHELL_DEVICE_ERROR;
    }
    return SHELL_SUCCESS;
  }
  if (Interactive) {
    return Interact(Target, Address, Size);
  }
  if (EFI_ERROR(ShowItem(Target, Address, Size, !Script))) {
    return SHELL_DEVICE_ERROR;
  }
  ShellPrintAt(-1, -1, u"\r\n");
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI MmCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"mm", kMmFlags, FALSE, RunMm);
}
