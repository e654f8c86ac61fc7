// The tables that are one structure (SPCR, BGRT) or a header and a run of one structure (MCFG).
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// The test compares the whole byte, so 9, which has the same bit set plus another, is reported
// just as 0 is.
constexpr UINT8 kGicInterrupt = 8;

// Called through the Interrupt Type row of kSpcr with a pointer to that one byte. It returns
// nothing, so a bad value is counted and printed but cannot itself stop the parse.
VOID ValidateSpcrInterruptType(IN UINT8 *Ptr, IN VOID *) {
  if (*Ptr != kGicInterrupt) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: InterruptType = %d. This must be 8 on OLM Platforms", UINT32(*Ptr));
  }
}

VOID ValidateSpcrIrq(IN UINT8 *Ptr, IN VOID *) {
  if (*Ptr != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Irq = %d. This must be zero on OLM Platforms\n", UINT32(*Ptr));
  }
}

// Each row gives a name, a byte length and an offset from the table start, and each offset is the
// previous one plus its length: Base Address at 40 with 12 bytes puts Interrupt Type at 52. The
// last row ends at 80. A changed length therefore means moving every row after it.
constexpr ACPI_FIELD_DESCRIPTOR kSpcr[] = {
    ACPI_HEADER_ROWS,
    {u"Interface Type", 1, 36, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 3, 37, u"%x %x %x", AcpiPrintBytes3, nullptr, nullptr, nullptr},
    {u"Base Address", 12, 40, nullptr, AcpiPrintGasField, nullptr, nullptr, nullptr},
    {u"Interrupt Type", 1, 52, u"%d", nullptr, nullptr, ValidateSpcrInterruptType, nullptr},
    {u"IRQ", 1, 53, u"%d", nullptr, nullptr, ValidateSpcrIrq, nullptr},
    {u"Global System Interrupt", 4, 54, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Baud Rate", 1, 58, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Parity", 1, 59, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Stop Bits", 1, 60, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Flow Control", 1, 61, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Terminal Type", 1, 62, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 1, 63, u"%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Device ID", 2, 64, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Vendor ID", 2, 66, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Bus Number", 1, 68, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Device Number", 1, 69, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Function Number", 1, 70, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Flags", 4, 71, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Segment", 1, 75, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 4, 76, u"%x", nullptr, nullptr, nullptr, nullptr},
};

// The rows run without gaps from the end of the 36-byte ACPI header to byte 56. The 8-byte address
// needs %lx, while the shorter fields take the 32-bit formats.
constexpr ACPI_FIELD_DESCRIPTOR kBgrt[] = {
    ACPI_HEADER_ROWS,
    {u"Version", 2, 36, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Status", 1, 38, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Image Type", 1, 39, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Image Address", 8, 40, u"0x%lx", nullptr, nullptr, nullptr, nullptr},
    {u"Image Offset X", 4, 48, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Image Offset Y", 4, 52, u"%d", nullptr, nullptr, nullptr, nullptr},
};

// Covers just the fixed part, 36 + 8 = 44 bytes, because the allocations that follow vary in
// number and are parsed one by one.
constexpr ACPI_FIELD_DESCRIPTOR kMcfg[] = {
    ACPI_HEADER_ROWS,
    {u"Reserved", 8, 36, u"0x%lx", nullptr, nullptr, nullptr, nullptr},
};

// Offsets here count from the start of one allocation, not of the table. One entry is 8 + 2 + 1 +
// 1 + 4 = 16 bytes.
constexpr ACPI_FIELD_DESCRIPTOR kMcfgAllocation[] = {
    {u"Base Address", 8, 0, u"0x%lx", nullptr, nullptr, nullptr, nullptr},
    {u"PCI Segment Group No.", 2, 8, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Start Bus No.", 1, 10, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"End Bus No.", 1, 11, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 4, 12, u"0x%x", nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Without Trace nothing is parsed, so the two validators of kSpcr do not run either.
VOID AcpiParseSpcr(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (Trace) {
    AcpiParse(TRUE, 0, "SPCR", Ptr, AcpiTableLength, kSpcr);
  }
}

VOID AcpiParseBgrt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (Trace) {
    AcpiParse(TRUE, 0, "BGRT", Ptr, AcpiTableLength, kBgrt);
  }
}

VOID AcpiParseMcfg(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  // The returned byte count is where the first allocation starts. With 44 fixed bytes and a table
  // of 76, the loop runs twice, at 44 and 60, and stops at 76.
  UINT32 Offset = AcpiParse(TRUE, 0, "MCFG", Ptr, AcpiTableLength, kMcfg);
  while (Offset < AcpiTableLength) {
    // The loop condition keeps Offset below the table length, so this unsigned subtraction cannot
    // wrap.
    const UINT32 Parsed =
        AcpiParse(TRUE, 2, "PCI Configuration Space", Ptr + Offset, AcpiTableLength - Offset, kMcfgAllocation);
    // Without this exit Offset would stay where it is and the loop would never end.
    if (Parsed == 0) {
      break;  // a remainder too short for the first field
    }
    Offset += Parsed;
  }
}
