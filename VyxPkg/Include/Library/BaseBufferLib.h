// Bounded helpers over caller buffers: an ASCII append that never writes past DestMax, and a scan of a
// GUID array.
#pragma once

#include <Uefi.h>

// Appends Source behind the text in Destination (DestMax bytes). EFI_INVALID_PARAMETER for a NULL
// argument or DestMax 0 or above the string limit, EFI_BAD_BUFFER_SIZE when Destination holds no
// terminator, EFI_BUFFER_TOO_SMALL when Source does not fit, EFI_ACCESS_DENIED when the ranges overlap.
RETURN_STATUS EFIAPI AsciiStrAppendBounded(IN OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source);

// The first of the whole 16-byte entries within Length that equals Guid, or NULL.
VOID *EFIAPI ScanGuidInBuffer(IN CONST VOID *Buffer, IN UINTN Length, IN CONST EFI_GUID *Guid);
