/*
 * Lays out a HOB list in the caller's buffer: a handoff block, one GUID extension for each entry,
 * then an end marker. Sizing and building share one length helper, so the size checked up front
 * matches what is written. Entry data is copied in, but the handoff block holds absolute
 * addresses, so a list moved elsewhere would still point at the old buffer.
 */
#include "HobListBuilder.h"

// Plain byte copies: the builder runs in images and in hostfw's own process alike.
namespace {

VOID CopyBytes(UINT8 *Destination, CONST VOID *Source, UINTN Size) {
  const auto *From = static_cast<const UINT8 *>(Source);
  for (UINTN Index = 0; Index < Size; Index++) {
    Destination[Index] = From[Index];
  }
}

// The largest 8-byte multiple a 16-bit HOB length holds.
constexpr UINTN kMaxHobLength = 0xFFF8;

UINTN GuidHobLength(UINTN DataSize) {
  // Checked before the addition, which a huge size could wrap round to a small length.
  if (DataSize > kMaxHobLength) {
    return 0;
  }
  // Rounding keeps the next HOB 8-byte aligned: the 24-byte header and 5 bytes of data make 29,
  // rounded up to 32.
  const UINTN Length = (sizeof(EFI_HOB_GUID_TYPE) + DataSize + 7) & ~UINTN(7);
  return Length > kMaxHobLength ? 0 : Length;
}

}  // namespace

UINTN HobListSize(IN CONST PLATFORM_GUID_HOB *Hobs, IN UINTN Count) {
  UINTN Size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER);
  for (UINTN Index = 0; Index < Count; Index++) {
    const UINTN Length = GuidHobLength(Hobs[Index].Size);
    // One oversized entry fails the whole list; 0 is free to mean this because a real list has at
    // least its two fixed HOBs.
    if (Length == 0) {
      return 0;
    }
    Size += Length;
  }
  return Size;
}

EFI_STATUS HobListBuild(OUT VOID *Buffer, IN UINTN BufferSize, IN EFI_BOOT_MODE BootMode,
                        IN CONST PLATFORM_GUID_HOB *Hobs, IN UINTN Count) {
  const UINTN Size = HobListSize(Hobs, Count);
  if (Size == 0 || Buffer == nullptr || (UINTN(Buffer) & 7) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (BufferSize < Size) {
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  // Clearing first leaves zeros in the padding after each entry's data.
  for (UINTN Index = 0; Index < Size; Index++) {
    Bytes[Index] = 0;
  }
  UINTN Offset = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  for (UINTN Index = 0; Index < Count; Index++) {
    const UINTN Length = GuidHobLength(Hobs[Index].Size);
    const EFI_HOB_GUID_TYPE Header = {{EFI_HOB_TYPE_GUID_EXTENSION, UINT16(Length), 0}, Hobs[Index].Name};
    CopyBytes(Bytes + Offset, &Header, sizeof(Header));
    // An entry without data becomes a bare header, and its Data pointer is not read.
    if (Hobs[Index].Size != 0) {
      CopyBytes(Bytes + Offset + sizeof(Header), Hobs[Index].Data, Hobs[Index].Size);
    }
    Offset += Length;
  }
  const EFI_HOB_GENERIC_HEADER End = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  CopyBytes(Bytes + Offset, &End, sizeof(End));

  const auto Base = EFI_PHYSICAL_ADDRESS(UINTN(Bytes));
  const EFI_PHYSICAL_ADDRESS Top = Base + Size;
  // Both free-memory bounds equal Top, so the list declares no free space. The last field is the
  // address of the end marker, known once the entries are placed.
  const EFI_HOB_HANDOFF_INFO_TABLE Handoff = {{EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), 0},
                                              EFI_HOB_HANDOFF_TABLE_VERSION,
                                              BootMode,
                                              Top,
                                              Base,
                                              Top,
                                              Top,
                                              Base + Offset};
  CopyBytes(Bytes, &Handoff, sizeof(Handoff));
  return EFI_SUCCESS;
}
