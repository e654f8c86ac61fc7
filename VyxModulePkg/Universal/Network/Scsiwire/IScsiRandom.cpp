// Random bytes from EFI_RNG_PROTOCOL or the processor's generator (RDRAND, RNDR), checked for presence.
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Rng.h>

#include "IScsiRandom.h"

namespace {

constexpr UINTN kTries = 16;  // the generators may fail for a moment under load

// Tries up to kTries times for one 64-bit number. FALSE means the feature is absent, no try
// succeeded, or the architecture is neither of the two.
BOOLEAN CpuRandom(UINT64 *Value) {
#if defined(__x86_64__)
  UINT32 A = 0, B = 0, C = 0, D = 0;
  __asm__ volatile("cpuid" : "=a"(A), "=b"(B), "=c"(C), "=d"(D) : "a"(1), "c"(0));
  // CPUID leaf 1 reports RDRAND in bit 30 of ECX; without it the instruction would fault.
  if ((C & (1U << 30)) == 0) {
    return FALSE;
  }
  for (UINTN Try = 0; Try < kTries; Try++) {
    UINT8 Ok = 0;
    __asm__ volatile("rdrand %0; setc %1" : "=r"(*Value), "=qm"(Ok) : : "cc");
    if (Ok != 0) {
      return TRUE;
    }
  }
#elif defined(__aarch64__)
  UINT64 Features = 0;
  __asm__ volatile("mrs %0, ID_AA64ISAR0_EL1" : "=r"(Features));
  // Bits 60 to 63 tell whether RNDR exists; zero means the register must not be read.
  if (((Features >> 60) & 15) == 0) {
    return FALSE;
  }
  for (UINTN Try = 0; Try < kTries; Try++) {
    UINT64 Ok = 0;
    __asm__ volatile("mrs %0, s3_3_c2_c4_0\n\tcset %1, ne" : "=r"(*Value), "=r"(Ok) : : "cc");  // RNDR
    if (Ok != 0) {
      return TRUE;
    }
  }
#else
  (void)Value;
#endif
  return FALSE;
}

}  // namespace

EFI_STATUS IscsiFillRandom(UINT8 *Buffer, UINTN Length) {
  EFI_RNG_PROTOCOL *Rng = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiRngProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Rng))) &&
      !EFI_ERROR(Rng->GetRNG(Rng, nullptr, Length, Buffer))) {
    return EFI_SUCCESS;
  }
  for (UINTN Done = 0; Done < Length;) {
    UINT64 Value = 0;
    if (!CpuRandom(&Value)) {
      // Clears the whole buffer, so a failed call leaves no partly filled bytes behind.
      ZeroMem(Buffer, Length);
      return EFI_NOT_READY;
    }
    // The last number may be cut: a Length of 20 takes 8, 8 and then 4 bytes.
    const UINTN Take = Length - Done < sizeof(Value) ? Length - Done : sizeof(Value);
    CopyMem(Buffer + Done, &Value, Take);
    Done += Take;
  }
  return EFI_SUCCESS;
}
