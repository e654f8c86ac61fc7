// pci: the handler, the list of functions and the dumps of one function.
#include <IndustryStandard/Acpi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PciRootBridgeIo.h>

#include "Pci.h"
#include "PciCapabilities.h"
#include "PciClassNames.h"
#include "PciExplain.h"

namespace {

// Two jobs share the set-up in Run, which counts the positional arguments, checks that -s and -ec
// have values, and collects the root bridge handles that it frees at the end. Without arguments
// ListFunctions scans the buses of the bridges for functions; otherwise ShowFunction finds the one
// bridge that serves the wanted bus, copies the configuration space and dumps the copy. Both learn
// a bridge's buses through PciGetRootBridgeConfig, RangesOf and NextBusRange, called in that
// order. With -i the copies also go to the explaining functions, while mPciConfigBase points at
// the first of them.
constexpr SHELL_FLAG_ITEM kFlags[] = {
    {u"-s", ShellFlagValue}, {u"-i", ShellFlagPlain}, {u"-ec", ShellFlagValue}, {nullptr, ShellFlagPlain}};
constexpr CONST CHAR16 *kCommand = u"pci";
// Tested against the header type byte at 0x0E of function 0; when the bit is clear, functions 1 to
// 7 are not probed.
constexpr UINT8 kMultiFunction = 0x80;

// Both ends are inclusive, so a bridge with a single bus has Lowest equal to Highest.
struct BUS_RANGE {
  UINT16 Lowest;
  UINT16 Highest;
};

// Hands Status back unchanged so that a caller can print the message and return in one statement.
SHELL_STATUS Say(EFI_STRING_ID Id, SHELL_STATUS Status, CONST CHAR16 *Text = nullptr) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gDebug1PackageHandle, kCommand, Text);
  return Status;
}

// On success a null *Descriptors is a valid result: it means the bridge cannot describe its
// resources, and RangesOf turns it into the full bus range.
EFI_STATUS PciGetRootBridgeConfig(IN EFI_HANDLE Handle, OUT EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **IoDev,
                                  OUT UINT8 **Descriptors) {
  EFI_STATUS Status = gBS->HandleProtocol(Handle, &gEfiPciRootBridgeIoProtocolGuid, reinterpret_cast<VOID **>(IoDev));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Resources = nullptr;
  Status = (*IoDev)->Configuration(*IoDev, &Resources);
  // A bridge without this service is still usable, so this one error becomes success; other errors
  // go to the caller.
  if (Status == EFI_UNSUPPORTED) {
    *Descriptors = nullptr;
    return EFI_SUCCESS;
  }
  *Descriptors = static_cast<UINT8 *>(Resources);
  return Status;
}

// The bus ranges of a bridge's descriptors one by one; without descriptors, buses 0 to 0xFF once.
struct BUS_RANGES {
  // Moves through the bridge's own descriptor list, which is only read here and not freed.
  UINT8 *Next;
  // TRUE only while the single 0 to 0xFF range of a bridge without descriptors is still to be
  // handed out.
  BOOLEAN Whole;
};

BOOLEAN NextBusRange(BUS_RANGES &Ranges, BUS_RANGE &Range) {
  if (Ranges.Next == nullptr) {
    if (!Ranges.Whole) {
      return FALSE;
    }
    Ranges.Whole = FALSE;
    Range = {0, 0xFF};
    return TRUE;
  }
  // The list has no count; the end tag alone stops the walk. Next then stays on the tag, so
  // further calls return FALSE again.
  for (; Ranges.Next[0] != ACPI_END_TAG_DESCRIPTOR; Ranges.Next += sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR)) {
    UINT8 *Descriptor = Ranges.Next;
    if (Descriptor[3] == ACPI_ADDRESS_SPACE_TYPE_BUS) {
      // The return skips the loop's own increment, so the step to the next descriptor has to
      // happen here, or the next call would deliver the same range again.
      Ranges.Next += sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR);
      // The minimum and maximum are 64-bit fields at bytes 14 and 22 of the descriptor; the low 16
      // bits are enough for bus numbers. They are not aligned, hence the unaligned reads.
      Range = {UnalignedRead16(Descriptor + 14), UnalignedRead16(Descriptor + 22)};
      return TRUE;
    }
  }
  return FALSE;
}

BUS_RANGES RangesOf(UINT8 *Descriptors) {
  return {Descriptors, Descriptors == nullptr};
}

// Packs the numbers as the root bridge protocol expects them: bus 1, device 2, function 3,
// register 0 gives 0x01020300.
UINT64 AddressOf(UINT16 Bus, UINT16 Device, UINT16 Function, UINT16 Register = 0) {
  return EFI_PCI_ADDRESS(Bus, Device, Function, Register);
}

// On success the caller owns *Handles and must free it; on failure *Handles is null and the
// message has been printed.
SHELL_STATUS LocateBridges(EFI_HANDLE **Handles, UINTN *Count) {
  // Room for one handle is a first guess. If there are more, LocateHandle stores the needed size
  // in Size, and the second call uses the enlarged buffer.
  UINTN Size = sizeof(EFI_HANDLE);
  *Handles = static_cast<EFI_HANDLE *>(PoolAlloc(Size));
  if (*Handles == nullptr) {
    return Say(STR_GEN_OUT_MEM, SHELL_OUT_OF_RESOURCES);
  }
  EFI_STATUS Status = gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &Size, *Handles);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    EFI_HANDLE *Larger = static_cast<EFI_HANDLE *>(PoolRealloc(sizeof(EFI_HANDLE), Size, *Handles));
    if (Larger == nullptr) {
      // The failed reallocation leaves the old buffer allocated, so it is freed here.
      PoolFree(*Handles);
      *Handles = nullptr;
      return Say(STR_GEN_OUT_MEM, SHELL_OUT_OF_RESOURCES);
    }
    *Handles = Larger;
    Status = gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &Size, *Handles);
  }
  if (EFI_ERROR(Status)) {
    PoolFree(*Handles);
    *Handles = nullptr;
    return Say(STR_GEN_PCIRBIO_NF, SHELL_NOT_FOUND);
  }
  *Count = Size / sizeof(EFI_HANDLE);
  return SHELL_SUCCESS;
}

SHELL_STATUS ListFunctions(EFI_HANDLE *Handles, UINTN Count) {
  BOOLEAN TitlePrinted = FALSE;
  for (UINTN Index = 0; Index < Count; ++Index) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = nullptr;
    UINT8 *Descriptors = nullptr;
    if (EFI_ERROR(PciGetRootBridgeConfig(Handles[Index], &Bridge, &Descriptors))) {
      return Say(STR_PCI_HANDLE_CFG_ERR, SHELL_NOT_FOUND);
    }
    BUS_RANGES Ranges = RangesOf(Descriptors);
    BUS_RANGE Range;
    while (NextBusRange(Ranges, Range)) {
      // The counter is wider than a bus number, so it can reach 0x100 and end the loop. The second
      // test caps a descriptor whose maximum is above 0xFF.
      for (UINT32 Bus = Range.Lowest; Bus <= Range.Highest && Bus <= 0xFF; ++Bus) {
        for (UINT16 Device = 0; Device <= 0x1F; ++Device) {
          for (UINT16 Function = 0; Function <= 7; ++Function) {
            if (ShellLibCheckExecutionBreak()) {
              return SHELL_ABORTED;
            }
            // Starts as the value that means no function is there, so a read that stores nothing
            // counts as an empty slot.
            UINT16 Vendor = 0xFFFF;
            Bridge->Pci.Read(Bridge, EfiPciWidthUint16, AddressOf(UINT16(Bus), Device, Function), 1, &Vendor);
            if (Vendor == 0xFFFF) {
              // A device must have function 0, so its absence skips the other seven. Gaps among
              // functions 1 to 7 are allowed and only pass over that number.
              if (Function == 0) {
                break;
              }
              continue;
            }
            // Printed with the first function found, so a system with none gets no empty table.
            if (!TitlePrinted) {
              ShellPrintAt(-1, -1, u"   Seg  Bus  Dev  Func\r\n   ---  ---  ---  ----\r\n");
              TitlePrinted = TRUE;
            }
            // Four 32-bit reads cover bytes 0x00 to 0x0F, which hold all that is used below: the
            // ids, the class code at 0x09 to 0x0B and the header type at 0x0E.
            UINT32 Header[4] = {};
            Bridge->Pci.Read(Bridge, EfiPciWidthUint32, AddressOf(UINT16(Bus), Device, Function), 4, Header);
            auto *Bytes = reinterpret_cast<UINT8 *>(Header);
            PCI_CLASS_NAMES Names;
            // Bytes 0x0B, 0x0A and 0x09 of 01, 06 and 01 give the class code 0x010601.
            PciClassCodeNames(UINT32(Bytes[0x0B]) << 16 | UINT32(Bytes[0x0A]) << 8 | Bytes[0x09], &Names);
            ShellPrintAt(-1, -1, u"    %E%02x   %02x   %02x    %02x ==> %N", Bridge->SegmentNumber, Bus, UINT32(Device),
                         UINT32(Function));
            ShellPrintAt(-1, -1, u"%s - %s", Names.BaseClass, Names.SubClass);
            ShellPrintAt(-1, -1, u"\r\n             Vendor %04x Device %04x Prog Interface %x\r\n",
                         UINT32(UnalignedRead16(Bytes)), UINT32(UnalignedRead16(Bytes + 2)), UINT32(Bytes[0x09]));
            if (Function == 0 && (Bytes[0x0E] & kMultiFunction) == 0) {
              break;
            }
          }
        }
      }
    }
  }
  return SHELL_SUCCESS;
}

// A hexadecimal argument; FALSE after the message when it is not one or is above Limit.
BOOLEAN HexArgument(CONST CHAR16 *Text, UINT64 Limit, UINT64 *Value) {
  if (EFI_ERROR(ShellTextToUint64(Text, Value, TRUE, TRUE))) {
    Say(STR_PCI_NOT_HEX, SHELL_INVALID_PARAMETER, Text);
    return FALSE;
  }
  // Limit itself is allowed: with 0x1F, the text 1F passes and 20 is refused.
  if (*Value > Limit) {
    Say(STR_GEN_PARAM_INVALID, SHELL_INVALID_PARAMETER, Text);
    return FALSE;
  }
  return TRUE;
}

// Returns the first bridge of the segment whose ranges contain Bus, or null. A bridge without
// descriptors is taken for any bus of its segment.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *BridgeFor(EFI_HANDLE *Handles, UINTN Count, UINT16 Segment, UINT16 Bus) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = nullptr;
    UINT8 *Descriptors = nullptr;
    if (EFI_ERROR(PciGetRootBridgeConfig(Handles[Index], &Bridge, &Descriptors))) {
      return nullptr;
    }
    if (Bridge->SegmentNumber != Segment) {
      continue;
    }
    if (Descriptors == nullptr) {
      return Bridge;
    }
    BUS_RANGES Ranges = RangesOf(Descriptors);
    BUS_RANGE Range;
    while (NextBusRange(Ranges, Range)) {
      if (Range.Lowest <= Bus && Bus <= Range.Highest) {
        return Bridge;
      }
    }
  }
  return nullptr;
}

SHELL_STATUS ShowFunction(SHELL_ARG_PACKAGE *Package, EFI_HANDLE *Handles, UINTN Count) {
  UINT64 Segment = 0;
  UINT64 Bus = 0;
  UINT64 Device = 0;
  UINT64 Function = 0;
  UINT64 Filter = 0xFFFF;
  CONST CHAR16 *SegmentText = ShellArgsGetValue(Package, u"-s");
  CONST CHAR16 *FilterText = ShellArgsGetValue(Package, u"-ec");
  // The chain stops at the first bad argument, whose message HexArgument has already printed.
  // Device and function may be missing and then stay 0; the bus is required.
  if ((SegmentText != nullptr && !HexArgument(SegmentText, ~0ull, &Segment)) ||
      !HexArgument(ShellArgsGetPositional(Package, 1), 0xFF, &Bus) ||
      (ShellArgsGetPositional(Package, 2) != nullptr &&
       !HexArgument(ShellArgsGetPositional(Package, 2), 0x1F, &Device)) ||
      (ShellArgsGetPositional(Package, 3) != nullptr &&
       !HexArgument(ShellArgsGetPositional(Package, 3), 7, &Function)) ||
      (FilterText != nullptr && !HexArgument(FilterText, ~0ull, &Filter))) {
    return SHELL_INVALID_PARAMETER;
  }
  // Segment and capability id are 16-bit numbers, and only the low half of what was typed counts:
  // 10002 selects segment 2.
  Segment &= 0xFFFF;
  Filter &= 0xFFFF;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge = BridgeFor(Handles, Count, UINT16(Segment), UINT16(Bus));
  if (Bridge == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_PCI_NO_FIND, gDebug1PackageHandle, kCommand, UINT32(Segment), UINT32(Bus));
    return SHELL_NOT_FOUND;
  }
  UINT8 Config[kPciConfigSize];
  if (EFI_ERROR(Bridge->Pci.Read(Bridge, EfiPciWidthUint8, AddressOf(UINT16(Bus), UINT16(Device), UINT16(Function)),
                                 sizeof Config, Config))) {
    return Say(STR_PCI_CANNOT_READ, SHELL_ACCESS_DENIED);
  }
  ShellPrintAt(-1, -1, u"%H  PCI Segment %02x Bus %02x Device %02x Func %02x%N [EFI %02x%02x%02x%02x00]\r\n",
               UINT32(Segment), UINT32(Bus), UINT32(Device), UINT32(Function), UINT32(Segment), UINT32(Bus),
               UINT32(Device), UINT32(Function));
  ShellPrintHexDump(2, 0, 0x40, Config);
  ShellPrintAt(-1, -1, u"\r\n");
  ShellPrintHexDump(2, 0x40, kPciConfigSize - 0x40, Config + 0x40);

  // An offset in Config, or 0 when the function has no PCI Express capability; the extended space
  // is then not read.
  const UINT8 Express = PciFindExpressCapability(Config);
  UINT8 *Extended = nullptr;
  if (Express != 0) {
    Extended = static_cast<UINT8 *>(PoolAlloc(kPciExtendedSize));
    // Registers from 0x100 up do not fit the low register byte of the address, so the offset goes
    // into the upper 32 bits and the low byte stays 0.
    const UINT64 Address = AddressOf(UINT16(Bus), UINT16(Device), UINT16(Function)) | (UINT64(kPciExtendedStart) << 32);
    if (Extended != nullptr &&
        EFI_ERROR(Bridge->Pci.Read(Bridge, EfiPciWidthUint32, Address, kPciExtendedSize / 4, Extended))) {
      // Without this copy the command goes on with the first 256 bytes only; from here on a null
      // Extended means there is nothing to show.
      PoolFree(Extended);
      Extended = nullptr;
    }
    if (Extended != nullptr && !ShellLibCheckExecutionBreak()) {
      ShellPrintAt(-1, -1, u"\r\n%HStart dumping PCIex extended configuration space (0x100 - 0xFFF).%N\r\n\r\n");
      ShellPrintHexDump(2, kPciExtendedStart, kPciExtendedSize, Extended);
    }
  }
  if (ShellArgsHasFlag(Package, u"-i")) {
    // Must be set before any explaining function runs, as they print register offsets as distances
    // from it. It is cleared below because Config lives on this stack frame.
    mPciConfigBase = Config;
    ShellPrintAt(-1, -1, u"\r\n");
    PciExplainCommonHeader(Config);
    if (Extended != nullptr && !ShellLibCheckExecutionBreak()) {
      PciExplainExpress(Config, Express, Extended, UINT16(Filter));
    }
    mPciConfigBase = nullptr;
  }
  if (Extended != nullptr) {
    PoolFree(Extended);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS Run(SHELL_ARG_PACKAGE *Package) {
  const UINTN Positional = ShellArgsCountPositional(Package);
  // The count includes the command name, so 2 means a bus without a device. The valid counts are 1
  // for the list and 3 or 4 for one function, where a missing function number is 0.
  if (Positional == 2) {
    return Say(STR_GEN_TOO_FEW, SHELL_INVALID_PARAMETER);
  }
  if (Positional > 4) {
    return Say(STR_GEN_TOO_MANY, SHELL_INVALID_PARAMETER);
  }
  constexpr CONST CHAR16 *kValued[] = {u"-ec", u"-s"};
  for (CONST CHAR16 *Flag : kValued) {
    if (ShellArgsHasFlag(Package, Flag) && ShellArgsGetValue(Package, Flag) == nullptr) {
      return Say(STR_GEN_NO_VALUE, SHELL_INVALID_PARAMETER, Flag);
    }
  }
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  SHELL_STATUS Status = LocateBridges(&Handles, &Count);
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  Status = Positional == 1 ? ListFunctions(Handles, Count) : ShowFunction(Package, Handles, Count);
  PoolFree(Handles);
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI PciMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(kCommand, kFlags, FALSE, Run);
}
