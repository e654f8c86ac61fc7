// EFI_DRIVER_HEALTH_PROTOCOL: a driver's report of the health of its controllers, and their repair.
#pragma once

#include "Uefi/UefiBaseType.h"
#include "Uefi/UefiInternalFormRepresentation.h"

// Lets a platform ask a driver how its controllers are doing and act on the answer.
// GetHealthStatus returns one of these states, and the state picks the next step: Repair, a
// configuration form, a reconnect or a reboot. After a step the status is asked for again, as one
// fix may uncover another need.
enum EFI_DRIVER_HEALTH_STATUS : UINT32 {
  EfiDriverHealthStatusHealthy,
  EfiDriverHealthStatusRepairRequired,
  EfiDriverHealthStatusConfigurationRequired,
  EfiDriverHealthStatusFailed,
  EfiDriverHealthStatusReconnectRequired,
  EfiDriverHealthStatusRebootRequired,
};

// Ended by an entry whose HiiHandle is NULL.
struct EFI_DRIVER_HEALTH_HII_MESSAGE {
  EFI_HII_HANDLE HiiHandle;
  EFI_STRING_ID StringId;
  UINT64 MessageCode;
};

using EFI_DRIVER_HEALTH_REPAIR_NOTIFY = EFI_STATUS(EFIAPI *)(IN UINTN Value, IN UINTN Limit);

struct EFI_DRIVER_HEALTH_PROTOCOL {
  // With both handles NULL the answer covers all controllers the driver manages. A returned
  // message list is the caller's to free.
  EFI_STATUS(EFIAPI *GetHealthStatus)
  (IN EFI_DRIVER_HEALTH_PROTOCOL *This, IN EFI_HANDLE ControllerHandle OPTIONAL, IN EFI_HANDLE ChildHandle OPTIONAL,
   OUT EFI_DRIVER_HEALTH_STATUS *HealthStatus, OUT EFI_DRIVER_HEALTH_HII_MESSAGE **MessageList OPTIONAL,
   OUT EFI_HII_HANDLE *FormHiiHandle OPTIONAL);
  EFI_STATUS(EFIAPI *Repair)
  (IN EFI_DRIVER_HEALTH_PROTOCOL *This, IN EFI_HANDLE ControllerHandle, IN EFI_HANDLE ChildHandle OPTIONAL,
   IN EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify OPTIONAL);
};

inline constinit EFI_GUID gEfiDriverHealthProtocolGuid = {
    0x2a534210, 0x9280, 0x41d8, {0xae, 0x79, 0xca, 0xda, 0x01, 0xa2, 0xb1, 0x27}};
