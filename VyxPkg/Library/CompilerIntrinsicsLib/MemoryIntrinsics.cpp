// memcpy, memmove, memset and memcmp, which the compiler emits for copies and initialisers.
// Built with -fno-builtin so these loops are not turned back into calls to themselves.
#include <Uefi.h>

extern "C" {

void *memcpy(void *Destination, const void *Source, UINTN Length) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  while (Length-- != 0) {
    *To++ = *From++;
  }
  return Destination;
}

void *memmove(void *Destination, const void *Source, UINTN Length) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  if (To < From) {
    while (Length-- != 0) {
      *To++ = *From++;
    }
  } else {
    while (Length-- != 0) {
      To[Length] = From[Length];
    }
  }
  return Destination;
}

void *memset(void *Buffer, int Value, UINTN Length) {
  auto *To = static_cast<UINT8 *>(Buffer);
  while (Length-- != 0) {
    *To++ = static_cast<UINT8>(Value);
  }
  return Buffer;
}

int memcmp(const void *Left, const void *Right, UINTN Length) {
  const auto *A = static_cast<const UINT8 *>(Left);
  const auto *B = static_cast<const UINT8 *>(Right);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return A[Index] - B[Index];
    }
  }
  return 0;
}

}  // extern "C"
