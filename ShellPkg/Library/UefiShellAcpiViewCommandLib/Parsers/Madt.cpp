// The MADT: the GIC interrupt controller structures; one GICD at most.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Prints the MADT and then the interrupt controller structures packed behind its fixed fields. A
// silent parse records the type and length of each structure; the length is checked first, and the
// type then picks the field table to print with. Both values pass through file-level pointers that
// are cleared for each structure. A bad length ends the walk, whereas an unknown type or a surplus
// GICD is counted as an error and the walk goes on.
constinit VOID *mControllerType = nullptr;
constinit VOID *mControllerLength = nullptr;

constexpr UINT8 kGicc = 11;
constexpr UINT8 kGicd = 12;
constexpr UINT8 kGicMsiFrame = 13;
constexpr UINT8 kGicr = 14;
constexpr UINT8 kGicIts = 15;

VOID ValidateSystemVectorBase(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead32(Ptr) != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: System Vector Base must be zero.");
  }
}

#define MADT_FIELD(Name, Length, Offset) \
  { Name, Length, Offset, (Length) == 8 ? u"0x%lx" : u"0x%x", nullptr, nullptr, nullptr, nullptr }
// The four bytes that open each structure layout here, which is why a Length below 4 is rejected.
#define MADT_COMMON \
  MADT_FIELD(u"Type", 1, 0), {u"Length", 1, 1, u"%d", nullptr, nullptr, nullptr, nullptr}, MADT_FIELD(u"Reserved", 2, 2)
#define MADT_RESERVED3(Offset) \
  { u"Reserved", 3, Offset, u"%x %x %x", AcpiPrintBytes3, nullptr, nullptr, nullptr }

constexpr ACPI_FIELD_DESCRIPTOR kMadt[] = {
    ACPI_HEADER_ROWS,
    MADT_FIELD(u"Local Interrupt Controller Address", 4, 36),
    MADT_FIELD(u"Flags", 4, 40),
};

// Gives no formats, as it is parsed with trace off. The type and length rows record the two bytes
// the walk depends on.
constexpr ACPI_FIELD_DESCRIPTOR kHead[] = {
    {nullptr, 1, 0, nullptr, nullptr, &mControllerType, nullptr, nullptr},
    {u"Length", 1, 1, nullptr, nullptr, &mControllerLength, nullptr, nullptr},
    {u"Reserved", 2, 2, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr ACPI_FIELD_DESCRIPTOR kGiccFields[] = {
    MADT_COMMON,
    MADT_FIELD(u"CPU Interface Number", 4, 4),
    MADT_FIELD(u"ACPI Processor UID", 4, 8),
    MADT_FIELD(u"Flags", 4, 12),
    MADT_FIELD(u"Parking Protocol Version", 4, 16),
    MADT_FIELD(u"Performance Interrupt GSIV", 4, 20),
    MADT_FIELD(u"Parked Address", 8, 24),
    MADT_FIELD(u"Physical Base Address", 8, 32),
    MADT_FIELD(u"GICV", 8, 40),
    MADT_FIELD(u"GICH", 8, 48),
    MADT_FIELD(u"VGIC Maintenance interrupt", 4, 56),
    MADT_FIELD(u"GICR Base Address", 8, 60),
    MADT_FIELD(u"MPIDR", 8, 68),
    MADT_FIELD(u"Processor Power Efficiency Class", 1, 76),
    MADT_RESERVED3(77),
};

constexpr ACPI_FIELD_DESCRIPTOR kGicdFields[] = {
    MADT_COMMON,
    MADT_FIELD(u"GIC ID", 4, 4),
    MADT_FIELD(u"Physical Base Address", 8, 8),
    {u"System Vector Base", 4, 16, u"0x%x", nullptr, nullptr, ValidateSystemVectorBase, nullptr},
    {u"GIC Version", 1, 20, u"%d", nullptr, nullptr, nullptr, nullptr},
    MADT_RESERVED3(21),
};

constexpr ACPI_FIELD_DESCRIPTOR kMsiFrameFields[] = {
    MADT_COMMON,
    MADT_FIELD(u"MSI Frame ID", 4, 4),
    MADT_FIELD(u"Physical Base Address", 8, 8),
    MADT_FIELD(u"Flags", 4, 16),
    {u"SPI Count", 2, 20, u"%d", nullptr, nullptr, nullptr, nullptr},
    MADT_FIELD(u"SPI Base", 2, 22),
};

constexpr ACPI_FIELD_DESCRIPTOR kGicrFields[] = {
    MADT_COMMON,
    MADT_FIELD(u"Discovery Range Base Address", 8, 4),
    MADT_FIELD(u"Discovery Range Length", 4, 12),
};

constexpr ACPI_FIELD_DESCRIPTOR kItsFields[] = {
    MADT_COMMON,
    MADT_FIELD(u"GIC ITS ID", 4, 4),
    MADT_FIELD(u"Physical Base Address", 8, 8),
    MADT_FIELD(u"Reserved", 4, 16),
};

}  // namespace

VOID AcpiParseMadt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  // The parse's return value is where the first structure starts: the fixed fields end at 40 + 4 =
  // 44.
  UINT32 Offset = AcpiParse(TRUE, 0, "MADT", Ptr, AcpiTableLength, kMadt);
  UINT32 GicdCount = 0;
  while (Offset < AcpiTableLength) {
    mControllerType = mControllerLength = nullptr;
    // Two bytes are enough for type and length, and nothing beyond them should be relied on until
    // the length has been checked.
    AcpiParseFields(FALSE, 0, nullptr, Ptr + Offset, AcpiBounded(2, Offset, AcpiTableLength), kHead, 3);
    const UINT8 Type = AcpiRecorded8(mControllerType);
    const UINT8 Length = AcpiRecorded8(mControllerLength);
    // Once this passes, the structure lies wholly inside the table, so the parses below can take
    // Length as it is. At offset 60 of a 100-byte table, a length of 80 would reach 140 and is
    // refused. The minimum of 4 also means that the walk moves forward on every round.
    if (UINT64(Offset) + Length > AcpiTableLength || Length < 4) {
      AcpiCountError();
      PrintToConOut(u"ERROR: Invalid Interrupt Controller Length, Type = %d, Length = %d\n", UINT32(Type),
                    UINT32(Length));
      return;
    }
    UINT8 *Structure = Ptr + Offset;
    switch (Type) {
      case kGicc:
        AcpiParse(TRUE, 2, "GICC", Structure, Length, kGiccFields);
        break;
      case kGicd:
        // Counts an error for each GICD after the first, so three of them give two errors. The
        // surplus ones are still printed.
        if (++GicdCount > 1) {
          AcpiCountError();
          PrintToConOut(u"ERROR: Only one GICD must be present, GICDCount = %d\n", GicdCount);
        }
        AcpiParse(TRUE, 2, "GICD", Structure, Length, kGicdFields);
        break;
      case kGicMsiFrame:
        AcpiParse(TRUE, 2, "GIC MSI Frame", Structure, Length, kMsiFrameFields);
        break;
      case kGicr:
        AcpiParse(TRUE, 2, "GICR", Structure, Length, kGicrFields);
        break;
      case kGicIts:
        AcpiParse(TRUE, 2, "GIC ITS", Structure, Length, kItsFields);
        break;
      // The length has already been checked, so a structure of unknown type can be stepped over
      // without knowing its layout.
      default:
        AcpiCountError();
        PrintToConOut(u"ERROR: Unknown Interrupt Controller Structure, Type = %d, Length = %d\n", UINT32(Type),
                      UINT32(Length));
        break;
    }
    // Cannot pass the end of the table or wrap, because the sum was tested above.
    Offset += Length;
  }
}
