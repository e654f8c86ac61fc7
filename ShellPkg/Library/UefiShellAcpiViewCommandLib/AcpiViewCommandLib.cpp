// The acpiview command library: the parser registry filled at start-up, the string package and the command.
#include <Library/PrintLib.h>
#include <Library/ShellAcpiViewCommandLib.h>
#include <Library/ShellCommandLib.h>

#include "AcpiView.h"
#include "AcpiViewStrings.h"

// Sets up the acpiview command when the library is loaded and takes it down at the end. The
// constructor first registers the table parsers, then starts the command library with the string
// package and the command table. The HII handle it receives is shared with the code that prints
// messages and is handed back by the destructor.
constinit EFI_HII_HANDLE mAcpiViewHiiHandle = nullptr;

namespace {

// The array type admits only a literal of four characters and its terminator. "APIC" gives
// 0x43495041, the value a little-endian read of the table's first four bytes yields.
constexpr UINT32 Signature(const char (&Text)[5]) {
  return UINT32(UINT8(Text[0])) | UINT32(UINT8(Text[1])) << 8 | UINT32(UINT8(Text[2])) << 16 |
         UINT32(UINT8(Text[3])) << 24;
}

struct ACPI_PARSER_ROW {
  UINT32 Signature;
  ACPI_PARSER Parser;
};

// The FADT is listed as FACP and the MADT as APIC, since those are the signatures the tables
// carry. The 14 rows must fit the registry's 16 slots.
constexpr ACPI_PARSER_ROW mAcpiParserList[] = {
    {Signature("BGRT"), AcpiParseBgrt}, {Signature("DBG2"), AcpiParseDbg2}, {Signature("DSDT"), AcpiParseDsdt},
    {Signature("FACP"), AcpiParseFadt}, {Signature("GTDT"), AcpiParseGtdt}, {Signature("IORT"), AcpiParseIort},
    {Signature("APIC"), AcpiParseMadt}, {Signature("MCFG"), AcpiParseMcfg}, {Signature("RSDP"), AcpiParseRsdp},
    {Signature("SLIT"), AcpiParseSlit}, {Signature("SPCR"), AcpiParseSpcr}, {Signature("SRAT"), AcpiParseSrat},
    {Signature("SSDT"), AcpiParseSsdt}, {Signature("XSDT"), AcpiParseXsdt},
};

constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"acpiview", AcpiViewCommand, 0, TRUE, STR_GET_HELP_ACPIVIEW},
    {nullptr, nullptr, 0, FALSE, 0},
};

}  // namespace

CONST CHAR16 *EFIAPI AcpiViewManFileName() {
  return u"ShellCommand";
}

EFI_STATUS EFIAPI ShellAcpiViewCommandLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  mAcpiViewHiiHandle = nullptr;
  // XSDT first, BGRT last.
  for (UINTN Index = sizeof(mAcpiParserList) / sizeof(mAcpiParserList[0]); Index-- > 0;) {
    const EFI_STATUS Status = AcpiRegisterParser(mAcpiParserList[Index].Signature, mAcpiParserList[Index].Parser);
    // A parser that cannot be registered stops the start-up before the command is made available.
    if (EFI_ERROR(Status)) {
      PrintToConOut(u"acpiview: Error failed to register parser.\n");
      return Status;
    }
  }
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellAcpiViewHiiGuid, AcpiViewStringPackages(), AcpiViewManFileName, u"acpiview", kCommands, nullptr};
  return ShellCommandLibraryStart(ImageHandle, &Library, &mAcpiViewHiiHandle);
}

// The shell removes the string package when it ends, so that it leaves nothing behind in the firmware.
EFI_STATUS EFIAPI ShellAcpiViewCommandLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&mAcpiViewHiiHandle);
  return EFI_SUCCESS;
}
