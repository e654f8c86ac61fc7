// Copies, fills and compares 20 MiB (and an overlapping move) with the base library's routines and checks
// the results byte by byte: the large-buffer paths must run, and be right, on the firmware itself.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>

EFI_STATUS EFIAPI MemoryProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINTN kSize = 20 * 1024 * 1024 + 77;

bool CheckLarge(UINT8 *Source, UINT8 *Destination) {
  for (UINTN Index = 0; Index < kSize; Index++) {
    Source[Index] = UINT8(Index * 7 + (Index >> 12));
  }
  CopyMem(Destination, Source, kSize);
  if (CompareMem(Destination, Source, kSize) != 0) {
    return false;
  }
  // A move down within one buffer overlaps its source all the way.
  CopyMem(Source, Source + 4099, kSize - 4099);
  for (UINTN Index = 0; Index < kSize - 4099; Index++) {
    if (Source[Index] != Destination[Index + 4099]) {
      return false;
    }
  }
  SetMem(Destination, kSize, 0x5A);
  for (UINTN Index = 0; Index < kSize; Index++) {
    if (Destination[Index] != 0x5A) {
      return false;
    }
  }
  Destination[kSize - 1] = 0x5B;
  return CompareMem(Destination, Destination + 1, kSize - 2) == 0 &&
         CompareMem(Destination + kSize - 2, Destination + kSize - 1, 1) < 0;
}

}  // namespace

EFI_STATUS EFIAPI MemoryProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  auto *Source = static_cast<UINT8 *>(PoolAlloc(kSize));
  auto *Destination = static_cast<UINT8 *>(PoolAlloc(kSize));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Source != nullptr && Destination != nullptr) {
    Status = CheckLarge(Source, Destination) ? EFI_SUCCESS : EFI_COMPROMISED_DATA;
  }
  if (Source != nullptr) {
    PoolFree(Source);
  }
  if (Destination != nullptr) {
    PoolFree(Destination);
  }
  PrintToConOut(EFI_ERROR(Status) ? u"MemoryProbe: large copy, fill and compare failed: %r\r\n"
                                  : u"MemoryProbe: large copy, fill and compare ok\r\n",
                Status);
  return Status;
}
