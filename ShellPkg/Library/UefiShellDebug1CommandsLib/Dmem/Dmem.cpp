/*
 * Prints a range of memory as a hex dump, read directly or, with -mmio, through a PCI root bridge.
 * DmemCommand hands RunDmem to the library's argument handling, and RunDmem reads the address and
 * size and picks the path. Without arguments it shows the start of the EFI system table, and a
 * direct dump at that address is followed by a summary of the table's pointers and known
 * configuration tables.
 */
#include "Dmem.h"

#include <Guid/Acpi.h>
#include <Guid/SmBios.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PciRootBridgeIo.h>

namespace {

constexpr SHELL_FLAG_ITEM kDmemFlags[] = {{u"-mmio", ShellFlagPlain}, {nullptr, ShellFlagPlain}};
constexpr UINT64 kDefaultSize = 512;
constexpr EFI_GUID kSalSystemTableGuid = {0xeb9d2d32, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
constexpr EFI_GUID kMpsTableGuid = {0xeb9d2d2f, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

// A hexadecimal argument, or Default when there is none; FALSE (reported) for a text that is no number.
BOOLEAN ReadHex(SHELL_ARG_PACKAGE *Package, UINTN Position, UINT64 Default, UINT64 *Value) {
  CONST CHAR16 *Text = ShellArgsGetPositional(Package, Position);
  *Value = Default;
  if (Text == nullptr) {
    return TRUE;
  }
  // The text is checked before it is converted, and a number that fails to convert is refused as
  // well, so the caller goes on only with a usable value.
  if (!ShellIsValidNumber(Text, TRUE) || EFI_ERROR(ShellTextToUint64(Text, Value, TRUE, FALSE))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"dmem", Text);
    return FALSE;
  }
  return TRUE;
}

// The last table of each GUID counts; SMBIOS and SMBIOS 3 share one value.
VOID ReportSystemTable() {
  // A table that is not in the list stays 0 and is printed as such.
  UINT64 Sal = 0;
  UINT64 Acpi = 0;
  UINT64 Acpi20 = 0;
  UINT64 Mps = 0;
  UINT64 Smbios = 0;
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    CONST EFI_CONFIGURATION_TABLE &Entry = gST->ConfigurationTable[Index];
    const UINT64 Table = reinterpret_cast<UINTN>(Entry.VendorTable);
    if (GuidEquals(&Entry.VendorGuid, &gEfiAcpi20TableGuid)) {
      Acpi20 = Table;
    } else if (GuidEquals(&Entry.VendorGuid, &gEfiAcpi10TableGuid)) {
      Acpi = Table;
    } else if (GuidEquals(&Entry.VendorGuid, &kSalSystemTableGuid)) {
      Sal = Table;
    } else if (GuidEquals(&Entry.VendorGuid, &gEfiSmbiosTableGuid) ||
               GuidEquals(&Entry.VendorGuid, &gEfiSmbios3TableGuid)) {
      // When both SMBIOS tables are present, the one later in the list is shown.
      Smbios = Table;
    } else if (GuidEquals(&Entry.VendorGuid, &kMpsTableGuid)) {
      Mps = Table;
    }
  }
  // The values must keep the order of the fields in STR_DMEM_SYSTEM_TABLE. Pointers are widened to
  // UINT64 so that each takes the same argument size on 32-bit and 64-bit builds.
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMEM_SYSTEM_TABLE, gDebug1PackageHandle,
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST)), gST->Hdr.HeaderSize, gST->Hdr.Revision,
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST->ConIn)),
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST->ConOut)),
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST->StdErr)),
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST->RuntimeServices)),
                  static_cast<UINT64>(reinterpret_cast<UINTN>(gST->BootServices)), Sal, Acpi, Acpi20, Mps, Smbios);
}

// Reads the whole range into a buffer first and prints from there, so a failed read shows no
// partial dump. LocateProtocol yields a single root bridge, and the address is tried on that one
// alone.
SHELL_STATUS DumpThroughRootBridge(UINT64 Address, UINT64 Size) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge = nullptr;
  if (EFI_ERROR(
          gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, reinterpret_cast<VOID **>(&RootBridge)))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_NF, gDebug1PackageHandle, u"dmem");
    return SHELL_NOT_FOUND;
  }
  // Where UINTN has 32 bits, a size of 4 GiB or more would be cut by the cast and the buffer would
  // be too small; it is treated as a failed allocation instead.
  auto *Buffer =
      static_cast<UINT8 *>(Size <= static_cast<UINTN>(-1) ? PoolAllocZero(static_cast<UINTN>(Size)) : nullptr);
  if (Buffer == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Guard{Buffer};
  // The width is one byte, so the count passed is equal to the size in bytes.
  if (EFI_ERROR(RootBridge->Mem.Read(RootBridge, EfiPciWidthUint8, Address, static_cast<UINTN>(Size), Buffer))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PCIRBIO_ER, gDebug1PackageHandle, u"dmem");
    return SHELL_NOT_FOUND;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMEM_MMIO, gDebug1PackageHandle, Address, Size);
  // The dump is labelled with the device address, while the bytes come from Buffer.
  ShellPrintHexDump(2, static_cast<UINTN>(Address), static_cast<UINTN>(Size), Buffer);
  return SHELL_SUCCESS;
}

SHELL_STATUS RunDmem(SHELL_ARG_PACKAGE *Package) {
  // The command name is counted too, so 3 leaves room for an address and a size.
  if (ShellArgsCountPositional(Package) > 3) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, u"dmem");
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 Address = 0;
  UINT64 Size = 0;
  // The first bad argument ends the command, so a bad size is not reported after a bad address.
  // Without an address the system table is shown, and without a size 512 bytes.
  if (!ReadHex(Package, 1, reinterpret_cast<UINTN>(gST), &Address) || !ReadHex(Package, 2, kDefaultSize, &Size)) {
    return SHELL_INVALID_PARAMETER;
  }
  // This path returns before the system table check below, so -mmio never prints the summary.
  if (ShellArgsHasFlag(Package, u"-mmio")) {
    return DumpThroughRootBridge(Address, Size);
  }
  // Reading memory at any address is the command's job; a bad one faults as it would on the machine.
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMEM_MEM, gDebug1PackageHandle, Address, Size);
  ShellPrintHexDump(2, static_cast<UINTN>(Address), static_cast<UINTN>(Size), reinterpret_cast<VOID *>(Address));
  // Compares the value and not how it was given, so typing the table's address brings the summary
  // too.
  if (Address == reinterpret_cast<UINTN>(gST)) {
    ReportSystemTable();
  }
  return SHELL_SUCCESS;
}

}  // namespace

// The shell's entry to dmem; the parsed arguments reach RunDmem through Debug1WithArguments, along
// with the flag list that allows -mmio.
SHELL_STATUS EFIAPI DmemCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"dmem", kDmemFlags, FALSE, RunDmem);
}
