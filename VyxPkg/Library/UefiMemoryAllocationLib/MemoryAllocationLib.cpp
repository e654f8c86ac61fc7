// Pool buffers of boot-services data through the boot services.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

// The firmware's status is reduced to a null pointer, which is the only failure signal the
// allocators built on this one pass on.
VOID *EFIAPI PoolAllocBootData(IN UINTN AllocationSize) {
  VOID *Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, AllocationSize, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID *EFIAPI PoolAlloc(IN UINTN AllocationSize) {
  return PoolAllocBootData(AllocationSize);
}

VOID *EFIAPI PoolAllocZero(IN UINTN AllocationSize) {
  VOID *Buffer = PoolAlloc(AllocationSize);
  return Buffer == nullptr ? nullptr : ZeroMem(Buffer, AllocationSize);
}

VOID *EFIAPI PoolAllocCopy(IN UINTN AllocationSize, IN CONST VOID *Buffer) {
  ASSERT_NOT_NULL(Buffer);
  // The right side is the number of bytes from Buffer to the top of the address space, so the
  // source range cannot wrap: a buffer at 0xFFFFFFFFFFFFF000 allows at most 0x1000.
  ASSERT_TEXT(AllocationSize <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer + 1),
              "AllocationSize <= (0xFFFFFFFFFFFFFFFFULL - (UINTN) Buffer + 1)");
  VOID *Copy = PoolAlloc(AllocationSize);
  return Copy == nullptr ? nullptr : CopyMem(Copy, Buffer, AllocationSize);
}

// Growing from 16 to 24 bytes leaves the last 8 zero. If allocation fails, the old buffer is not
// freed and still belongs to the caller.
VOID *EFIAPI PoolRealloc(IN UINTN CurrentSize, IN UINTN WantedSize, IN VOID *CurrentBuffer OPTIONAL) {
  VOID *Buffer = PoolAllocZero(WantedSize);
  if (Buffer != nullptr && CurrentBuffer != nullptr) {
    CopyMem(Buffer, CurrentBuffer, CurrentSize < WantedSize ? CurrentSize : WantedSize);
    PoolFree(CurrentBuffer);
  }
  return Buffer;
}

VOID EFIAPI PoolFree(IN VOID *Buffer) {
  ASSERT_EFI_ERROR(gBS->FreePool(Buffer));
}
