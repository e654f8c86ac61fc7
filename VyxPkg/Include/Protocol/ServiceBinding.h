// EFI_SERVICE_BINDING_PROTOCOL: the common form of every network service binding (children made on demand).
#pragma once

#include "Uefi/UefiBaseType.h"

struct EFI_SERVICE_BINDING_PROTOCOL;

using EFI_SERVICE_BINDING_CREATE_CHILD = EFI_STATUS(EFIAPI *)(IN EFI_SERVICE_BINDING_PROTOCOL *This,
                                                              IN OUT EFI_HANDLE *ChildHandle);
using EFI_SERVICE_BINDING_DESTROY_CHILD = EFI_STATUS(EFIAPI *)(IN EFI_SERVICE_BINDING_PROTOCOL *This,
                                                               IN EFI_HANDLE ChildHandle);

struct EFI_SERVICE_BINDING_PROTOCOL {
  EFI_SERVICE_BINDING_CREATE_CHILD CreateChild;
  EFI_SERVICE_BINDING_DESTROY_CHILD DestroyChild;
};
