// The SLIT: the locality distance matrix, shown while it is small and checked whole.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Filled in by AcpiParse through the count row of kSlit and read back through AcpiRecorded64.
constinit VOID *mLocalityCount = nullptr;

constexpr ACPI_FIELD_DESCRIPTOR kSlit[] = {
    ACPI_HEADER_ROWS,
    {u"Number of System Localities", 8, 36, u"0x%lx", nullptr, &mLocalityCount, nullptr, nullptr},
};

// Limits the printed grid only; the diagonal and symmetry checks run at larger sizes too.
constexpr UINT64 kShownBelow = 16;
constexpr UINT8 kNormalized = 10;

}  // namespace

VOID AcpiParseSlit(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  // Cleared first, so a pointer kept from an earlier table is not taken for this one's count.
  mLocalityCount = nullptr;
  const UINT32 Offset = AcpiParse(TRUE, 0, "SLIT", Ptr, AcpiTableLength, kSlit);
  // The count is a 64-bit field taken from the table, so it may hold anything until the next test
  // has bounded it.
  const UINT64 Count = AcpiRecorded64(mLocalityCount);
  // N x N bytes must lie in the table; N above 2^16 cannot, and would overflow the product.
  if (Count > 0xFFFF || !AcpiFits("The locality matrix", Offset, Count * Count, AcpiTableLength)) {
    if (Count > 0xFFFF) {
      AcpiCountError();
      PrintToConOut(u"\nERROR: The locality matrix of 0x%lx localities does not fit the table.\n", Count);
    }
    return;
  }
  // The matrix is stored row by row, one byte per distance. With 4 localities, row 1 column 2 is
  // byte 1 * 4 + 2 = 6.
  const UINT8 *Matrix = Ptr + Offset;
  if (Count < kShownBelow) {
    CHAR16 Label[64];
    UnicodeFormat(Label, sizeof Label, u"Entry[0x%lx][0x%lx]", Count, Count);
    AcpiPrintFieldName(0, Label);
    PrintToConOut(u"\n       ");
    for (UINT64 Column = 0; Column < Count; ++Column) {
      PrintToConOut(u" (%3d) ", UINT32(Column));
    }
    PrintToConOut(u"\n");
    for (UINT64 Row = 0; Row < Count; ++Row) {
      PrintToConOut(u" (%3d) ", UINT32(Row));
      for (UINT64 Column = 0; Column < Count; ++Column) {
        PrintToConOut(u"  %3d  ", UINT32(Matrix[Row * Count + Column]));
      }
      PrintToConOut(u"\n");
    }
  }
  // Both halves of the matrix are visited, so one unequal pair is reported twice, once from each
  // side. On the diagonal Here and There are the same byte, so only the check against 10 can fail
  // there.
  for (UINT64 Row = 0; Row < Count; ++Row) {
    for (UINT64 Column = 0; Column < Count; ++Column) {
      const UINT8 Here = Matrix[Row * Count + Column];
      const UINT8 There = Matrix[Column * Count + Row];
      if (Row == Column && Here != kNormalized) {
        AcpiCountError();
        PrintToConOut(u"ERROR: Diagonal Element[0x%lx][0x%lx] (%3d). Normalized Value is not 10\n", Row, Row,
                      UINT32(Here));
      }
      if (Here != There) {
        AcpiCountError();
        PrintToConOut(
            u"ERROR: Relative distances for Element[0x%lx][0x%lx] (%3d) and \n"
            u"Element[0x%lx][0x%lx] (%3d) do not match.\n",
            Row, Column, UINT32(Here), Column, Row, UINT32(There));
      }
    }
  }
}
