// The root pointer and the XSDT: the walk from the configuration table to every table.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Starts the walk at the RSDP, goes on to the XSDT and hands each non-null entry to
// AcpiProcessTable. AcpiParseXsdt also records the OEM Table ID that the FADT summary compares
// against, so this has to happen before the entries are processed. Trace governs what is printed
// here, not whether the tables are followed.
constinit VOID *mXsdtAddress = nullptr;
constinit VOID *mXsdtLength = nullptr;

// The RSDT address is checked but not recorded, so the walk goes through the XSDT even when this
// one is set.
VOID ValidateRsdtAddress(IN UINT8 *Ptr, IN VOID *) {
  const UINT32 Value = UnalignedRead32(Ptr);
  if (Value != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Rsdt Address = 0x%p. This must be NULL on OLM Platforms.",
                  reinterpret_cast<VOID *>(UINTN(Value)));
  }
}

VOID ValidateXsdtAddress(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead64(Ptr) == 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Xsdt Address = 0x%p. This must not be NULL on OLM Platforms.", nullptr);
  }
}

constexpr ACPI_FIELD_DESCRIPTOR kRsdp[] = {
    {u"Signature", 8, 0, nullptr, AcpiPrintChars8, nullptr, nullptr, nullptr},
    {u"Checksum", 1, 8, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Oem ID", 6, 9, nullptr, AcpiPrintChars6, nullptr, nullptr, nullptr},
    {u"Revision", 1, 15, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"RSDT Address", 4, 16, u"0x%x", nullptr, nullptr, ValidateRsdtAddress, nullptr},
    {u"Length", 4, 20, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"XSDT Address", 8, 24, u"0x%lx", nullptr, &mXsdtAddress, ValidateXsdtAddress, nullptr},
    {u"Extended Checksum", 1, 32, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 3, 33, u"%x %x %x", AcpiPrintBytes3, nullptr, nullptr, nullptr},
};

// Spells out the header rows so that the length and OEM Table ID can be recorded; the entries
// begin where it ends, at byte 36.
constexpr ACPI_FIELD_DESCRIPTOR kXsdt[] = {
    {u"Signature", 4, 0, nullptr, AcpiPrintChars4, nullptr, nullptr, nullptr},
    {u"Length", 4, 4, u"%d", nullptr, &mXsdtLength, nullptr, nullptr},
    {u"Revision", 1, 8, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Checksum", 1, 9, u"0x%X", nullptr, nullptr, nullptr, nullptr},
    {u"Oem ID", 6, 10, nullptr, AcpiPrintChars6, nullptr, nullptr, nullptr},
    {u"Oem Table ID", 8, 16, nullptr, AcpiPrintChars8, &mAcpiXsdtOemTableId, nullptr, nullptr},
    {u"Oem Revision", 4, 24, u"0x%X", nullptr, nullptr, nullptr, nullptr},
    {u"Creator ID", 4, 28, nullptr, AcpiPrintChars4, nullptr, nullptr, nullptr},
    {u"Creator Revision", 4, 32, u"0x%X", nullptr, nullptr, nullptr, nullptr},
};

constexpr UINT32 kEntrySize = 8;

}  // namespace

VOID AcpiParseRsdp(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (Trace) {
    AcpiHexDump(Ptr, AcpiTableLength);
    AcpiVerifyChecksum(Ptr, AcpiTableLength);
  }
  mXsdtAddress = nullptr;
  AcpiParse(Trace, 0, "RSDP", Ptr, AcpiTableLength, kRsdp);
  const UINT64 Xsdt = AcpiRecorded64(mXsdtAddress);
  // Nothing can be reached without an XSDT, so this error is counted even with trace off.
  if (Xsdt == 0) {
    AcpiCountError();
    PrintToConOut(u"ERROR: XSDT Pointer is not set.\n");
    return;
  }
  AcpiProcessTable(reinterpret_cast<UINT8 *>(UINTN(Xsdt)));
}

VOID AcpiParseXsdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32, IN UINT8) {
  mXsdtLength = nullptr;
  mAcpiXsdtOemTableId = nullptr;
  // The length argument is ignored, so a silent pass over the header fetches the table's own
  // length, which the second parse needs as its limit.
  AcpiParse(FALSE, 0, nullptr, Ptr, kAcpiHeaderSize, kXsdt);
  const UINT32 Length = AcpiRecorded32(mXsdtLength);
  const UINT32 First = AcpiParse(Trace, 0, "XSDT", Ptr, Length, kXsdt);
  if (Trace) {
    // A first pass lists the entries before any of their tables is processed. A Length of 60 gives
    // entries at 36, 44 and 52; leftover bytes too few for an entry are ignored.
    for (UINT32 Offset = First, Index = 0; UINT64(Offset) + kEntrySize <= Length; Offset += kEntrySize, ++Index) {
      // Entries start at 36, which is not a multiple of 8, hence the unaligned read.
      const UINT64 Entry = UnalignedRead64(Ptr + Offset);
      CHAR8 Label[64];
      if (Entry != 0 && AcpiRecordHeader(reinterpret_cast<UINT8 *>(UINTN(Entry)), kAcpiHeaderSize)) {
        // The signature is four characters with no terminator, so they are printed one by one.
        auto *Signature = static_cast<UINT8 *>(mAcpiHdrSignature);
        AsciiFormat(Label, sizeof Label, "Entry[%d] - %c%c%c%c", Index, Signature[0], Signature[1], Signature[2],
                    Signature[3]);
      } else {
        AsciiFormat(Label, sizeof Label, "Entry[%d]", Index);
      }
      CHAR16 Name[64];
      UnicodeFormat(Name, sizeof Name, u"%a", Label);
      AcpiPrintFieldName(2, Name);
      PrintToConOut(u"0x%lx\n", Entry);
      if (Entry == 0) {
        AcpiCountError();
        PrintToConOut(u"ERROR: Invalid table entry at 0x%lx, table address is 0x%lx\n", UINT64(UINTN(Ptr + Offset)),
                      Entry);
      }
    }
  }
  for (UINT32 Offset = First; UINT64(Offset) + kEntrySize <= Length; Offset += kEntrySize) {
    const UINT64 Entry = UnalignedRead64(Ptr + Offset);
    // Null entries were reported in the listing, if trace was on, and are skipped here.
    if (Entry != 0) {
      AcpiProcessTable(reinterpret_cast<UINT8 *>(UINTN(Entry)));
    }
  }
}
