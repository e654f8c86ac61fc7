// mm: reads or writes one item of memory, MMIO, I/O ports or PCI (Express) configuration space.
#pragma once

#include <Protocol/CpuIo2.h>
#include <Protocol/PciRootBridgeIo.h>

#include "UefiShellDebug1CommandsLib.h"

enum : EFI_STRING_ID {
  STR_MM_NOT_ALIGNED = 578,
  STR_MM_PCIE_ADDRESS_RANGE = 579,
  STR_MM_MMIO = 580,
  STR_MM_IO = 581,
  STR_MM_PCI = 582,
  STR_MM_MEM = 583,
  STR_MM_PCIE = 584,
  STR_MM_ADDRESS = 585,
  STR_MM_BUF = 586,
  STR_MM_ERROR = 587,
  STR_GET_HELP_MM = 781,
};

enum MmAccessType : UINT32 { MmMemory, MmMmio, MmIo, MmPciConfig, MmPciExpressConfig };

// Where an item goes: the root bridge chosen for the address (NULL: none) and the CPU I/O protocol (NULL: none).
struct MM_TARGET {
  MmAccessType Type;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge;
  EFI_CPU_IO2_PROTOCOL *CpuIo;
};

SHELL_STATUS EFIAPI MmCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// One item of Size bytes read into or written from Buffer; an error when no path can perform it.
EFI_STATUS MmAccess(IN CONST MM_TARGET *Target, IN BOOLEAN Read, IN UINT64 Address, IN UINTN Size, IN OUT VOID *Buffer);
// Chooses the root bridge for Address (by segment and bus, or by window); EFI_NOT_FOUND when the machine has
// no root bridge at all, EFI_SUCCESS with *RootBridge NULL when none decodes the address.
EFI_STATUS MmSelectRootBridge(IN MmAccessType Type, IN UINT64 Address,
                              OUT EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **RootBridge);

inline constexpr HiiBuild::StringEntry kMmStrings[] = {
    {STR_MM_NOT_ALIGNED, u"%H%s%N: Address parameter %016LX is not aligned.\r\n"},
    {STR_MM_PCIE_ADDRESS_RANGE, u"%H%s%N: Address parameter %016LX is not a valid PCI/PCIE address.\r\n"},
    {STR_MM_MMIO, u"%HMMIO%N"},
    {STR_MM_IO, u"%HIO%N"},
    {STR_MM_PCI, u"%HPCI%N"},
    {STR_MM_MEM, u"%HMEM%N"},
    {STR_MM_PCIE, u"%HPCIE%N"},
    {STR_MM_ADDRESS, u"  0x%016lx : "},
    {STR_MM_BUF, u"0x%0*lx"},
    {STR_MM_ERROR, u"%H%s%N: Input had incorrect format\r\n"},
    {STR_GET_HELP_MM,
     u".TH mm 0 \"display or modify memory, I/O or PCI configuration space\"\r\n"
     u".SH NAME\r\n"
     u"Displays or modifies MEM/MMIO/IO/PCI/PCIE address space.\r\n"
     u".SH SYNOPSIS\r\n"
     u"MM Address [Value] [-w 1|2|4|8] [-MEM | -MMIO | -IO | -PCI | -PCIE] [-n]\r\n"
     u".SH OPTIONS\r\n"
     u"  Address - The address, in hexadecimal; for -PCI segment, bus, device, function and\r\n"
     u"            register as 0x000000ssbbddffrr, for -PCIE as 0x00000sssbbdddffrrr.\r\n"
     u"  Value   - The value to write, in hexadecimal.\r\n"
     u"  -w      - The item's size in bytes: 1 (when not given), 2, 4 or 8.\r\n"
     u"  -MEM    - System memory (when no space is given).\r\n"
     u"  -MMIO   - Memory-mapped I/O.\r\n"
     u"  -IO     - I/O ports.\r\n"
     u"  -PCI    - PCI configuration space.\r\n"
     u"  -PCIE   - PCI Express configuration space.\r\n"
     u"  -n      - Shows one item without asking for values.\r\n"
     u".SH DESCRIPTION\r\n"
     u"NOTES:\r\n"
     u"  1. Without a value, the items are shown one after another and a typed value is written;\r\n"
     u"     Enter goes on to the next item and 'q' or '.' ends.\r\n"
     u".SH EXAMPLES\r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the vendor and device of the function at bus 0, device 0, function 0:\r\n"
     u"    Shell> mm 0 -pci -w 4 -n\r\n"
     u".SH RETURNVALUES\r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The item was shown or written.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was bad, or no root bridge decodes the address.\r\n"
     u"  SHELL_NOT_FOUND           There is no root bridge.\r\n"
     u"  SHELL_DEVICE_ERROR        The item could not be read or written.\r\n"},
};
