// The extended SCSI pass-thru of a session: one target (ID 0) with the configured LUN. A command that
// finds the session dropped logs in again once first.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>

#include "IScsiCommand.h"
#include "IScsiDriver.h"

namespace {

// Target IDs are byte arrays of TARGET_MAX_BYTES. All 0xff asks an enumeration to start, and all
// zero is the one target there is.
BOOLEAN AllBytes(const UINT8 *Target, UINT8 Value) {
  for (UINT32 Index = 0; Index < TARGET_MAX_BYTES; Index++) {
    if (Target[Index] != Value) {
      return FALSE;
    }
  }
  return TRUE;
}

// The configured bytes are taken as they lie, without a byte swap, so the result compares directly
// with the LUN values this protocol hands out and gets back.
UINT64 BootLun(const ISCSI_SESSION *Session) {
  UINT64 Lun = 0;
  CopyMem(&Lun, Session->Config.BootLun, sizeof(Lun));
  return Lun;
}

// A null Target is simply not ours, so callers need no check of their own before this.
BOOLEAN OurTarget(const ISCSI_SESSION *Session, const UINT8 *Target, UINT64 Lun) {
  return Target != nullptr && AllBytes(Target, 0) && Lun == BootLun(Session);
}

// Runs the command to its end before returning; the event is not used, so a caller gets the result
// from the return value and the packet.
EFI_STATUS EFIAPI PassThru(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, UINT8 *Target, UINT64 Lun,
                           EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet, EFI_EVENT) {
  if (This == nullptr || Packet == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ISCSI_SESSION *Session = &IscsiDataFromPassThru(This)->Session;
  if (!OurTarget(Session, Target, Lun)) {
    return EFI_INVALID_PARAMETER;
  }
  // Both packet fields carry the room in and the length used out. The caller's values are kept so
  // that a second attempt starts from them and not from what the first one left.
  const UINT32 Asked = Packet->InTransferLength;
  const UINT8 SenseRoom = Packet->SenseDataLength;
  // Starts as the one status that keeps the loop going, so the first attempt is made. Any other
  // result, good or bad, ends it.
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  // A session lost before or during the command: one new login and one more try.
  for (UINT32 Attempt = 0; Attempt < 2 && Status == EFI_DEVICE_ERROR; Attempt++) {
    // Tested on each attempt: a session found dropped is logged in before the first try, and one
    // that drops during it before the second. If it is still logged in after a device error, the
    // command is just sent again.
    if (!Session->LoggedIn) {
      DEBUG_MSG(DebugLevelWarning, "Scsiwire: logging in again\n");
      const EFI_STATUS Login = IscsiLoginSession(Session);
      // A failed login ends the call at once, without using the second attempt.
      if (EFI_ERROR(Login)) {
        Packet->HostAdapterStatus = EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OTHER;
        return EFI_DEVICE_ERROR;
      }
    }
    Packet->InTransferLength = Asked;
    Packet->SenseDataLength = SenseRoom;
    Status = IscsiExecuteScsiCommand(Session, Session->Config.BootLun, Packet);
  }
  return Status;
}

// The walk has one step: all 0xff yields target 0 with the boot LUN, and passing that pair back
// yields EFI_NOT_FOUND as the end. Any other pair was not returned by this function and is
// invalid.
EFI_STATUS EFIAPI GetNextTargetLun(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, UINT8 **Target, UINT64 *Lun) {
  if (This == nullptr || Target == nullptr || *Target == nullptr || Lun == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ISCSI_SESSION *Session = &IscsiDataFromPassThru(This)->Session;
  if (AllBytes(*Target, 0xff)) {
    ZeroMem(*Target, TARGET_MAX_BYTES);
    *Lun = BootLun(Session);
    return EFI_SUCCESS;
  }
  return OurTarget(Session, *Target, *Lun) ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

// The same walk over targets alone, with no LUN to compare.
EFI_STATUS EFIAPI GetNextTarget(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, UINT8 **Target) {
  if (This == nullptr || Target == nullptr || *Target == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (AllBytes(*Target, 0xff)) {
    ZeroMem(*Target, TARGET_MAX_BYTES);
    return EFI_SUCCESS;
  }
  return AllBytes(*Target, 0) ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

// The iSCSI node: TCP, no digests, the authentication configured, the LUN, portal group 1 and the target's name.
EFI_STATUS EFIAPI BuildDevicePath(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, UINT8 *Target, UINT64 Lun,
                                  EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (This == nullptr || DevicePath == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ISCSI_SESSION *Session = &IscsiDataFromPassThru(This)->Session;
  if (!OurTarget(Session, Target, Lun)) {
    return EFI_NOT_FOUND;
  }
  // Counts the NUL. The scan is bounded one short of the array, so the result is at most the
  // array's size.
  const UINTN NameSize = AsciiStrnLenS(Session->Config.TargetName, sizeof(Session->Config.TargetName) - 1) + 1;
  auto *Node = reinterpret_cast<ISCSI_DEVICE_PATH *>(
      CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, static_cast<UINT16>(sizeof(ISCSI_DEVICE_PATH) + NameSize)));
  if (Node == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Node->NetworkProtocol = 0;
  Node->LoginOption = Session->Chap.ChapType == ISCSI_CHAP_NONE      ? ISCSI_LOGIN_OPTION_AUTHMETHOD_NON
                      : Session->Chap.ChapType == ISCSI_CHAP_ONE_WAY ? ISCSI_LOGIN_OPTION_CHAP_UNI
                                                                     : 0;  // mutual CHAP
  Node->Lun = Lun;
  Node->TargetPortalGroupTag = 1;
  // The name follows directly after the fixed part of the node, in the room that NameSize added.
  CopyMem(Node + 1, Session->Config.TargetName, NameSize - 1);  // the node came zeroed: the NUL is there
  *DevicePath = &Node->Header;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetTargetLun(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                               UINT8 **Target, UINT64 *Lun) {
  if (This == nullptr || DevicePath == nullptr || Target == nullptr || *Target == nullptr || Lun == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The size is checked before the copy below, which reads a whole ISCSI_DEVICE_PATH.
  if (DevicePathType(DevicePath) != MESSAGING_DEVICE_PATH || DevicePathSubType(DevicePath) != MSG_ISCSI_DP ||
      DevicePathNodeSize(DevicePath) < sizeof(ISCSI_DEVICE_PATH)) {
    return EFI_UNSUPPORTED;
  }
  ISCSI_DEVICE_PATH Node;
  // Nodes in a device path may be unaligned, so the fields are read from a local copy.
  CopyMem(&Node, DevicePath, sizeof(Node));
  ISCSI_SESSION *Session = &IscsiDataFromPassThru(This)->Session;
  // The LUN alone decides the match; the name behind the node is not compared.
  if (Node.Lun != BootLun(Session)) {
    return EFI_NOT_FOUND;
  }
  ZeroMem(*Target, TARGET_MAX_BYTES);
  *Lun = Node.Lun;
  return EFI_SUCCESS;
}

// A reset is a new login.
EFI_STATUS EFIAPI ResetChannel(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_ERROR(IscsiLoginSession(&IscsiDataFromPassThru(This)->Session)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// The session has a single LUN, so resetting it is the same new login as resetting the channel.
EFI_STATUS EFIAPI ResetTargetLun(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, UINT8 *Target, UINT64 Lun) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!OurTarget(&IscsiDataFromPassThru(This)->Session, Target, Lun)) {
    return EFI_INVALID_PARAMETER;
  }
  return ResetChannel(This);
}

}  // namespace

// Filled by position, so the order must follow the protocol's members. The first, Mode, is null in
// this template.
const EFI_EXT_SCSI_PASS_THRU_PROTOCOL gIscsiPassThruTemplate = {
    nullptr, PassThru, GetNextTargetLun, BuildDevicePath, GetTargetLun, ResetChannel, ResetTargetLun, GetNextTarget};

ISCSI_CONTROLLER_DATA *IscsiDataFromPassThru(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru) {
  // Steps back from the member to the structure around it, so the pointer must be to the PassThru
  // inside an ISCSI_CONTROLLER_DATA, not to a copy of the protocol elsewhere. The signature check
  // catches a wrong one only where asserts are enabled.
  auto *Data = reinterpret_cast<ISCSI_CONTROLLER_DATA *>(reinterpret_cast<UINT8 *>(PassThru) -
                                                         OFFSET_OF(ISCSI_CONTROLLER_DATA, PassThru));
  ASSERT(Data->Signature == ISCSI_CONTROLLER_SIGNATURE);
  return Data;
}
