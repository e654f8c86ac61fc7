// The CodeView debug file name of a PE32, PE32+ or TE image already loaded in memory. The image
// was loaded and checked by the firmware, so its headers are trusted as they stand.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PeCoffGetEntryPointLib.h>

namespace {

constexpr UINT16 DosSignature = 0x5A4D;  // "MZ"
constexpr UINT16 TeSignature = 0x5A56;   // "VZ"
constexpr UINT32 PeSignature = 0x00004550;
constexpr UINTN DosNewHeaderOffset = 0x3C;

// Offsets into the TE header, whose fixed 40 bytes stand in for the larger headers removed from
// the front of the image.
constexpr UINTN TeStrippedSize = 6;
constexpr UINTN TeDebugDirectory = 0x20;
constexpr UINTN TeHeaderSize = 40;

constexpr UINTN PeMachine = 4;
constexpr UINTN PeMagic = 0x18;
constexpr UINT16 MachineIa32 = 0x014C;
constexpr UINT16 MachineIa64 = 0x0200;
constexpr UINT16 MachineX64 = 0x8664;
constexpr UINT16 Magic32 = 0x010B;
constexpr UINT16 Magic64 = 0x020B;
constexpr UINTN DebugDirectoryIndex = 6;

// Offsets counted from the PE signature, not from the optional header, which starts at 0x18. In
// the 32-bit layout the directories start at 0x78, so entry 6, at 8 bytes each, lies at 0x78 +
// 0x30 = 0xA8.
struct OptionalLayout {
  UINTN DirectoryCount;
  UINTN DebugDirectory;
};
constexpr OptionalLayout Layout32 = {0x74, 0xA8};
constexpr OptionalLayout Layout64 = {0x84, 0xB8};

constexpr UINTN DebugEntrySize = 28;
constexpr UINTN DebugEntryType = 12;
constexpr UINTN DebugEntryDataSize = 16;
constexpr UINTN DebugEntryDataAddress = 20;
constexpr UINT32 DebugTypeCodeView = 2;

// Packs four characters as a little-endian 32-bit read sees them in memory: 'N', 'B', '1', '0'
// gives 0x3031424E.
constexpr UINT32 Signature(char A, char B, char C, char D) {
  return static_cast<UINT32>(A) | (static_cast<UINT32>(B) << 8) | (static_cast<UINT32>(C) << 16) |
         (static_cast<UINT32>(D) << 24);
}

// A CodeView record's leading signature decides how many bytes precede the file name.
struct CodeViewKind {
  UINT32 Signature;
  UINTN NameOffset;
};
constexpr CodeViewKind CodeViewKinds[] = {
    {Signature('M', 'T', 'O', 'C'), 20}, {Signature('R', 'S', 'D', 'S'), 24}, {Signature('N', 'B', '1', '0'), 16}};

// The debug directory of an image, and the difference between its addresses and image offsets.
struct DebugDirectory {
  UINT32 Address = 0;
  UINT32 Size = 0;
  // Stays 0 for PE images, whose addresses are used directly as offsets from the image base.
  INTN Adjustment = 0;
};

// Fills Directory only when it returns TRUE. Other machine types are decided by the magic alone.
BOOLEAN FindPeDebugDirectory(const UINT8 *Header, DebugDirectory &Directory) {
  const UINT16 Machine = UnalignedRead16(Header + PeMachine);
  const UINT16 Magic = UnalignedRead16(Header + PeMagic);
  // IA-32 images always use the 32-bit layout; IA-64 and X64 ones only the 64-bit one.
  const BOOLEAN Only64 = Machine == MachineIa64 || Machine == MachineX64;
  const OptionalLayout *Layout = nullptr;
  if (Machine == MachineIa32 || (!Only64 && Magic == Magic32)) {
    Layout = &Layout32;
  } else if (Magic == Magic64) {
    Layout = &Layout64;
  }
  // The count must exceed the index: a count of 6 covers entries 0 to 5, so the debug entry would
  // not exist.
  if (Layout == nullptr || UnalignedRead32(Header + Layout->DirectoryCount) <= DebugDirectoryIndex) {
    return FALSE;
  }
  Directory.Address = UnalignedRead32(Header + Layout->DebugDirectory);
  Directory.Size = UnalignedRead32(Header + Layout->DebugDirectory + 4);
  return TRUE;
}

}  // namespace

CHAR8 *EFIAPI PeCoffGetPdbFileName(IN VOID *Pe32Data) {
  ASSERT_NOT_NULL(Pe32Data);
  if (Pe32Data == nullptr) {
    return nullptr;
  }
  auto *Image = static_cast<UINT8 *>(Pe32Data);
  const UINT8 *Header = Image;
  if (UnalignedRead16(Image) == DosSignature) {
    // Only the low 16 bits of the new-header offset are used.
    Header = Image + UnalignedRead16(Image + DosNewHeaderOffset);
  }
  DebugDirectory Directory;
  const UINT8 *Entries;
  if (UnalignedRead16(Header) == TeSignature) {
    Directory.Address = UnalignedRead32(Header + TeDebugDirectory);
    Directory.Size = UnalignedRead32(Header + TeDebugDirectory + 4);
    if (Directory.Address == 0) {
      return nullptr;
    }
    // TE addresses still count the stripped bytes. With 0x200 bytes stripped the adjustment is 40
    // - 512 = -472, so address 0x1000 is found at offset 0xE28. The value is signed because it is
    // usually negative.
    Directory.Adjustment = static_cast<INTN>(TeHeaderSize) - UnalignedRead16(Header + TeStrippedSize);
    Entries = Header + Directory.Address + Directory.Adjustment;
  } else if (UnalignedRead32(Header) == PeSignature && FindPeDebugDirectory(Header, Directory)) {
    Entries = Image + Directory.Address;
  } else {
    return nullptr;
  }
  // A size of 0 skips the loop, so an empty directory ends in nullptr; a size of 56 visits the
  // entries at 0 and 28.
  for (UINTN Walked = 0; Walked < Directory.Size; Walked += DebugEntrySize) {
    const UINT8 *Entry = Entries + Walked;
    if (UnalignedRead32(Entry + DebugEntryType) != DebugTypeCodeView ||
        UnalignedRead32(Entry + DebugEntryDataSize) == 0) {
      continue;
    }
    // The data address needs the same adjustment as the directory's own address.
    UINT8 *Data = Image + Directory.Adjustment + UnalignedRead32(Entry + DebugEntryDataAddress);
    // An unknown signature does not end the search; the next directory entry is tried.
    for (const CodeViewKind &Kind : CodeViewKinds) {
      if (UnalignedRead32(Data) == Kind.Signature) {
        // The result points into the image itself, so it is not the caller's to free and lasts
        // only as long as the image stays loaded.
        return reinterpret_cast<CHAR8 *>(Data + Kind.NameOffset);
      }
    }
  }
  return nullptr;
}
