// The names of the load-option and order variables of each option type.
#pragma once

#include <Library/UefiBootManagerLib.h>

// "Boot", "Driver", ... by type.
const CHAR16 *LoadOptionTypeName(LOAD_OPTION_TYPE Type);
// "BootOrder", ... by type; NULL for platform recovery, which has no order.
const CHAR16 *LoadOptionOrderName(LOAD_OPTION_TYPE Type);

// "Boot####" and the like, in upper-case hex; the buffer holds the longest such name.
struct LoadOptionName {
  CHAR16 Text[sizeof("PlatformRecovery####")];
  LoadOptionName(LOAD_OPTION_TYPE Type, UINTN Number);
};

inline constexpr UINT32 LoadOptionVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// The lowest free number, where a variable that already holds Reusable (when given) counts as free.
EFI_STATUS LowestFreeOptionNumberFor(LOAD_OPTION_TYPE OptionType, const LOAD_OPTION_RECORD *Reusable,
                                     UINT16 *FreeOptionNumber);
