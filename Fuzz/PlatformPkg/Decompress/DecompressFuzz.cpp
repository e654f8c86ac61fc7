// Compressed data from outside: the decoder must stay within its buffers and end on any input, and
// GetInfo's check must agree with what Decompress does.
#include <DecompressService.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  EFI_DECOMPRESS_PROTOCOL *Protocol = PlatformDecompressProtocol();
  // An exact copy, so that a read past the input is caught.
  std::vector<std::uint8_t> Source(Data, Data + Size);
  UINT32 DestinationSize = 0;
  UINT32 ScratchSize = 0;
  const EFI_STATUS Info =
      Protocol->GetInfo(Protocol, Source.data(), static_cast<UINT32>(Size), &DestinationSize, &ScratchSize);
  if (Info != EFI_SUCCESS) {
    return Info == EFI_INVALID_PARAMETER ? 0 : (std::abort(), 0);
  }
  if (DestinationSize > (1u << 24)) {
    return 0;  // a large output of a short stream is possible and valid, but slow here
  }
  std::vector<std::uint8_t> Destination(DestinationSize);
  std::vector<std::uint8_t> Scratch(ScratchSize);
  if (Protocol->Decompress(Protocol, Source.data(), static_cast<UINT32>(Size), Destination.data(), DestinationSize,
                           Scratch.data(), ScratchSize) != EFI_SUCCESS) {
    std::abort();  // GetInfo accepted what Decompress refuses
  }
  return 0;
}
