// Quick sort of arrays of fixed-size elements, and the compare functions the shell sorts with.
#pragma once

#include <Uefi.h>

// Compares two elements through pointers to them: negative, 0 or positive.
using SORT_COMPARE = INTN(EFIAPI *)(IN CONST VOID *Buffer1, IN CONST VOID *Buffer2);

// Sorts Count elements of ItemSize bytes in place; Buffer is scratch room for one element. Not stable.
VOID EFIAPI QuickSortRecurse(IN OUT VOID *BufferToSort, IN UINTN Count, IN UINTN ItemSize,
                             IN SORT_COMPARE CompareFunction, IN VOID *Buffer);

// Case-insensitive order of two CHAR16 * elements through the Unicode collation protocol.
INTN EFIAPI CaseInsensitiveStringCompare(IN CONST VOID *Buffer1, IN CONST VOID *Buffer2);

// Order of two EFI_DEVICE_PATH_PROTOCOL * elements by their text forms, without regard to case;
// NULL paths first.
INTN EFIAPI DevicePathTextCompare(IN CONST VOID *Buffer1, IN CONST VOID *Buffer2);

// Sorts Count device-path pointers in place with DevicePathTextCompare.
VOID EFIAPI QuickSortBuffer(IN OUT VOID *BufferToSort, IN UINTN Count);
