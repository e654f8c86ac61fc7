// The DBG2: its debug devices, each with its address registers, name space string and OEM data, every one of
// them read only where it lies inside its device.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Prints the DBG2 header and then walks its debug devices one after another. Each device is parsed
// twice: silently to learn its length, then by ShowDevice with the bound that follows from it. The
// field table records pointers to the fields in the variables below, and ShowDevice reads offsets
// and lengths through them, so ResetDevice has to run before each device. Offsets inside a device
// count from the start of that device.
constinit VOID *mDeviceLength = nullptr;
constinit VOID *mRegisterCount = nullptr;
constinit VOID *mNameLength = nullptr;
constinit VOID *mNameOffset = nullptr;
constinit VOID *mOemLength = nullptr;
constinit VOID *mOemOffset = nullptr;
constinit VOID *mRegisterOffset = nullptr;
constinit VOID *mSizeOffset = nullptr;

constexpr UINT32 kGasSize = 12;

// Even an empty name needs two bytes, the period and its terminator. The error is only counted and
// printed; the device is still shown.
VOID ValidateNameSpaceLength(IN UINT8 *Ptr, IN VOID *) {
  const UINT16 Length = UnalignedRead16(Ptr);
  if (Length < 2) {
    AcpiCountError();
    PrintToConOut(
        u"\nERROR: NamespaceString Length = %d. If no Namespace device exists,\n"
        u"    then NamespaceString[] must contain a period '.'",
        UINT32(Length));
  }
}

constexpr ACPI_FIELD_DESCRIPTOR kDbg2[] = {
    ACPI_HEADER_ROWS,
    {u"OffsetDbgDeviceInfo", 4, 36, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"NumberDbgDeviceInfo", 4, 40, u"%d", nullptr, nullptr, nullptr, nullptr},
};

// The length lies at offset 1, so the 16-bit fields may be unaligned and are read through the
// AcpiRecorded helpers. The fixed part ends at byte 22.
constexpr ACPI_FIELD_DESCRIPTOR kDevice[] = {
    {u"Revision", 1, 0, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Length", 2, 1, u"%d", nullptr, &mDeviceLength, nullptr, nullptr},
    {u"Generic Address Registers Count", 1, 3, u"0x%x", nullptr, &mRegisterCount, nullptr, nullptr},
    {u"NameSpace String Length", 2, 4, u"%d", nullptr, &mNameLength, ValidateNameSpaceLength, nullptr},
    {u"NameSpace String Offset", 2, 6, u"0x%x", nullptr, &mNameOffset, nullptr, nullptr},
    {u"OEM Data Length", 2, 8, u"%d", nullptr, &mOemLength, nullptr, nullptr},
    {u"OEM Data Offset", 2, 10, u"0x%x", nullptr, &mOemOffset, nullptr, nullptr},
    {u"Port Type", 2, 12, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Port SubType", 2, 14, u"0x%x", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 2, 16, u"%x", nullptr, nullptr, nullptr, nullptr},
    {u"Base Address Register Offset", 2, 18, u"0x%x", nullptr, &mRegisterOffset, nullptr, nullptr},
    {u"Address Size Offset", 2, 20, u"0x%x", nullptr, &mSizeOffset, nullptr, nullptr},
};

// A device too short for a field leaves that field unrecorded. Without the reset its pointer would
// still lead into the device before.
VOID ResetDevice() {
  mDeviceLength = mRegisterCount = mNameLength = mNameOffset = nullptr;
  mOemLength = mOemOffset = mRegisterOffset = mSizeOffset = nullptr;
}

VOID ShowDevice(IN UINT8 *Device, IN UINT32 Bound) {
  AcpiParse(TRUE, 2, "Debug Device Info", Device, Bound, kDevice);
  const UINT32 Registers = AcpiRecorded8(mRegisterCount);
  const UINT32 RegisterOffset = AcpiRecorded16(mRegisterOffset);
  const UINT32 SizeOffset = AcpiRecorded16(mSizeOffset);
  for (UINT32 Index = 0; Index < Registers; ++Index) {
    // The register and its size must both fit before either is printed. With registers at offset
    // 22 and sizes at 46, the second pair is read at 34 and 50. A misfit ends only this loop; the
    // name and the OEM data are still tried.
    if (!AcpiFits("BaseAddressRegister", RegisterOffset + UINT64(kGasSize) * Index, kGasSize, Bound) ||
        !AcpiFits("Address Size", SizeOffset + 4ull * Index, 4, Bound)) {
      break;
    }
    AcpiPrintFieldName(4, u"BaseAddressRegister");
    AcpiParseGas(Device + RegisterOffset + kGasSize * Index, 4);
    AcpiPrintFieldName(4, u"Address Size");
    PrintToConOut(u"0x%x\n", UnalignedRead32(Device + SizeOffset + 4 * Index));
  }
  const UINT32 NameOffset = AcpiRecorded16(mNameOffset);
  const UINT32 NameLength = AcpiRecorded16(mNameLength);
  AcpiPrintFieldName(4, u"NameSpace String");
  if (AcpiFits("NameSpace String", NameOffset, NameLength, Bound)) {
    // The name is printed by its recorded length, so the loop does not depend on a terminator.
    for (UINT32 Index = 0; Index < NameLength; ++Index) {
      PrintToConOut(u"%c", UINT32(Device[NameOffset + Index]));
    }
  }
  PrintToConOut(u"\n");
  const UINT32 OemOffset = AcpiRecorded16(mOemOffset);
  const UINT32 OemLength = AcpiRecorded16(mOemLength);
  AcpiPrintFieldName(4, u"OEM Data");
  if (AcpiFits("OEM Data", OemOffset, OemLength, Bound)) {
    for (UINT32 Index = 0; Index < OemLength; ++Index) {
      PrintToConOut(u"%x ", UINT32(Device[OemOffset + Index]));
      // Starts a new line after every eighth byte and indents it by 39 columns, a blank field of
      // 36 and three spaces.
      if ((Index + 1) % 8 == 0) {
        PrintToConOut(u"\n%-*s   ", 36, u"");
      }
    }
  }
}

}  // namespace

VOID AcpiParseDbg2(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  if (!Trace) {
    return;
  }
  UINT32 Offset = AcpiParse(TRUE, 0, "DBG2", Ptr, AcpiTableLength, kDbg2);
  // The walk starts where the fixed fields end, byte 44 in a whole table, and is steered by the
  // device lengths. The offset and count fields are only printed.
  while (Offset < AcpiTableLength) {
    ResetDevice();
    AcpiParse(FALSE, 0, nullptr, Ptr + Offset, AcpiTableLength - Offset, kDevice);
    const UINT32 Length = AcpiRecorded16(mDeviceLength);
    // A length of 0 would leave Offset where it is and the loop would never end. The value is also
    // 0 when the table ends before the length field.
    if (Length == 0) {
      AcpiCountError();
      PrintToConOut(u"\nERROR: DBG2: a debug device of length 0 at offset 0x%x ends the table.\n", Offset);
      return;
    }
    // A device that claims 100 bytes at offset 44 of a 120-byte table is shown with a bound of 76.
    // Offset then becomes 144 and the loop ends.
    ShowDevice(Ptr + Offset, AcpiBounded(Length, Offset, AcpiTableLength));
    Offset += Length;
  }
}
