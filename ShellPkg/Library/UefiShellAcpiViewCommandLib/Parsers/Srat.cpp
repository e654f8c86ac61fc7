// The SRAT: its affinity structures by type, each under its own count.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// This pointer and the next carry the type and length bytes from the kHead parse to the loop in
// AcpiParseSrat.
constinit VOID *mStructureType = nullptr;
constinit VOID *mStructureLength = nullptr;

// The field is read with an unaligned access because Ptr leads into raw table bytes, whose
// alignment is not assured.
VOID ValidateReserved(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead32(Ptr) != 1) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Reserved should be 1 for backward compatibility.\n");
  }
}

constexpr ACPI_FIELD_DESCRIPTOR kSrat[] = {
    ACPI_HEADER_ROWS,
    {u"Reserved", 4, 36, u"0x%x", nullptr, nullptr, ValidateReserved, nullptr},
    {u"Reserved", 8, 40, u"0x%lx", nullptr, nullptr, nullptr, nullptr},
};

// Used for a silent first look at each structure, which records where its type and length lie. The
// same two bytes are shown later by the full rows of the chosen kind.
constexpr ACPI_FIELD_DESCRIPTOR kHead[] = {
    {u"Type", 1, 0, nullptr, nullptr, &mStructureType, nullptr, nullptr},
    {u"Length", 1, 1, nullptr, nullptr, &mStructureLength, nullptr, nullptr},
};

// An 8-byte field needs the 64-bit format, the shorter ones the 32-bit one. A field that needs its
// own printer, such as the 3-byte domain part below, has to be written out in full.
#define SRAT_FIELD(Name, Length, Offset) \
  { Name, Length, Offset, (Length) == 8 ? u"0x%lx" : u"0x%x", nullptr, nullptr, nullptr, nullptr }

// The proximity domain is split: its low byte lies at offset 2 and the upper 24 bits at offset 9.
// Domain 0x1234 is thus shown as 0x34 and 0x12 in two separate rows.
constexpr ACPI_FIELD_DESCRIPTOR kApicAffinity[] = {
    SRAT_FIELD(u"Type", 1, 0),
    SRAT_FIELD(u"Length", 1, 1),
    SRAT_FIELD(u"Proximity Domain [7:0]", 1, 2),
    SRAT_FIELD(u"APIC ID", 1, 3),
    SRAT_FIELD(u"Flags", 4, 4),
    SRAT_FIELD(u"Local SAPIC EID", 1, 8),
    {u"Proximity Domain [31:8]", 3, 9, u"0x%x", AcpiPrintUint24, nullptr, nullptr, nullptr},
    SRAT_FIELD(u"Clock Domain", 4, 12),
};

// The 64-bit base and length are shown as separate low and high halves. The rows cover 40 bytes.
constexpr ACPI_FIELD_DESCRIPTOR kMemoryAffinity[] = {
    SRAT_FIELD(u"Type", 1, 0),        SRAT_FIELD(u"Length", 1, 1),           SRAT_FIELD(u"Proximity Domain", 4, 2),
    SRAT_FIELD(u"Reserved", 2, 6),    SRAT_FIELD(u"Base Address Low", 4, 8), SRAT_FIELD(u"Base Address High", 4, 12),
    SRAT_FIELD(u"Length Low", 4, 16), SRAT_FIELD(u"Length High", 4, 20),     SRAT_FIELD(u"Reserved", 4, 24),
    SRAT_FIELD(u"Flags", 4, 28),      SRAT_FIELD(u"Reserved", 8, 32),
};

constexpr ACPI_FIELD_DESCRIPTOR kX2ApicAffinity[] = {
    SRAT_FIELD(u"Type", 1, 0),          SRAT_FIELD(u"Length", 1, 1),
    SRAT_FIELD(u"Reserved", 2, 2),      SRAT_FIELD(u"Proximity Domain", 4, 4),
    SRAT_FIELD(u"X2APIC ID", 4, 8),     SRAT_FIELD(u"Flags", 4, 12),
    SRAT_FIELD(u"Clock Domain", 4, 16), SRAT_FIELD(u"Reserved", 4, 20),
};

// The fields are packed, so the 4-byte values start at 2, 6, 10 and 14, and the structure ends at
// 18.
constexpr ACPI_FIELD_DESCRIPTOR kGiccAffinity[] = {
    SRAT_FIELD(u"Type", 1, 0),
    SRAT_FIELD(u"Length", 1, 1),
    SRAT_FIELD(u"Proximity Domain", 4, 2),
    SRAT_FIELD(u"ACPI Processor UID", 4, 6),
    SRAT_FIELD(u"Flags", 4, 10),
    SRAT_FIELD(u"Clock Domain", 4, 14),
};

constexpr ACPI_FIELD_DESCRIPTOR kItsAffinity[] = {
    SRAT_FIELD(u"Type", 1, 0),     SRAT_FIELD(u"Length", 1, 1), SRAT_FIELD(u"Proximity Domain", 4, 2),
    SRAT_FIELD(u"Reserved", 2, 6), SRAT_FIELD(u"ITS Id", 4, 8),
};

struct AFFINITY_KIND {
  // A format string: AcpiParseSrat fills its %d with the running number of the structure within
  // its type.
  CONST CHAR8 *Name;
  CONST ACPI_FIELD_DESCRIPTOR *Fields;
  // Kept beside the pointer because Fields no longer carries the size of the array it came from.
  UINT32 FieldCount;
};

// The index is the type byte itself, so type 3 picks the GICC entry. The order must follow the
// type numbers, and a new entry belongs at the place of its number.
constexpr AFFINITY_KIND kKinds[] = {
    {"APIC/SAPIC Affinity Structure [%d]", kApicAffinity, AcpiFieldCount(kApicAffinity)},
    {"Memory Affinity Structure [%d]", kMemoryAffinity, AcpiFieldCount(kMemoryAffinity)},
    {"X2APIC Affinity Structure [%d]", kX2ApicAffinity, AcpiFieldCount(kX2ApicAffinity)},
    {"GICC Affinity Structure [%d]", kGiccAffinity, AcpiFieldCount(kGiccAffinity)},
    {"GIC ITS Affinity Structure [%d]", kItsAffinity, AcpiFieldCount(kItsAffinity)},
};
// Derived from the array, so the range test and the size of Counts follow when a kind is added.
constexpr UINT32 kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

}  // namespace

VOID AcpiParseSrat(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  UINT32 Offset = AcpiParse(TRUE, 0, "SRAT", Ptr, AcpiTableLength, kSrat);
  // One counter per type, starting at zero: an APIC, a memory and another APIC structure are
  // titled [0], [0] and [1].
  UINT32 Counts[kKindCount] = {};
  while (Offset < AcpiTableLength) {
    // Cleared on each turn, so the type and length of the previous structure cannot be taken for
    // those of a cut-off one.
    mStructureType = mStructureLength = nullptr;
    AcpiParse(FALSE, 0, nullptr, Ptr + Offset, AcpiTableLength - Offset, kHead);
    const UINT8 Type = AcpiRecorded8(mStructureType);
    const UINT8 Length = AcpiRecorded8(mStructureLength);
    // A zero length would leave Offset unchanged and the loop endless, and nothing tells where the
    // next structure starts, so the walk ends here.
    if (Length == 0) {
      AcpiCountError();
      PrintToConOut(u"\nERROR: SRAT: an affinity structure of length 0 at offset 0x%x ends the table.\n", Offset);
      return;
    }
    if (Type < kKindCount) {
      CHAR8 Name[80];
      AsciiFormat(Name, sizeof Name, kKinds[Type].Name, Counts[Type]++);
      // The declared length is bounded by what is left of the table, so a last structure that
      // claims too much is not parsed past the end.
      AcpiParseFields(TRUE, 2, Name, Ptr + Offset, AcpiBounded(Length, Offset, AcpiTableLength), kKinds[Type].Fields,
                      kKinds[Type].FieldCount);
    } else {
      // An unknown type is an error but not the end: its length is still usable to reach the next
      // structure.
      AcpiCountError();
      PrintToConOut(u"ERROR: Unknown SRAT Affinity type = 0x%x\n", UINT32(Type));
    }
    // The step is the declared length, not the bytes shown, so a structure longer than its known
    // rows still leads to the next one. A step beyond the table ends the loop.
    Offset += Length;
  }
}
