// The FADT, which leads on to the DSDT, and the definition blocks, of which only the header is shown.
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Prints and checks the FADT through one descriptor table, then follows its DSDT pointer. The
// parse leaves the addresses of three fields in file-level pointers, which AcpiParseFadt clears
// beforehand and reads afterwards. Its summary compares the OEM Table ID with the one recorded
// from the XSDT, so that check runs only once an XSDT has been parsed. The DSDT is followed with
// or without trace, while the two definition block parsers print a header under trace and
// otherwise do nothing.
constinit VOID *mFadtDsdt = nullptr;
constinit VOID *mFadtMinorVersion = nullptr;
constinit VOID *mFadtXDsdt = nullptr;

// Bit 20 of Flags, 0x100000: a value of 0x00100000 passes ValidateFlags, while 0x000FFFFF counts
// an error.
constexpr UINT32 kHardwareReduced = 1u << 20;
// The ID fills bytes 16 to 23 of the table, so comparing it takes a table length of at least 24.
constexpr UINT32 kOemTableIdOffset = 16;

VOID ValidateFirmwareCtrl(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead32(Ptr) != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Firmware Control must be zero for OLM platforms.");
  }
}

VOID ValidateXFirmwareCtrl(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead64(Ptr) != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: X Firmware Control must be zero for OLM platforms.");
  }
}

VOID ValidateFlags(IN UINT8 *Ptr, IN VOID *) {
  if ((UnalignedRead32(Ptr) & kHardwareReduced) == 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: HW_REDUCED_ACPI flag must be set for OLM platforms.");
  }
}

#define FADT_GAS(Name, Offset) \
  { Name, 12, Offset, nullptr, AcpiPrintGasField, nullptr, nullptr, nullptr }
// The format follows the width because PrintLib takes 64 bits for %lx but 32 for %x.
#define FADT_FIELD(Name, Length, Offset) \
  { Name, Length, Offset, (Length) == 8 ? u"0x%lx" : u"0x%x", nullptr, nullptr, nullptr, nullptr }

// Offsets are written out by hand, so a changed length means moving the rows after it; the last
// row ends at 268 + 8 = 276. A value needed after the parse must name its pointer in its row, as
// DSDT does.
constexpr ACPI_FIELD_DESCRIPTOR kFadt[] = {
    ACPI_HEADER_ROWS,
    {u"FIRMWARE_CTRL", 4, 36, u"0x%x", nullptr, nullptr, ValidateFirmwareCtrl, nullptr},
    {u"DSDT", 4, 40, u"0x%x", nullptr, &mFadtDsdt, nullptr, nullptr},
    {u"Reserved", 1, 44, u"%x", nullptr, nullptr, nullptr, nullptr},
    FADT_FIELD(u"Preferred_PM_Profile", 1, 45),
    FADT_FIELD(u"SCI_INT", 2, 46),
    FADT_FIELD(u"SMI_CMD", 4, 48),
    FADT_FIELD(u"ACPI_ENABLE", 1, 52),
    FADT_FIELD(u"ACPI_DISABLE", 1, 53),
    FADT_FIELD(u"S4BIOS_REQ", 1, 54),
    FADT_FIELD(u"PSTATE_CNT", 1, 55),
    FADT_FIELD(u"PM1a_EVT_BLK", 4, 56),
    FADT_FIELD(u"PM1b_EVT_BLK", 4, 60),
    FADT_FIELD(u"PM1a_CNT_BLK", 4, 64),
    FADT_FIELD(u"PM1b_CNT_BLK", 4, 68),
    FADT_FIELD(u"PM2_CNT_BLK", 4, 72),
    FADT_FIELD(u"PM_TMR_BLK", 4, 76),
    FADT_FIELD(u"GPE0_BLK", 4, 80),
    FADT_FIELD(u"GPE1_BLK", 4, 84),
    FADT_FIELD(u"PM1_EVT_LEN", 1, 88),
    FADT_FIELD(u"PM1_CNT_LEN", 1, 89),
    FADT_FIELD(u"PM2_CNT_LEN", 1, 90),
    FADT_FIELD(u"PM_TMR_LEN", 1, 91),
    FADT_FIELD(u"GPE0_BLK_LEN", 1, 92),
    FADT_FIELD(u"GPE1_BLK_LEN", 1, 93),
    FADT_FIELD(u"GPE1_BASE", 1, 94),
    FADT_FIELD(u"CST_CNT", 1, 95),
    FADT_FIELD(u"P_LVL2_LAT", 2, 96),
    FADT_FIELD(u"P_LVL3_LAT", 2, 98),
    FADT_FIELD(u"FLUSH_SIZE", 2, 100),
    FADT_FIELD(u"FLUSH_STRIDE", 2, 102),
    FADT_FIELD(u"DUTY_OFFSET", 1, 104),
    FADT_FIELD(u"DUTY_WIDTH", 1, 105),
    FADT_FIELD(u"DAY_ALRM", 1, 106),
    FADT_FIELD(u"MON_ALRM", 1, 107),
    FADT_FIELD(u"CENTURY", 1, 108),
    FADT_FIELD(u"IAPC_BOOT_ARCH", 2, 109),
    FADT_FIELD(u"Reserved", 1, 111),
    {u"Flags", 4, 112, u"0x%x", nullptr, nullptr, ValidateFlags, nullptr},
    FADT_GAS(u"RESET_REG", 116),
    FADT_FIELD(u"RESET_VALUE", 1, 128),
    FADT_FIELD(u"OLM_BOOT_ARCH", 2, 129),
    {u"FADT Minor Version", 1, 131, u"0x%x", nullptr, &mFadtMinorVersion, nullptr, nullptr},
    {u"X_FIRMWARE_CTRL", 8, 132, u"0x%lx", nullptr, nullptr, ValidateXFirmwareCtrl, nullptr},
    {u"X_DSDT", 8, 140, u"0x%lx", nullptr, &mFadtXDsdt, nullptr, nullptr},
    FADT_GAS(u"X_PM1a_EVT_BLK", 148),
    FADT_GAS(u"X_PM1b_EVT_BLK", 160),
    FADT_GAS(u"X_PM1a_CNT_BLK", 172),
    FADT_GAS(u"X_PM1b_CNT_BLK", 184),
    FADT_GAS(u"X_PM2_CNT_BLK", 196),
    FADT_GAS(u"X_PM_TMR_BLK", 208),
    FADT_GAS(u"X_GPE0_BLK", 220),
    FADT_GAS(u"X_GPE1_BLK", 232),
    FADT_GAS(u"SLEEP_CONTROL_REG", 244),
    FADT_GAS(u"SLEEP_STATUS_REG", 256),
    {u"Hypervisor VendorIdentity", 8, 268, u"%lx", nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

VOID AcpiParseFadt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8 AcpiTableRevision) {
  // Drops what an earlier FADT left, so the reads below cannot pick up addresses inside another
  // table.
  mFadtDsdt = mFadtMinorVersion = mFadtXDsdt = nullptr;
  AcpiParse(Trace, 0, "FADT", Ptr, AcpiTableLength, kFadt);
  if (Trace) {
    PrintToConOut(u"\nSummary:\n");
    AcpiPrintFieldName(2, u"FADT Version");
    // The major number is the revision passed in and the minor one is byte 131: revision 6 with a
    // minor byte of 3 prints 6.3.
    PrintToConOut(u"%d.%d\n", UINT32(AcpiTableRevision), UINT32(AcpiRecorded8(mFadtMinorVersion)));
    // The length test comes before the comparison so that the eight bytes are known to lie in the
    // table.
    if (mAcpiXsdtOemTableId != nullptr && AcpiTableLength >= kOemTableIdOffset + 8 &&
        CompareMem(Ptr + kOemTableIdOffset, mAcpiXsdtOemTableId, 8) != 0) {
      AcpiCountError();
      PrintToConOut(u"ERROR: OEM Table Id does not match with RSDT/XSDT.\n");
    }
  }
  const UINT64 XDsdt = AcpiRecorded64(mFadtXDsdt);
  const UINT32 Dsdt = AcpiRecorded32(mFadtDsdt);
  // X_DSDT wins when both addresses are set, and the 32-bit DSDT is used only if it is zero. With
  // both zero, the error is counted only under trace.
  if (XDsdt != 0) {
    AcpiProcessTable(reinterpret_cast<UINT8 *>(UINTN(XDsdt)));
  } else if (Dsdt != 0) {
    AcpiProcessTable(reinterpret_cast<UINT8 *>(UINTN(Dsdt)));
  } else if (Trace) {
    AcpiCountError();
    PrintToConOut(u"ERROR: Both X_DSDT and DSDT are NULL.\n");
  }
}

VOID AcpiParseDsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32, IN UINT8) {
  if (Trace) {
    AcpiParseHeader(Ptr);
  }
}

VOID AcpiParseSsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32, IN UINT8) {
  if (Trace) {
    AcpiParseHeader(Ptr);
  }
}
