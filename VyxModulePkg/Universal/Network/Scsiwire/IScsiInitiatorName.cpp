// The system's initiator name, kept in its variable and checked before it is stored.
#include <Library/UefiRuntimeServicesTableLib.h>

#include "IScsiConfig.h"
#include "IScsiDriver.h"
#include "IScsiNames.h"

namespace {

CHAR16 kNameVariable[] = u"I_NAME";

EFI_STATUS EFIAPI GetName(EFI_ISCSI_INITIATOR_NAME_PROTOCOL *, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return gRT->GetVariable(kNameVariable, &gEfiIScsiInitiatorNameProtocolGuid, nullptr, BufferSize, Buffer);
}

EFI_STATUS EFIAPI SetName(EFI_ISCSI_INITIATOR_NAME_PROTOCOL *, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*BufferSize > ISCSI_NAME_SIZE) {
    *BufferSize = ISCSI_NAME_SIZE;
    return EFI_INVALID_PARAMETER;
  }
  if (*BufferSize == 0) {
    return EFI_PROTOCOL_ERROR;
  }
  auto *Name = static_cast<CHAR8 *>(Buffer);
  // The name is stored with its terminator, which must be where the size says.
  if (Name[*BufferSize - 1] != '\0') {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = IscsiNormalizeIqn(Name, *BufferSize - 1);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gRT->SetVariable(kNameVariable, &gEfiIScsiInitiatorNameProtocolGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, *BufferSize, Buffer);
}

}  // namespace

EFI_ISCSI_INITIATOR_NAME_PROTOCOL gIscsiInitiatorName = {GetName, SetName};
