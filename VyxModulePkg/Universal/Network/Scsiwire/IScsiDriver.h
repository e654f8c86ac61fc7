// The record of a controller the driver started: its session and the pass-thru child that carries it.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/ExtScsiPassThru.h>
#include <Protocol/IScsiInitiatorName.h>

#include "IScsiSession.h"

inline constexpr UINT32 ISCSI_CONTROLLER_SIGNATURE = 0x41445349;  // "ISDA"

struct ISCSI_CONTROLLER_DATA {
  UINT32 Signature;
  EFI_HANDLE Image;
  EFI_HANDLE Controller;
  UINTN PrivateTag;
  EFI_HANDLE TcpChild;
  EFI_EVENT ExitBootServicesEvent;
  EFI_EXT_SCSI_PASS_THRU_PROTOCOL PassThru;
  EFI_EXT_SCSI_PASS_THRU_MODE PassThruMode;
  EFI_HANDLE PassThruHandle;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  ISCSI_SESSION Session;
};

extern const EFI_EXT_SCSI_PASS_THRU_PROTOCOL gIscsiPassThruTemplate;
extern EFI_ISCSI_INITIATOR_NAME_PROTOCOL gIscsiInitiatorName;

ISCSI_CONTROLLER_DATA *IscsiDataFromPassThru(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru);
// The record whose tag, installed on its controller, this is.
ISCSI_CONTROLLER_DATA *IscsiDataFromTag(IN UINTN *Tag);
