// A driver-model driver for the tests: on a bus controller it makes two children, each with a child
// protocol and opened BY_CHILD_CONTROLLER; on a child it adds a leaf protocol. It keeps an event and pool
// per started controller, so that a test can see that every Stop gives them back, and it can be unloaded.
#include <Uefi.h>

#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

#include "TestProtocols.h"

namespace {

constexpr UINTN kChildren = 2;
// At most four buses can be started at once; a further Start gets EFI_OUT_OF_RESOURCES.
constexpr UINTN kBuses = 4;

// One slot per started bus controller. A null controller marks the slot as free, and a null child
// marks one already removed.
struct Bus {
  EFI_HANDLE controller;
  EFI_HANDLE children[kChildren];
  EFI_EVENT event;
  VOID *pool;
};

// constinit guarantees that these need no constructor run before the entry point.
constinit EFI_BOOT_SERVICES *gBs = nullptr;
constinit EFI_HANDLE gImage = nullptr;
constinit Bus gBuses[kBuses] = {};
// Only the addresses of these two serve as interfaces; uninstalling has to pass the same address
// that was installed.
constinit int gChildInterface = 0;
constinit int gLeafInterface = 0;

// Called with nullptr it finds a free slot. For a child controller it finds nothing, which is how
// Stop tells the two kinds apart.
Bus *BusOf(EFI_HANDLE controller) {
  for (Bus &bus : gBuses) {
    if (bus.controller == controller) {
      return &bus;
    }
  }
  return nullptr;
}

// Tries the real BY_DRIVER open and closes it at once, so a successful check leaves the controller
// unchanged. An existing open is reported as such instead of as unsupported.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_GUID *protocols[] = {&gTestBusProtocolGuid, &gTestChildProtocolGuid};
  for (EFI_GUID *protocol : protocols) {
    VOID *interface = nullptr;
    EFI_STATUS status = gBs->OpenProtocol(Controller, protocol, &interface, This->DriverBindingHandle, Controller,
                                          EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (!EFI_ERROR(status)) {
      gBs->CloseProtocol(Controller, protocol, This->DriverBindingHandle, Controller);
      return EFI_SUCCESS;
    }
    if (status == EFI_ALREADY_STARTED || status == EFI_ACCESS_DENIED) {
      return status;
    }
  }
  return EFI_UNSUPPORTED;
}

// An EVT_NOTIFY_SIGNAL event has to have a notify function, even one that does nothing.
VOID EFIAPI Ignore(EFI_EVENT, VOID *) {}

EFI_STATUS StartBus(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller) {
  // The slot is looked for before anything is opened, so a full table leaves nothing to undo.
  Bus *bus = BusOf(nullptr);
  if (bus == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  VOID *interface = nullptr;
  EFI_STATUS status = gBs->OpenProtocol(Controller, &gTestBusProtocolGuid, &interface, This->DriverBindingHandle,
                                        Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    return status;
  }
  bus->controller = Controller;
  gBs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, &bus->event);
  gBs->AllocatePool(EfiBootServicesData, 32, &bus->pool);
  for (EFI_HANDLE &child : bus->children) {
    // A null handle makes InstallProtocolInterface create a new one and store it in the slot.
    child = nullptr;
    gBs->InstallProtocolInterface(&child, &gTestChildProtocolGuid, EFI_NATIVE_INTERFACE, &gChildInterface);
    // Records the child as belonging to this controller, which lets DisconnectController find it
    // and hand it to Stop.
    gBs->OpenProtocol(Controller, &gTestBusProtocolGuid, &interface, This->DriverBindingHandle, child,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  // TEST_PROTOCOL only asks whether the bus protocol is there and needs no matching close.
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBs->OpenProtocol(Controller, &gTestBusProtocolGuid, &interface, This->DriverBindingHandle, Controller,
                                   EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return StartBus(This, Controller);
  }
  EFI_STATUS status = gBs->OpenProtocol(Controller, &gTestChildProtocolGuid, &interface, This->DriverBindingHandle,
                                        Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    return status;
  }
  // The handle is not null, so the leaf protocol is added to the child itself instead of to a new
  // handle.
  EFI_HANDLE leaf = Controller;
  return gBs->InstallProtocolInterface(&leaf, &gTestLeafProtocolGuid, EFI_NATIVE_INTERFACE, &gLeafInterface);
}

// A bus is stopped in two steps: calls that list children remove just those, and a call with none
// releases the bus itself. The children must therefore go first.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  Bus *bus = BusOf(Controller);
  if (bus == nullptr) {
    gBs->UninstallProtocolInterface(Controller, &gTestLeafProtocolGuid, &gLeafInterface);
    return gBs->CloseProtocol(Controller, &gTestChildProtocolGuid, This->DriverBindingHandle, Controller);
  }
  for (UINTN i = 0; i < NumberOfChildren; ++i) {
    for (EFI_HANDLE &child : bus->children) {
      if (child != nullptr && child == ChildHandleBuffer[i]) {
        // The child's open of the bus protocol is closed first, while its handle still exists;
        // removing its last protocol destroys the handle.
        gBs->CloseProtocol(Controller, &gTestBusProtocolGuid, This->DriverBindingHandle, child);
        EFI_STATUS status = gBs->UninstallProtocolInterface(child, &gTestChildProtocolGuid, &gChildInterface);
        if (EFI_ERROR(status)) {
          return status;
        }
        child = nullptr;
      }
    }
  }
  if (NumberOfChildren != 0) {
    return EFI_SUCCESS;
  }
  // Returns what StartBus took, then clears the slot so BusOf(nullptr) can find it again.
  gBs->CloseEvent(bus->event);
  gBs->FreePool(bus->pool);
  gBs->CloseProtocol(Controller, &gTestBusProtocolGuid, This->DriverBindingHandle, Controller);
  *bus = Bus{};
  return EFI_SUCCESS;
}

// Not const, because the entry point fills in the two handles before it installs the binding.
constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};

// Disconnects each started bus with all its children, which runs Stop and frees the slots. The
// binding goes last, because disconnecting needs it.
EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  for (Bus &bus : gBuses) {
    if (bus.controller != nullptr) {
      gBs->DisconnectController(bus.controller, ImageHandle, nullptr);
    }
  }
  return gBs->UninstallProtocolInterface(ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Set before any other call, since every function here reaches boot services through this
  // pointer.
  gBs = SystemTable->BootServices;
  gImage = ImageHandle;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status =
      gBs->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) {
    return status;
  }
  // Registering the handler is what allows UnloadImage to unload a driver that is still resident.
  loaded->Unload = Unload;
  gBinding.ImageHandle = ImageHandle;
  gBinding.DriverBindingHandle = ImageHandle;
  EFI_HANDLE handle = ImageHandle;
  return gBs->InstallProtocolInterface(&handle, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE, &gBinding);
}
