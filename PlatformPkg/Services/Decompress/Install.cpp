/*
 * Implements the two calls of the UEFI decompress protocol over DecodeStream and installs them on
 * a handle. A caller first asks GetInfo for the destination and scratch sizes, allocates both
 * buffers, then calls Decompress with them. Both calls pass through ReadHeader, so the decoder
 * gets a stream length that fits inside the source.
 */
#include <DecompressService.h>

#include "Decoder.h"

namespace {

constexpr UINT32 kScratchAlignment = alignof(DECOMPRESS_SCRATCH);
// The extra alignment bytes let a caller pass a scratch buffer at any address: AlignedScratch may
// skip up to kScratchAlignment - 1 bytes and the state still fits.
constexpr UINT32 kScratchSize = sizeof(DECOMPRESS_SCRATCH) + kScratchAlignment;

UINT32 ReadLittleEndian32(CONST UINT8 *Bytes) {
  // The top byte is cast first because a byte promotes to a signed int, and a value of 0x80 or
  // more shifted by 24 would reach the sign bit.
  return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | (static_cast<UINT32>(Bytes[3]) << 24);
}

// The header's sizes, when the source holds a whole header and the stream it announces.
BOOLEAN ReadHeader(CONST VOID *Source, UINT32 SourceSize, UINT32 *StreamSize, UINT32 *OriginalSize) {
  if (Source == nullptr || SourceSize < kCompressedHeaderSize) {
    return FALSE;
  }
  CONST auto *Bytes = static_cast<CONST UINT8 *>(Source);
  *StreamSize = ReadLittleEndian32(Bytes);
  *OriginalSize = ReadLittleEndian32(Bytes + 4);
  // Subtracting cannot wrap, since the source was found to hold a header. Adding the header size
  // to an untested StreamSize could wrap.
  return *StreamSize <= SourceSize - kCompressedHeaderSize;
}

DECOMPRESS_SCRATCH *AlignedScratch(VOID *Scratch) {
  const UINTN Address = reinterpret_cast<UINTN>(Scratch);
  // Rounds up to the next multiple of the alignment, a power of two: with alignment 8, 0x1003
  // becomes 0x1008 and 0x1008 stays.
  return reinterpret_cast<DECOMPRESS_SCRATCH *>((Address + kScratchAlignment - 1) & ~UINTN{kScratchAlignment - 1});
}

// The scratch state is needed before the caller has a scratch buffer, so the check of the whole stream
// here decodes with a state on the stack.
EFI_STATUS EFIAPI GetInfo(IN EFI_DECOMPRESS_PROTOCOL *, IN VOID *Source, IN UINT32 SourceSize,
                          OUT UINT32 *DestinationSize, OUT UINT32 *ScratchSize) {
  UINT32 StreamSize = 0;
  UINT32 OriginalSize = 0;
  if (DestinationSize == nullptr || ScratchSize == nullptr ||
      !ReadHeader(Source, SourceSize, &StreamSize, &OriginalSize)) {
    return EFI_INVALID_PARAMETER;
  }
  DECOMPRESS_SCRATCH State;
  // The null destination goes with a full decode, so a damaged stream is reported here and the
  // output sizes stay unwritten.
  EFI_STATUS Status = DecodeStream(static_cast<CONST UINT8 *>(Source) + kCompressedHeaderSize, StreamSize, nullptr,
                                   OriginalSize, &State);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *DestinationSize = OriginalSize;
  *ScratchSize = kScratchSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Decompress(IN EFI_DECOMPRESS_PROTOCOL *, IN VOID *Source, IN UINT32 SourceSize,
                             IN OUT VOID *Destination, IN UINT32 DestinationSize, IN OUT VOID *Scratch,
                             IN UINT32 ScratchSize) {
  UINT32 StreamSize = 0;
  UINT32 OriginalSize = 0;
  // The destination must have exactly the announced size, not just enough room. It may be null
  // only when that size is zero.
  if (!ReadHeader(Source, SourceSize, &StreamSize, &OriginalSize) || DestinationSize != OriginalSize ||
      (Destination == nullptr && DestinationSize != 0) || Scratch == nullptr || ScratchSize < kScratchSize) {
    return EFI_INVALID_PARAMETER;
  }
  return DecodeStream(static_cast<CONST UINT8 *>(Source) + kCompressedHeaderSize, StreamSize,
                      static_cast<UINT8 *>(Destination), DestinationSize, AlignedScratch(Scratch));
}

// Constant-initialized, so the table is usable without any constructor having run.
constinit EFI_DECOMPRESS_PROTOCOL kDecompress = {GetInfo, Decompress};

}  // namespace

EFI_DECOMPRESS_PROTOCOL *PlatformDecompressProtocol() {
  return &kDecompress;
}

EFI_STATUS DecompressInstall(IN EFI_BOOT_SERVICES *BootServices, IN OUT EFI_HANDLE *Handle) {
  if (BootServices == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return BootServices->InstallProtocolInterface(Handle, &gEfiDecompressProtocolGuid, EFI_NATIVE_INTERFACE,
                                                &kDecompress);
}
