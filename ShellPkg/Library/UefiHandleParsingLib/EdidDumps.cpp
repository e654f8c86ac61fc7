// What a display's EDIDs show (the one it reported and the one in use): their size and their bytes.
#include <Library/ShellLib.h>
#include <Protocol/Edid.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// An EDID is a base block of 128 bytes that counts its extension blocks (of 128 bytes each) in its byte 126.
constexpr UINTN kEdidBlockSize = 128;
constexpr UINTN kEdidExtensionCount = 126;

// The bytes worth dumping: no more than the size reported, nor than the base block says the EDID holds, so a
// size that overstates the data is not read past.
UINTN EdidBytes(const EFI_EDID_DISCOVERED_PROTOCOL &Edid) {
  if (Edid.Edid == nullptr) {
    return 0;
  }
  if (Edid.SizeOfEdid < kEdidBlockSize) {
    return Edid.SizeOfEdid;
  }
  const UINTN Declared = (1 + UINTN(Edid.Edid[kEdidExtensionCount])) * kEdidBlockSize;
  return Declared < Edid.SizeOfEdid ? Declared : Edid.SizeOfEdid;
}

struct EDID_TEXTS {
  EFI_STRING_ID Short;
  EFI_STRING_ID Size;
  EFI_STRING_ID Data;
};

CHAR16 *EdidDump(EFI_HANDLE TheHandle, BOOLEAN Verbose, EFI_GUID *Protocol, const EDID_TEXTS &Texts) {
  auto *Edid = static_cast<EFI_EDID_DISCOVERED_PROTOCOL *>(DumpedInterface(TheHandle, Protocol));
  if (Edid == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  if (!Verbose) {
    return DumpText(Texts.Short);
  }
  CHAR16 *Text = DumpFormat(Texts.Size, UINTN(Edid->SizeOfEdid));
  const UINTN Bytes = EdidBytes(*Edid);
  if (Text == nullptr || Bytes == 0) {
    return Text;
  }
  Text = DumpAppend(Text, Texts.Data);
  return Text != nullptr ? ShellHexDumpToString(Text, Bytes, Edid->Edid) : nullptr;
}

}  // namespace

CHAR16 *EFIAPI EdidDiscoveredProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  return EdidDump(TheHandle, Verbose, &gEfiEdidDiscoveredProtocolGuid,
                  {STR_EDID_DISCOVERED_SHORT, STR_EDID_DISCOVERED_SIZE, STR_EDID_DISCOVERED_DATA});
}

CHAR16 *EFIAPI EdidActiveProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  return EdidDump(TheHandle, Verbose, &gEfiEdidActiveProtocolGuid,
                  {STR_EDID_ACTIVE_SHORT, STR_EDID_ACTIVE_SIZE, STR_EDID_ACTIVE_DATA});
}
