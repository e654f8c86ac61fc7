// The IORT: its nodes by type, each with its arrays (ITS identifiers, SMMU interrupts, ID mappings) read only
// where they lie inside the node.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Prints the IORT node by node. AcpiParseIort reads each node's head silently to learn its type
// and length, then ParseNode parses the node again with the fields of that type and prints its
// arrays. Counts and array references pass between these steps through file-level pointers, so
// ResetNode has to run before a node's head is parsed and the arrays can be read only after the
// node's own fields. ParseArray is the common path for ITS identifiers, SMMU interrupts and ID
// mappings, with offsets that count from the start of the node.
constinit VOID *mNodeCount = nullptr;
constinit VOID *mNodeArrayOffset = nullptr;
constinit VOID *mNodeType = nullptr;
constinit VOID *mNodeLength = nullptr;
constinit VOID *mIdMappingCount = nullptr;
constinit VOID *mIdArrayReference = nullptr;
constinit VOID *mItsCount = nullptr;
constinit VOID *mContextInterruptCount = nullptr;
constinit VOID *mContextInterruptReference = nullptr;
constinit VOID *mPmuInterruptCount = nullptr;
constinit VOID *mPmuInterruptReference = nullptr;

constexpr UINT32 kNodeHeadSize = 16;
// The step between mappings, which has to agree with the five 4-byte rows of kIdMapping.
constexpr UINT32 kIdMappingSize = 20;
// Covers the two 4-byte rows of kSmmuInterrupt; context and PMU interrupts share this layout.
constexpr UINT32 kInterruptSize = 8;

VOID ValidateIdMappingCount(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead32(Ptr) != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: IORT ID Mapping count must be zero.");
  }
}

VOID ValidateIdArrayReference(IN UINT8 *Ptr, IN VOID *) {
  if (UnalignedRead32(Ptr) != 0) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: IORT ID Mapping offset must be zero.");
  }
}

#define IORT_FIELD(Name, Length, Offset) \
  { Name, Length, Offset, (Length) == 8 ? u"0x%lx" : u"0x%x", nullptr, nullptr, nullptr, nullptr }
#define IORT_DECIMAL(Name, Length, Offset, Record) \
  { Name, Length, Offset, u"%d", nullptr, Record, nullptr, nullptr }
// The rows that the node layouts below begin with. The two checks are parameters because the ITS
// node demands a zero mapping count and reference, while the other node types may carry mappings
// and pass null.
#define IORT_NODE_HEAD(CountCheck, ReferenceCheck)                                                 \
  IORT_DECIMAL(u"Type", 1, 0, &mNodeType), IORT_DECIMAL(u"Length", 2, 1, &mNodeLength),            \
      IORT_DECIMAL(u"Revision", 1, 3, nullptr), IORT_FIELD(u"Reserved", 4, 4),                     \
      {u"Number of ID mappings", 4, 8, u"%d", nullptr, &mIdMappingCount, CountCheck, nullptr}, {   \
    u"Reference to ID Array", 4, 12, u"0x%x", nullptr, &mIdArrayReference, ReferenceCheck, nullptr \
  }

constexpr ACPI_FIELD_DESCRIPTOR kIort[] = {
    ACPI_HEADER_ROWS,
    IORT_DECIMAL(u"Number of IORT Nodes", 4, 36, &mNodeCount),
    {u"Offset to Array of IORT Nodes", 4, 40, u"0x%x", nullptr, &mNodeArrayOffset, nullptr, nullptr},
    IORT_FIELD(u"Reserved", 4, 44),
};

// Used while the type is still unknown, so it cannot apply the checks that belong to the ITS node.
constexpr ACPI_FIELD_DESCRIPTOR kNodeHead[] = {IORT_NODE_HEAD(nullptr, nullptr)};

constexpr ACPI_FIELD_DESCRIPTOR kItsNode[] = {
    IORT_NODE_HEAD(ValidateIdMappingCount, ValidateIdArrayReference),
    IORT_DECIMAL(u"Number of ITSs", 4, 16, &mItsCount),
};
constexpr ACPI_FIELD_DESCRIPTOR kItsIdentifier[] = {IORT_DECIMAL(u"GIC ITS Identifier", 4, 0, nullptr)};

constexpr ACPI_FIELD_DESCRIPTOR kNamedComponent[] = {
    IORT_NODE_HEAD(nullptr, nullptr),
    IORT_DECIMAL(u"Node Flags", 4, 16, nullptr),
    IORT_FIELD(u"Memory access properties", 8, 20),
    IORT_DECIMAL(u"Device memory address size limit", 1, 28, nullptr),
};

constexpr ACPI_FIELD_DESCRIPTOR kRootComplex[] = {
    IORT_NODE_HEAD(nullptr, nullptr),
    IORT_FIELD(u"Memory access properties", 8, 16),
    IORT_FIELD(u"ATS Attribute", 4, 24),
    IORT_FIELD(u"PCI Segment number", 4, 28),
};

// The global interrupt reference is printed but not recorded, so no array is read through it; the
// fields from offset 60 to 75 are printed in place. The context and PMU rows record both count and
// reference, since ParseNode needs the pair to walk each array.
constexpr ACPI_FIELD_DESCRIPTOR kSmmuV1V2[] = {
    IORT_NODE_HEAD(nullptr, nullptr),
    IORT_FIELD(u"Base Address", 8, 16),
    IORT_FIELD(u"Span", 8, 24),
    IORT_DECIMAL(u"Model", 4, 32, nullptr),
    IORT_FIELD(u"Flags", 4, 36),
    IORT_FIELD(u"Reference to Global Interrupt Array", 4, 40),
    IORT_DECIMAL(u"Number of context interrupts", 4, 44, &mContextInterruptCount),
    {u"Reference to Context Interrupt Array", 4, 48, u"0x%x", nullptr, &mContextInterruptReference, nullptr, nullptr},
    IORT_DECIMAL(u"Number of PMU Interrupts", 4, 52, &mPmuInterruptCount),
    {u"Reference to PMU Interrupt Array", 4, 56, u"0x%x", nullptr, &mPmuInterruptReference, nullptr, nullptr},
    IORT_FIELD(u"SMMU_NSgIrpt", 4, 60),
    IORT_FIELD(u"SMMU_NSgIrpt interrupt flags", 4, 64),
    IORT_FIELD(u"SMMU_NSgCfgIrpt", 4, 68),
    IORT_FIELD(u"SMMU_NSgCfgIrpt interrupt flags", 4, 72),
};
constexpr ACPI_FIELD_DESCRIPTOR kSmmuInterrupt[] = {IORT_FIELD(u"Interrupt GSIV", 4, 0), IORT_FIELD(u"Flags", 4, 4)};

constexpr ACPI_FIELD_DESCRIPTOR kSmmuV3[] = {
    IORT_NODE_HEAD(nullptr, nullptr), IORT_FIELD(u"Base Address", 8, 16),  IORT_FIELD(u"Flags", 4, 24),
    IORT_FIELD(u"Reserved", 4, 28),   IORT_FIELD(u"VATOS Address", 8, 32), IORT_DECIMAL(u"Model", 4, 40, nullptr),
    IORT_FIELD(u"Event", 4, 44),      IORT_FIELD(u"PRI", 4, 48),           IORT_FIELD(u"GERR", 4, 52),
    IORT_FIELD(u"Sync", 4, 56),
};

constexpr ACPI_FIELD_DESCRIPTOR kPmcg[] = {
    IORT_NODE_HEAD(nullptr, nullptr),
    IORT_FIELD(u"Base Address", 8, 16),
    IORT_FIELD(u"Overflow interrupt GSIV", 4, 24),
    IORT_FIELD(u"Node reference", 4, 28),
};

constexpr ACPI_FIELD_DESCRIPTOR kIdMapping[] = {
    IORT_FIELD(u"Input base", 4, 0),        IORT_FIELD(u"Number of IDs", 4, 4), IORT_FIELD(u"Output base", 4, 8),
    IORT_FIELD(u"Output reference", 4, 12), IORT_FIELD(u"Flags", 4, 16),
};

// Node types record different fields, so an SMMU's interrupt counts would otherwise outlive it.
// After the reset, a pointer is either null or set by the current node.
VOID ResetNode() {
  mNodeType = mNodeLength = mIdMappingCount = mIdArrayReference = mItsCount = nullptr;
  mContextInterruptCount = mContextInterruptReference = mPmuInterruptCount = mPmuInterruptReference = nullptr;
}

// Count entries of Size bytes from Offset in the node, each parsed under Format with its index.
template <UINTN N>
VOID ParseArray(IN UINT8 *Node, IN UINT32 Bound, IN UINT32 Offset, IN UINT32 Count, IN UINT32 Size,
                IN CONST CHAR8 *Format, IN UINTN NameBytes, const ACPI_FIELD_DESCRIPTOR (&Fields)[N]) {
  for (UINT32 Index = 0; Index < Count; ++Index) {
    // Computed in 64 bits because offset and count come from the table. In 32 bits, an offset of
    // 0xFFFFFFF0 with 20-byte entries would wrap to 4 at index 1 and appear to lie inside the
    // node.
    const UINT64 At = Offset + UINT64(Size) * Index;
    // The first entry that is refused ends the array, since later ones lie further out still. This
    // also cuts short a loop with a huge count.
    if (!AcpiFits(Format, At, Size, Bound)) {
      return;
    }
    CHAR8 Name[80];
    // NameBytes can shorten the label but cannot take it past the buffer. Format needs exactly one
    // %d, for the index.
    AsciiFormat(Name, NameBytes < sizeof Name ? NameBytes : sizeof Name, Format, Index);
    AcpiParse(TRUE, 4, Name, Node + At, Size, Fields);
  }
}

// Relies on the node's own parse having recorded the count and reference, so it comes after
// AcpiParse in the cases that use it.
VOID ParseIdMappings(IN UINT8 *Node, IN UINT32 Bound) {
  ParseArray(Node, Bound, AcpiRecorded32(mIdArrayReference), AcpiRecorded32(mIdMappingCount), kIdMappingSize,
             "ID Mapping [%d]", 40, kIdMapping);
}

VOID ParseNode(IN UINT8 *Node, IN UINT32 Bound, IN UINT8 Type) {
  switch (Type) {
    case 0: {
      const UINT32 Parsed = AcpiParse(TRUE, 2, "ITS Node", Node, Bound, kItsNode);
      // The ITS node has no reference to its identifiers; they follow the fixed fields directly,
      // so the parsed size serves as the array offset. With 20 bytes parsed, identifier 2 is at 20
      // + 4 * 2 = 28.
      ParseArray(Node, Bound, Parsed, AcpiRecorded32(mItsCount), 4, "GIC ITS Identifier Array [%d]", 80,
                 kItsIdentifier);
      return;
    }
    case 1: {
      const UINT32 Parsed = AcpiParse(TRUE, 2, "Named Component Node", Node, Bound, kNamedComponent);
      // Widened before multiplying, as a count of 0x10000000 already needs more than 32 bits.
      const UINT64 Mappings = UINT64(kIdMappingSize) * AcpiRecorded32(mIdMappingCount);
      // The name has no length field, so its limit is what the node has left once the fixed fields
      // and the mappings are taken off: a Bound of 80 with 29 bytes parsed and one mapping leaves
      // 31. If the mappings claim the rest or more, Room is 0 and no name is printed.
      const UINT64 Room = Bound > Parsed + Mappings ? Bound - Parsed - Mappings : 0;
      AcpiPrintFieldName(2, u"Device Object Name");
      // A zero byte normally ends the name; Room stops the loop when there is none.
      for (UINT64 Index = 0; Index < Room && Node[Parsed + Index] != 0; ++Index) {
        PrintToConOut(u"%c", UINT32(Node[Parsed + Index]));
      }
      PrintToConOut(u"\n");
      ParseIdMappings(Node, Bound);
      return;
    }
    case 2:
      AcpiParse(TRUE, 2, "Root Complex Node", Node, Bound, kRootComplex);
      ParseIdMappings(Node, Bound);
      return;
    case 3:
      AcpiParse(TRUE, 2, "SMMUv1 or SMMUv2 Node", Node, Bound, kSmmuV1V2);
      ParseArray(Node, Bound, AcpiRecorded32(mContextInterruptReference), AcpiRecorded32(mContextInterruptCount),
                 kInterruptSize, "Context Interrupts Array [%d]", 50, kSmmuInterrupt);
      ParseArray(Node, Bound, AcpiRecorded32(mPmuInterruptReference), AcpiRecorded32(mPmuInterruptCount),
                 kInterruptSize, "PMU Interrupts Array [%d]", 50, kSmmuInterrupt);
      ParseIdMappings(Node, Bound);
      return;
    case 4:
      AcpiParse(TRUE, 2, "SMMUV3 Node", Node, Bound, kSmmuV3);
      ParseIdMappings(Node, Bound);
      return;
    case 5:
      AcpiParse(TRUE, 2, "PMCG Node", Node, Bound, kPmcg);
      ParseIdMappings(Node, Bound);
      // Checked after the mappings are printed, so a node with two of them shows both and then
      // counts one error.
      if (AcpiRecorded32(mIdMappingCount) > 1) {
        AcpiCountError();
        PrintToConOut(u"ERROR: ID mapping must not be greater than 1. Id Mapping Count =%d\n",
                      AcpiRecorded32(mIdMappingCount));
      }
      return;
    default:
      AcpiCountError();
      PrintToConOut(u"ERROR: Unsupported IORT Node type = %d\n", UINT32(Type));
      return;
  }
}

}  // namespace

VOID AcpiParseIort(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  mNodeCount = mNodeArrayOffset = nullptr;
  AcpiParse(TRUE, 0, "IORT", Ptr, AcpiTableLength, kIort);
  const UINT32 NodeCount = AcpiRecorded32(mNodeCount);
  // The node count decides only whether to walk at all; the end comes from the table length.
  // Offset is advanced in the body, by the length each node declares.
  for (UINT32 Offset = AcpiRecorded32(mNodeArrayOffset); NodeCount != 0 && Offset < AcpiTableLength;) {
    ResetNode();
    AcpiParse(FALSE, 0, nullptr, Ptr + Offset, AcpiTableLength - Offset, kNodeHead);
    const UINT16 Length = AcpiRecorded16(mNodeLength);
    // Checked before the node is printed, because a zero length would keep the loop on this node
    // forever.
    if (Length == 0) {
      AcpiCountError();
      PrintToConOut(u"ERROR: Parser error. Invalid table data.\n");
      return;
    }
    AcpiPrintFieldName(2, u"* Node Offset *");
    PrintToConOut(u"0x%x\n", Offset);
    ParseNode(Ptr + Offset, AcpiBounded(Length, Offset, AcpiTableLength), AcpiRecorded8(mNodeType));
    Offset += Length;
  }
  static_assert(kNodeHeadSize == 16);
}
