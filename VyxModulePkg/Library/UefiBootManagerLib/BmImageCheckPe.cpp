// A load option's file is started only when it is a PE32+ image for this processor (or EFI byte code).
#include "BmInternal.h"

#include <Library/BaseLib.h>

namespace {

constexpr UINTN DosHeaderSize = 64;
constexpr UINTN NewHeaderAt = 60;
constexpr UINTN PeHeaderRoom = 264;
constexpr UINT16 ByteCodeMachine = 0x0EBC;

}  // namespace

bool ReadImageSubsystem(const VOID *Buffer, UINTN BufferSize, UINT16 *Subsystem) {
  const auto *Image = static_cast<const UINT8 *>(Buffer);
  if (Image == nullptr || BufferSize < DosHeaderSize || UnalignedRead16(Image) != 0x5A4D) {
    return false;
  }
  const UINTN Pe = UnalignedRead32(Image + NewHeaderAt);
  if (Pe >= BufferSize || BufferSize - Pe < PeHeaderRoom || UnalignedRead32(Image + Pe) != 0x00004550) {
    return false;
  }
  const UINT16 Machine = UnalignedRead16(Image + Pe + 4);
  const UINT16 Magic = UnalignedRead16(Image + Pe + 24);
  *Subsystem = UnalignedRead16(Image + Pe + 24 + 68);
  return (Magic == 0x10B || Magic == 0x20B) && (Machine == VYX_PE_MACHINE_TYPE || Machine == ByteCodeMachine);
}
