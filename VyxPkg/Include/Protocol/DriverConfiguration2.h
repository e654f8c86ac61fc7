// EFI_DRIVER_CONFIGURATION2_PROTOCOL: the older way a driver sets, checks and resets its options.
#pragma once

#include <Uefi.h>

// Lets a platform show, check and reset the options a driver keeps for a controller or one of its
// children. SetOptions and ForceDefaults report through this enum what must follow before the
// change takes effect, from nothing up to a platform restart. The caller carries that step out,
// not the driver.
enum EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED : UINT32 {
  EfiDriverConfigurationActionNone = 0,
  EfiDriverConfigurationActionStopController = 1,
  EfiDriverConfigurationActionRestartController = 2,
  EfiDriverConfigurationActionRestartPlatform = 3,
  // Evaluates to 4, one past the last action, and serves as a bound rather than as an action.
  EfiDriverConfigurationActionMaximum
};

inline constexpr UINT32 EFI_DRIVER_CONFIGURATION_SAFE_DEFAULTS = 0x00000000;

struct EFI_DRIVER_CONFIGURATION2_PROTOCOL;

using EFI_DRIVER_CONFIGURATION2_SET_OPTIONS = EFI_STATUS(EFIAPI *)(
    IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *This, IN EFI_HANDLE ControllerHandle, IN EFI_HANDLE ChildHandle OPTIONAL,
    IN CHAR8 *Language, OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);
using EFI_DRIVER_CONFIGURATION2_OPTIONS_VALID = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *This,
                                                                     IN EFI_HANDLE ControllerHandle,
                                                                     IN EFI_HANDLE ChildHandle OPTIONAL);
using EFI_DRIVER_CONFIGURATION2_FORCE_DEFAULTS = EFI_STATUS(EFIAPI *)(
    IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *This, IN EFI_HANDLE ControllerHandle, IN EFI_HANDLE ChildHandle OPTIONAL,
    IN UINT32 DefaultType, OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);

// DriverConfiguration.h reuses this struct under the older protocol's name, so a change of layout
// reaches both. Only the GUID tells a caller which form SupportedLanguages has.
struct EFI_DRIVER_CONFIGURATION2_PROTOCOL {
  EFI_DRIVER_CONFIGURATION2_SET_OPTIONS SetOptions;
  EFI_DRIVER_CONFIGURATION2_OPTIONS_VALID OptionsValid;
  EFI_DRIVER_CONFIGURATION2_FORCE_DEFAULTS ForceDefaults;
  CHAR8 *SupportedLanguages;  // RFC 4646 tags
};
// Four members of pointer size, with no padding on 32-bit or 64-bit targets.
static_assert(sizeof(EFI_DRIVER_CONFIGURATION2_PROTOCOL) == 4 * sizeof(VOID *));

inline constinit EFI_GUID gEfiDriverConfiguration2ProtocolGuid = {
    0xbfd7dc1d, 0x24f1, 0x40d9, {0x82, 0xe7, 0x2e, 0x09, 0xbb, 0x6b, 0x4e, 0xbe}};
