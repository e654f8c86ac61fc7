// Real firmware: each access is one plain volatile load or store of its width, without a barrier.
#include <Library/IoLib.h>

#include "IoLibInternals.h"

namespace {

template <typename T>
T Read(UINTN Address) {
  return *reinterpret_cast<volatile T *>(Address);
}

template <typename T>
void Write(UINTN Address, UINT64 Value) {
  *reinterpret_cast<volatile T *>(Address) = static_cast<T>(Value);
}

}  // namespace

UINT64 InternalIoLibRead(UINTN Address, UINTN Width) {
  switch (Width) {
    case 1:
      return Read<UINT8>(Address);
    case 2:
      return Read<UINT16>(Address);
    case 4:
      return Read<UINT32>(Address);
    default:
      return Read<UINT64>(Address);
  }
}

VOID InternalIoLibWrite(UINTN Address, UINTN Width, UINT64 Value) {
  switch (Width) {
    case 1:
      Write<UINT8>(Address, Value);
      break;
    case 2:
      Write<UINT16>(Address, Value);
      break;
    case 4:
      Write<UINT32>(Address, Value);
      break;
    default:
      Write<UINT64>(Address, Value);
      break;
  }
}

// Nothing to find on real firmware: the device registers are in the address space.
VOID EFIAPI IoLibRecordSystemTable(IN EFI_SYSTEM_TABLE *) {}
