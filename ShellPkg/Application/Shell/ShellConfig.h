// Build-time settings of the shell image.
#pragma once

#include <Uefi.h>

// The supplier line of the banner.
inline constexpr CONST CHAR16 *kShellSupplier = u"Quellix";
// Seconds of the start-up count-down when -delay does not say otherwise.
inline constexpr UINTN kShellDefaultStartupDelay = 5;
// Screens of scroll-back the console logger keeps.
inline constexpr UINTN kShellHistoryScreens = 3;
