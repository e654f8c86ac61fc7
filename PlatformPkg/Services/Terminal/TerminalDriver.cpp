// The terminal driver: on each serial port it is connected to, a child handle whose path is the port's with a
// terminal-type node (PC-ANSI unless the connecting path names another), carrying simple text in and out. A
// port it already drives takes the type a later connecting path names, as a console variable may, and the
// port's path as it is then.
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverBinding.h>

#include "TerminalImpl.h"

// Runs terminals on serial ports as a bus driver. Start opens the port BY_DRIVER, and
// StartTerminal then creates the child handle and opens the port once more on the child's behalf.
// That second open is the only link from port to terminal: TerminalOfPort searches for it, and no
// list is kept. Start on a port already driven just renames its terminal. Stop takes the children
// apart when given some, and releases the port when given none.
EFI_STATUS EFIAPI TerminalEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINT32 DriverVersion = 0x10;

// A missing path or a bare end node keeps the default set here; any other node must name a
// terminal type, or the connection is refused.
bool RequestedType(EFI_DEVICE_PATH_PROTOCOL *Remaining, TERMINAL_TYPE *Type) {
  *Type = TerminalPcAnsi;
  return Remaining == nullptr || IsDevicePathEnd(Remaining) || TerminalTypeOfNode(Remaining, Type);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  TERMINAL_TYPE Type;
  if (!RequestedType(Remaining, &Type)) {
    return EFI_UNSUPPORTED;
  }
  VOID *Interface = nullptr;
  // TEST_PROTOCOL leaves no open behind, so there is nothing to close. The port needs a path
  // because the child's path is built from it.
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, &Interface, This->DriverBindingHandle,
                                        Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &Interface, This->DriverBindingHandle, Controller,
                             EFI_OPEN_PROTOCOL_BY_DRIVER);
  // Only a path that names a type is let through on a port already driven; a plain reconnect falls
  // to the error return below.
  if (Status == EFI_ALREADY_STARTED && Remaining != nullptr && !IsDevicePathEnd(Remaining)) {
    return EFI_SUCCESS;  // ours already: Start gives it the type named
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The probe's open must go, or Start would see EFI_ALREADY_STARTED and look for a terminal that
  // was never made.
  gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// The terminal's own path: the port's with the type's vendor node; NULL without pool.
EFI_DEVICE_PATH_PROTOCOL *TerminalPath(EFI_DEVICE_PATH_PROTOCOL *PortPath, TERMINAL_TYPE Type) {
  // The node length is stored low byte first: a 4-byte header and a 16-byte GUID give {20, 0}.
  VENDOR_DEVICE_PATH Node{{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
                          *TerminalTypeGuid(Type)};
  // The result is a new pool allocation holding copies of both parts; the caller owns it and frees
  // it.
  return AppendDeviceNode(PortPath, &Node.Header);
}

// Also takes a terminal that StartTerminal only half built: the record was zeroed, so a path or
// event not yet made is still null and is skipped. Its protocols must not be installed any more,
// as they live in this record.
VOID FreeTerminal(TERMINAL_DEV *Terminal) {
  TerminalTextInClose(Terminal);
  if (Terminal->DevicePath != nullptr) {
    PoolFree(Terminal->DevicePath);
  }
  PoolFree(Terminal);
}

EFI_STATUS StartTerminal(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_SERIAL_IO_PROTOCOL *SerialIo,
                         TERMINAL_TYPE Type) {
  auto *Terminal = static_cast<TERMINAL_DEV *>(PoolAllocZero(sizeof(TERMINAL_DEV)));
  if (Terminal == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Terminal->Signature = TERMINAL_DEV_SIGNATURE;
  Terminal->Controller = Controller;
  Terminal->SerialIo = SerialIo;
  Terminal->Type = Type;
  Terminal->DevicePath = TerminalPath(GetHandleDevicePath(Controller), Type);
  TerminalTextOutInit(Terminal);
  // Without a path the input is not set up, so its wait event stays null and FreeTerminal has none
  // to close.
  EFI_STATUS Status = Terminal->DevicePath == nullptr ? EFI_OUT_OF_RESOURCES : TerminalTextInInit(Terminal);
  if (!EFI_ERROR(Status)) {
    // Terminal->Handle is still null from the zeroed pool, which makes this call create a new
    // handle for the child.
    Status = gBS->InstallMultipleProtocolInterfaces(
        &Terminal->Handle, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid,
        &Terminal->TextIn, &gEfiSimpleTextOutProtocolGuid, &Terminal->TextOut, nullptr);
  }
  if (EFI_ERROR(Status)) {
    FreeTerminal(Terminal);
    return Status;
  }
  VOID *Interface = nullptr;
  // Records the child as a user of the port. The firmware finds the children to pass to Stop
  // through such opens, and TerminalOfPort finds the terminal the same way.
  gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &Interface, This->DriverBindingHandle, Terminal->Handle,
                    EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  return EFI_SUCCESS;
}

// The terminal this driver made on the port, or NULL.
TERMINAL_DEV *TerminalOfPort(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Opens = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Controller, &gEfiSerialIoProtocolGuid, &Opens, &Count))) {
    return nullptr;
  }
  TERMINAL_DEV *Terminal = nullptr;
  for (UINTN Index = 0; Index < Count && Terminal == nullptr; ++Index) {
    VOID *Interface = nullptr;
    // The driver's own BY_DRIVER open is in this list too; the attribute test skips it. In a
    // BY_CHILD_CONTROLLER entry, ControllerHandle is the child's handle.
    if (Opens[Index].AgentHandle == This->DriverBindingHandle &&
        (Opens[Index].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 &&
        !EFI_ERROR(gBS->HandleProtocol(Opens[Index].ControllerHandle, &gEfiSimpleTextOutProtocolGuid, &Interface))) {
      Terminal = TerminalFromTextOut(static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(Interface));
    }
  }
  gBS->FreePool(Opens);
  return Terminal != nullptr && Terminal->Signature == TERMINAL_DEV_SIGNATURE ? Terminal : nullptr;
}

// Names the port's terminal after the port's path as it is now (its settings may have changed it) and the
// type given: the terminal answers to that name from now on.
EFI_STATUS Rename(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, TERMINAL_TYPE Type) {
  TERMINAL_DEV *Terminal = TerminalOfPort(This, Controller);
  if (Terminal == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = TerminalPath(GetHandleDevicePath(Controller), Type);
  if (Path == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN Size = GetDevicePathSize(Path);
  // Comparing the sizes first keeps CompareMem inside both paths. An unchanged name ends here,
  // which spares the terminal's users a reinstallation.
  if (Size == GetDevicePathSize(Terminal->DevicePath) && CompareMem(Path, Terminal->DevicePath, Size) == 0) {
    PoolFree(Path);
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status =
      gBS->ReinstallProtocolInterface(Terminal->Handle, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, Path);
  if (EFI_ERROR(Status)) {
    PoolFree(Path);
    return Status;
  }
  // The old path is freed only now that the handle carries the new one. On the failure return
  // above it is still installed and stays the terminal's name.
  PoolFree(Terminal->DevicePath);
  Terminal->DevicePath = Path;
  Terminal->Type = Type;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  TERMINAL_TYPE Type;
  if (!RequestedType(Remaining, &Type)) {
    return EFI_UNSUPPORTED;
  }
  EFI_SERIAL_IO_PROTOCOL *SerialIo = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&SerialIo),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  // This status means that this very driver holds the port; a port held by another driver gives a
  // different error and is left alone.
  if (Status == EFI_ALREADY_STARTED) {
    return Rename(This, Controller, Type);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = StartTerminal(This, Controller, SerialIo, Type);
  // StartTerminal has already freed its own record, so only the port is left to release.
  if (EFI_ERROR(Status)) {
    gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Controller);
  }
  return Status;
}

EFI_STATUS StopTerminal(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_HANDLE Child) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Child, &gEfiSimpleTextOutProtocolGuid, &Interface, This->DriverBindingHandle,
                                  Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_DEVICE_ERROR;
  }
  TERMINAL_DEV *Terminal = TerminalFromTextOut(static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(Interface));
  if (Terminal->Signature != TERMINAL_DEV_SIGNATURE) {
    return EFI_DEVICE_ERROR;
  }
  // The child's open of the port is dropped before the uninstall and put back if that fails, so a
  // terminal that could not be stopped is still found by TerminalOfPort.
  gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Child);
  const EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid, &Terminal->TextIn,
      &gEfiSimpleTextOutProtocolGuid, &Terminal->TextOut, nullptr);
  if (EFI_ERROR(Status)) {
    VOID *SerialIo = nullptr;
    gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &SerialIo, This->DriverBindingHandle, Child,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    return Status;
  }
  // Safe to release only after the uninstall, since the path and both text protocols belong to
  // this record.
  FreeTerminal(Terminal);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  // The firmware stops the children first and then calls once more with none, which is when the
  // port itself is given up.
  if (Count == 0) {
    return gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Controller);
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (const EFI_STATUS Stopped = StopTerminal(This, Controller, Children[Index]); EFI_ERROR(Stopped)) {
      // One child that fails does not keep the others from being stopped; the last error is the
      // one returned.
      Status = Stopped;
    }
  }
  return Status;
}

constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, DriverVersion, nullptr, nullptr};

}  // namespace

EFI_STATUS EFIAPI TerminalEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // Sets up gBS, which the installation below already uses.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  gBinding.ImageHandle = ImageHandle;
  // With the image handle given here, the binding is installed on the image's own handle instead
  // of a new one.
  gBinding.DriverBindingHandle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &gBinding, nullptr);
}
