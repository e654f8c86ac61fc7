// Prints the firmware's SMBIOS entry point and table in hex ("SmbiosProbe: entry ..." and "SmbiosProbe: table
// ..."), so that the test can read them with dmidecode; an error when the firmware publishes none.
#include <Uefi.h>
#include <Guid/SmBios.h>
#include <IndustryStandard/SmBios.h>

// Looks up the SMBIOS entry point among the system's configuration tables, preferring the 64-bit
// form to the older one, and dumps the entry point and then the table it points to as two lines of
// hex. Output and lookup work on the SystemTable passed to them, so no library constructor has to
// run first.
EFI_STATUS EFIAPI SmbiosProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

void Say(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Text) {
  SystemTable->ConOut->OutputString(SystemTable->ConOut, const_cast<CHAR16 *>(Text));
}

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  const auto *X = reinterpret_cast<const UINT8 *>(&A);
  const auto *Y = reinterpret_cast<const UINT8 *>(&B);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (X[Index] != Y[Index]) {
      return false;
    }
  }
  return true;
}

// Returns the first entry whose GUID matches, or null when there is none.
const UINT8 *FindTable(EFI_SYSTEM_TABLE *SystemTable, const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (SameGuid(SystemTable->ConfigurationTable[Index].VendorGuid, Guid)) {
      return static_cast<const UINT8 *>(SystemTable->ConfigurationTable[Index].VendorTable);
    }
  }
  return nullptr;
}

// The bytes as one line of hex after the label, printed a piece at a time.
void SayHex(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Label, const UINT8 *Bytes, UINTN Size) {
  constexpr CHAR16 Digits[] = u"0123456789abcdef";
  Say(SystemTable, Label);
  // Room for 32 bytes at two digits each, and the terminator.
  CHAR16 Piece[2 * 32 + 1];
  // The inner loop advances Done, so 70 bytes go out as pieces of 32, 32 and 6. A size of 0 prints
  // the label and the line end.
  for (UINTN Done = 0; Done < Size;) {
    UINTN Length = 0;
    for (; Length < 32 && Done < Size; ++Length, ++Done) {
      Piece[2 * Length] = Digits[Bytes[Done] >> 4];
      Piece[2 * Length + 1] = Digits[Bytes[Done] & 0xF];
    }
    Piece[2 * Length] = 0;
    Say(SystemTable, Piece);
  }
  Say(SystemTable, u"\r\n");
}

}  // namespace

EFI_STATUS EFIAPI SmbiosProbeEntry(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *SystemTable) {
  const UINT8 *Entry = FindTable(SystemTable, gEfiSmbios3TableGuid);
  const UINT8 *Table = nullptr;
  UINTN EntrySize = 0, TableSize = 0;
  if (Entry != nullptr) {
    const auto *Entry3 = reinterpret_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT *>(Entry);
    EntrySize = Entry3->EntryPointLength;
    Table = reinterpret_cast<const UINT8 *>(UINTN(Entry3->TableAddress));
    // This field is an upper limit, so the dump may run past the table's last structure.
    TableSize = Entry3->TableMaximumSize;
  } else if ((Entry = FindTable(SystemTable, gEfiSmbiosTableGuid)) != nullptr) {
    const auto *Entry2 = reinterpret_cast<const SMBIOS_TABLE_ENTRY_POINT *>(Entry);
    EntrySize = Entry2->EntryPointLength;
    Table = reinterpret_cast<const UINT8 *>(UINTN(Entry2->TableAddress));
    // The older entry point gives the table's actual length.
    TableSize = Entry2->TableLength;
  } else {
    Say(SystemTable, u"SmbiosProbe: no SMBIOS table\r\n");
    return EFI_NOT_FOUND;
  }
  SayHex(SystemTable, u"SmbiosProbe: entry ", Entry, EntrySize);
  SayHex(SystemTable, u"SmbiosProbe: table ", Table, TableSize);
  return EFI_SUCCESS;
}
