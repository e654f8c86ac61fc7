// In the host build an image is an ELF shared object for this processor whose subsystem travels in a
// section of its own.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

namespace {

// Finds the subsystem number of a 64-bit ELF image held in memory. The reader checks the file
// header, then the extent of the section table, then the section-name table, and then walks the
// sections until a name matches. Every offset taken from the image goes through the same bounds
// helper or an equivalent test before it is followed. Fields are read with unaligned accessors
// because the buffer carries no alignment promise.
constexpr UINTN ElfHeaderSize = 64;
constexpr UINTN SectionHeaderSize = 64;
constexpr CHAR8 SubsystemSection[] = ".vyx.subsystem";

// Subtracts instead of adding, so huge values cannot wrap. With a 100-byte buffer, offset 90 and
// size 20, the test is 20 <= 10 and fails.
bool Within(UINT64 Offset, UINT64 Size, UINTN BufferSize) {
  return Offset <= BufferSize && Size <= BufferSize - Offset;
}

}  // namespace

bool ReadImageSubsystem(const VOID *Buffer, UINTN BufferSize, UINT16 *Subsystem) {
  const auto *Image = static_cast<const UINT8 *>(Buffer);
  // The length test must precede the header reads. The magic is 0x7F, 'E', 'L', 'F' read as a
  // little-endian word, and class 2 means 64-bit.
  if (Image == nullptr || BufferSize < ElfHeaderSize || UnalignedRead32(Image) != 0x464C457F || Image[4] != 2 ||
      UnalignedRead16(Image + 18) != VYX_ELF_MACHINE_TYPE) {
    return false;
  }
  const UINT64 Sections = UnalignedRead64(Image + 40);
  const UINTN EntrySize = UnalignedRead16(Image + 58);
  const UINTN Count = UnalignedRead16(Image + 60);
  const UINTN NamesIndex = UnalignedRead16(Image + 62);
  // Entries may be larger than 64 bytes, since the walk steps by EntrySize. Requiring NamesIndex <
  // Count also turns away an empty table. Both factors of the product are 16-bit values, so it
  // cannot overflow 64 bits.
  if (EntrySize < SectionHeaderSize || NamesIndex >= Count ||
      !Within(Sections, UINT64(EntrySize) * Count, BufferSize)) {
    return false;
  }
  const UINT8 *Names = Image + Sections + NamesIndex * EntrySize;
  const UINT64 NamesAt = UnalignedRead64(Names + 24);
  const UINT64 NamesSize = UnalignedRead64(Names + 32);
  if (!Within(NamesAt, NamesSize, BufferSize)) {
    return false;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    const UINT8 *Section = Image + Sections + Index * EntrySize;
    const UINT32 Name = UnalignedRead32(Section);
    // The compared length includes the terminating NUL, 15 bytes here, so a longer name that
    // merely starts the same does not match.
    if (Name >= NamesSize || NamesSize - Name < sizeof(SubsystemSection) ||
        CompareMem(Image + NamesAt + Name, SubsystemSection, sizeof(SubsystemSection)) != 0) {
      continue;
    }
    const UINT64 At = UnalignedRead64(Section + 24);
    const UINT64 Size = UnalignedRead64(Section + 32);
    // Two bytes are read, so just those two have to lie in the buffer. The first section with the
    // name decides: a bad one ends the search.
    if (Size < sizeof(UINT16) || !Within(At, sizeof(UINT16), BufferSize)) {
      return false;
    }
    *Subsystem = UnalignedRead16(Image + At);
    return true;
  }
  return false;
}
