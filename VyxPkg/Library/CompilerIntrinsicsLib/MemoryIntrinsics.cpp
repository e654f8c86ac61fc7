// memcpy, memmove, memset and memcmp, which the compiler emits for copies and initialisers: the
// base library's processor routines. The copy routine is correct for overlap, so it serves both.
#include <Library/BaseMemoryLib.h>

extern "C" {

void *memcpy(void *Destination, const void *Source, UINTN Length) {
  return InternalMemCopyMem(Destination, Source, Length);
}

void *memmove(void *Destination, const void *Source, UINTN Length) {
  return InternalMemCopyMem(Destination, Source, Length);
}

void *memset(void *Buffer, int Value, UINTN Length) {
  return InternalMemSetMem(Buffer, Length, static_cast<UINT8>(Value));
}

int memcmp(const void *Left, const void *Right, UINTN Length) {
  return static_cast<int>(InternalMemCompareMem(Left, Right, Length));
}

}  // extern "C"
