// The built-in GUID name tables and the string package that holds their names (internal to the library).
#pragma once

#include <Library/HandleParsingLib.h>
#include <Library/HiiPackageBuilder/ByteWriter.h>

// A GUID from its registry form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", at compile time.
consteval EFI_GUID GuidFromText(const char (&Text)[37]) {
  UINT8 Bytes[16] = {};
  UINTN Digit = 0;
  for (UINTN Index = 0; Index < 36; ++Index) {
    const char Character = Text[Index];
    if (Index == 8 || Index == 13 || Index == 18 || Index == 23) {
      if (Character != '-') {
        HiiBuild::BuildFailed("a GUID text has dashes after 8, 12, 16 and 20 digits");
      }
      continue;
    }
    UINT8 Value = 0;
    if (Character >= '0' && Character <= '9') {
      Value = UINT8(Character - '0');
    } else if (Character >= 'a' && Character <= 'f') {
      Value = UINT8(Character - 'a' + 10);
    } else {
      HiiBuild::BuildFailed("a GUID text holds lower-case hexadecimal digits");
    }
    Bytes[Digit / 2] = UINT8(Bytes[Digit / 2] << 4 | Value);
    ++Digit;
  }
  return {UINT32(Bytes[0]) << 24 | UINT32(Bytes[1]) << 16 | UINT32(Bytes[2]) << 8 | Bytes[3],
          UINT16(Bytes[4] << 8 | Bytes[5]),
          UINT16(Bytes[6] << 8 | Bytes[7]),
          {Bytes[8], Bytes[9], Bytes[10], Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]}};
}

// Driver-model protocols that the relations look for and that no header of ours describes yet.
inline constexpr EFI_GUID kDriverConfigurationGuid = GuidFromText("107a772b-d5e1-11d4-9a46-0090273fc14d");
inline constexpr EFI_GUID kDriverConfiguration2Guid = GuidFromText("bfd7dc1d-24f1-40d9-82e7-2e09bb6b4ebe");
inline constexpr EFI_GUID kDriverDiagnosticsGuid = GuidFromText("0784924f-e296-11d4-9a49-0090273fc14d");
inline constexpr EFI_GUID kDriverDiagnostics2Guid = GuidFromText("4d330321-025f-4aac-90d8-5ed900173b63");

// The package list that carries the names.
inline constexpr EFI_GUID kHandleParsingPackageListGuid = GuidFromText("b8969637-81de-43af-bc9a-24d98913f2f6");

// Both tables end with a row whose Guid is NULL; every row has a name string.
extern const GUID_NAME_ENTRY *const mEmulatorGuidNameTable;
extern const GUID_NAME_ENTRY *const mProtocolGuidNameTable;
inline constexpr UINTN kEmulatorGuidCount = 3;
inline constexpr UINTN kProtocolGuidCount = 295;

// The length-prefixed string package of the names, language "en-US".
CONST UINT8 *HandleParsingStringPackages();

// Names registered while the shell runs: a pool array that only grows.
extern GUID_NAME_ENTRY *mGuidNameRegistry;
extern UINTN mGuidNameRegistryCount;
