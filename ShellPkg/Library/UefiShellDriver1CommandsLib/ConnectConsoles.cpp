// The console devices the console variables name: each instance of a variable's device path is connected down
// to its last node; a USB console needs the PCI root bridges and USB host controllers connected first.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/PciIo.h>
#include <Protocol/PciRootBridgeIo.h>

#include "Driver1Commands.h"

namespace {

constexpr CONST CHAR16 *kConsoleVariables[] = {u"ConInDev", u"ConOutDev", u"ErrOutDev", u"ErrOut", u"ConIn", u"ConOut"};

constexpr UINT8 kSerialBusClass = 0x0C;
constexpr UINT8 kUsbSubClass = 0x03;

// The variable's value as a new pool buffer of *Size bytes.
EFI_STATUS ReadConsoleVariable(CONST CHAR16 *Name, VOID **Value, UINTN *Size) {
  *Size = 0;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, nullptr, Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_UNSUPPORTED;
  }
  *Value = PoolAllocZero(*Size);
  if (*Value == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, nullptr, Size, *Value);
  if (EFI_ERROR(Status)) {
    PoolFree(*Value);
    *Value = nullptr;
  }
  return Status;
}

BOOLEAN IsUsbConsole(CONST EFI_DEVICE_PATH_PROTOCOL *Instance) {
  return DevicePathType(Instance) == MESSAGING_DEVICE_PATH &&
         (DevicePathSubType(Instance) == MSG_USB_CLASS_DP || DevicePathSubType(Instance) == MSG_USB_WWID_DP);
}

// Runs Visit on every handle that carries Protocol; EFI_NOT_FOUND and the like when there is none.
template <typename Visit>
EFI_STATUS ForEachHandleWith(CONST EFI_GUID *Protocol, Visit &&Each) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  const EFI_STATUS Status =
      gBS->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(Protocol), nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ShellPoolGuard Guard{Handles};
  for (UINTN Index = 0; Index < Count; Index++) {
    Each(Handles[Index]);
  }
  return EFI_SUCCESS;
}

BOOLEAN ConnectUsbConsole(EFI_DEVICE_PATH_PROTOCOL *Instance) {
  if (EFI_ERROR(ForEachHandleWith(&gEfiPciRootBridgeIoProtocolGuid, [](EFI_HANDLE Bridge) {
        gBS->ConnectController(Bridge, nullptr, nullptr, FALSE);
      }))) {
    return FALSE;
  }
  BOOLEAN Connected = FALSE;
  ForEachHandleWith(&gEfiPciIoProtocolGuid, [Instance, &Connected](EFI_HANDLE Function) {
    EFI_PCI_IO_PROTOCOL *PciIo = nullptr;
    UINT8 ClassCode[3] = {};
    if (EFI_ERROR(gBS->HandleProtocol(Function, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID **>(&PciIo))) ||
        EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, 9, sizeof(ClassCode), ClassCode))) {
      return;
    }
    if (ClassCode[2] == kSerialBusClass && ClassCode[1] == kUsbSubClass &&
        !EFI_ERROR(gBS->ConnectController(Function, nullptr, Instance, FALSE))) {
      Connected = TRUE;
    }
  });
  return Connected;
}

// Connects the deepest handle on the path again and again until the whole path is reached or nothing moves.
BOOLEAN ConnectPath(EFI_DEVICE_PATH_PROTOCOL *Instance) {
  EFI_HANDLE Previous = nullptr;
  for (;;) {
    EFI_DEVICE_PATH_PROTOCOL *Remaining = Instance;
    EFI_HANDLE Handle = nullptr;
    if (EFI_ERROR(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Handle)) || Handle == Previous) {
      return FALSE;
    }
    Previous = Handle;
    if (EFI_ERROR(gBS->ConnectController(Handle, nullptr, Remaining, FALSE))) {
      return FALSE;
    }
    if (IsDevicePathEnd(Remaining)) {
      return TRUE;
    }
  }
}

// The instance at *Cursor (of the *Left bytes) as a whole path of its own; the cursor moves behind it, or to
// NULL after the last instance.
EFI_DEVICE_PATH_PROTOCOL *TakeInstance(EFI_DEVICE_PATH_PROTOCOL **Cursor, UINTN *Left) {
  EFI_DEVICE_PATH_PROTOCOL *End = *Cursor;
  while (!IsEndTypeDevicePathNode(End)) {
    End = DevicePathNextNode(End);
  }
  const UINTN Size = static_cast<UINTN>(reinterpret_cast<UINT8 *>(End) - reinterpret_cast<UINT8 *>(*Cursor));
  auto *Copy = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocZero(Size + END_DEVICE_PATH_LENGTH));
  if (Copy != nullptr) {
    CopyMem(Copy, *Cursor, Size);
    DevicePathSetEnd(reinterpret_cast<UINT8 *>(Copy) + Size);
  }
  const BOOLEAN Last = IsDevicePathEnd(End);
  const UINTN Taken = Size + DevicePathNodeSize(End);
  *Cursor = Last ? nullptr : DevicePathNextNode(End);
  *Left = Last ? 0 : *Left - Taken;
  return Copy;
}

}  // namespace

EFI_STATUS ConnectConsoleVariable(IN CONST CHAR16 *VariableName) {
  VOID *Value = nullptr;
  UINTN Size = 0;
  if (const EFI_STATUS Status = ReadConsoleVariable(VariableName, &Value, &Size); EFI_ERROR(Status)) {
    return Status;
  }
  ShellPoolGuard Guard{Value};
  auto *Cursor = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Value);
  BOOLEAN Connected = FALSE;
  while (Cursor != nullptr) {
    if (!IsDevicePathWellFormed(Cursor, Size)) {
      return EFI_UNSUPPORTED;
    }
    EFI_DEVICE_PATH_PROTOCOL *Instance = TakeInstance(&Cursor, &Size);
    if (Instance == nullptr) {
      return EFI_UNSUPPORTED;
    }
    ShellPoolGuard InstanceGuard{Instance};
    if (IsUsbConsole(Instance) ? ConnectUsbConsole(Instance) : ConnectPath(Instance)) {
      Connected = TRUE;
    }
  }
  return Connected ? EFI_SUCCESS : EFI_NOT_FOUND;
}

BOOLEAN ConnectConsoleVariables() {
  BOOLEAN Every = TRUE;
  for (CONST CHAR16 *Name : kConsoleVariables) {
    if (EFI_ERROR(ConnectConsoleVariable(Name))) {
      Every = FALSE;
    }
  }
  return Every;
}
