// Decoding of SCSU-compressed strings (the standard compression scheme for Unicode) to UCS-2.
#pragma once

#include <Uefi.h>

namespace Hii {

// Decodes In up to and including the first decoded NUL. *Consumed gets the bytes read, *Length the
// characters before the NUL; Out (room for *Length + 1 characters, or NULL to only measure) gets them
// and the NUL. Text outside the basic plane, reserved tags and input ending early are refused with
// EFI_INVALID_PARAMETER.
EFI_STATUS ScsuDecode(const UINT8 *In, UINTN Available, CHAR16 *Out, UINTN *Length, UINTN *Consumed);

}  // namespace Hii
