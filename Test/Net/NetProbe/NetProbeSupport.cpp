/*
 * Helpers that the probe commands build on, mostly thin wraps around boot services that turn a
 * lookup or a wait into one call. A command usually gets its words from the image's load options,
 * looks up a card by the service it carries, creates a child there and destroys it through the
 * same binding. The finders return null when nothing matches, while the child and address helpers
 * pass the firmware's status on. Nothing is kept between calls: handle buffers are freed before
 * returning, and the argument words point into the image's own load options.
 */
#include "NetProbeSupport.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/Ip4Config2.h>
#include <Protocol/LoadedImage.h>

// Races Event against a one-shot timer. A timer that can't be created counts as a time-out.
BOOLEAN ProbeWait(IN EFI_EVENT Event, IN UINTN Milliseconds) {
  EFI_EVENT Timer = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Timer))) {
    return FALSE;
  }
  // Timers count in units of 100 ns, so 10000 make a millisecond: 5000 ms becomes 50000000.
  gBS->SetTimer(Timer, TimerRelative, static_cast<UINT64>(Milliseconds) * 10000);
  // WaitForEvent checks the events in order, so Event wins when both are signaled. It also clears
  // the signal it reports, which leaves Event ready for another wait.
  EFI_EVENT Events[2] = {Event, Timer};
  // Starting at the timer's index makes a failed WaitForEvent read as a time-out.
  UINTN Index = 1;
  gBS->WaitForEvent(2, Events, &Index);
  gBS->CloseEvent(Timer);
  return Index == 0;
}

VOID ProbeIdle(IN UINTN Milliseconds) {
  // Stall takes microseconds, so each step is 10 ms. The division rounds down: 100 gives 10 steps,
  // anything below 10 returns at once.
  for (UINTN Step = 0; Step < Milliseconds / 10; Step++) {
    gBS->Stall(10000);
  }
}

// Takes the first handle whose VLAN number equals VlanId. A handle with no VLAN node, or with no
// device path, counts as 0, so asking for 0 finds an untagged card and passes over VLAN handles.
EFI_HANDLE ProbeFindHandle(IN EFI_GUID *Protocol, IN UINT16 VlanId) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, Protocol, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_HANDLE Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
    UINT16 Vlan = 0;
    if (!EFI_ERROR(
            gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Path)))) {
      // Nodes vary in size and hold their length as two bytes, low byte first: 6 and 0 mean the
      // next node starts 6 bytes on. If several VLAN nodes occur, the last one counts.
      for (EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node->Type != END_DEVICE_PATH_TYPE;
           Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<UINT8 *>(Node) +
                                                               (Node->Length[0] | Node->Length[1] << 8))) {
        if (Node->Type == MESSAGING_DEVICE_PATH && Node->SubType == MSG_VLAN_DP) {
          Vlan = reinterpret_cast<VLAN_DEVICE_PATH *>(Node)->VlanId;
        }
      }
    }
    if (Vlan == VlanId) {
      Found = Handles[Index];
    }
  }
  // LocateHandleBuffer allocates the list and leaves freeing it to the caller; the handle picked
  // from it stays valid.
  PoolFree(Handles);
  return Found;
}

EFI_STATUS ProbeCreateChild(IN EFI_HANDLE Handle, IN EFI_GUID *Binding, IN EFI_GUID *Protocol, OUT EFI_HANDLE *Child,
                            OUT VOID **Interface) {
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(Handle, Binding, reinterpret_cast<VOID **>(&Service));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Child = nullptr;
  // The null handle asks the service to make a new one rather than add its protocol to an existing
  // handle.
  Status = Service->CreateChild(Service, Child);
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(*Child, Protocol, Interface);
  }
  return Status;
}

EFI_STATUS ProbeDestroyChild(IN EFI_HANDLE Handle, IN EFI_GUID *Binding, IN EFI_HANDLE Child) {
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(Handle, Binding, reinterpret_cast<VOID **>(&Service));
  return EFI_ERROR(Status) ? Status : Service->DestroyChild(Service, Child);
}

BOOLEAN ProbeParseIp(IN CONST CHAR16 *Text, OUT EFI_IPv4_ADDRESS *Address) {
  CHAR16 *End = nullptr;
  // End is read only after a successful parse, and it must be at the terminator, so an address
  // with other text behind it is refused.
  return Text != nullptr && !EFI_ERROR(StrParseIpv4Address(Text, &End, Address)) && *End == u'\0';
}

VOID ProbePrintMac(IN CONST CHAR16 *Label, IN CONST UINT8 *Mac) {
  PrintToConOut(u"%s%02x:%02x:%02x:%02x:%02x:%02x\r\n", Label, Mac[0], Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]);
}

// Reads four bytes in network order, so a pointer into a received packet serves as well as an
// address structure.
VOID ProbePrintIp(IN CONST CHAR16 *Label, IN CONST UINT8 *Ip) {
  PrintToConOut(u"%s%d.%d.%d.%d\r\n", Label, Ip[0], Ip[1], Ip[2], Ip[3]);
}

// A handle must carry both the name and the driver binding protocol, and the English name must
// match exactly.
EFI_HANDLE ProbeFindDriverImage(IN CONST CHAR16 *Name) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiComponentName2ProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_HANDLE Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; Index++) {
    EFI_COMPONENT_NAME2_PROTOCOL *Names = nullptr;
    EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
    CHAR16 *DriverName = nullptr;
    if (!EFI_ERROR(
            gBS->HandleProtocol(Handles[Index], &gEfiComponentName2ProtocolGuid, reinterpret_cast<VOID **>(&Names))) &&
        !EFI_ERROR(
            gBS->HandleProtocol(Handles[Index], &gEfiDriverBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding))) &&
        !EFI_ERROR(Names->GetDriverName(Names, const_cast<CHAR8 *>("en"), &DriverName)) &&
        StrCompare(DriverName, Name) == 0) {
      // UnloadImage needs the image handle, which may differ from the handle that the binding is
      // installed on.
      Found = Binding->ImageHandle;
    }
  }
  PoolFree(Handles);
  return Found;
}

EFI_STATUS ProbeSetStation(IN EFI_HANDLE Nic, IN CONST EFI_IPv4_ADDRESS &Station, IN CONST EFI_IPv4_ADDRESS &Mask) {
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, reinterpret_cast<VOID **>(&Config2));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_IP4_CONFIG2_MANUAL_ADDRESS Manual = {Station, Mask};
  return Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, sizeof(Manual), &Manual);
}

// Appends to Arguments, so the caller passes it zeroed. With "probe arp" the space at index 5
// becomes a terminator and Words[0] points at index 6. Empty load options leave Count as it was
// and still succeed.
EFI_STATUS ProbeImageWords(IN EFI_HANDLE ImageHandle, OUT PROBE_ARGUMENTS *Arguments) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Text = static_cast<CHAR16 *>(Image->LoadOptions);
  const UINTN Characters = Image->LoadOptionsSize / sizeof(CHAR16);
  bool First = true;
  for (UINTN Index = 0; Index < Characters && Text[Index] != u'\0';) {
    while (Index < Characters && Text[Index] == u' ') {
      Text[Index++] = u'\0';
    }
    if (Index >= Characters || Text[Index] == u'\0') {
      break;
    }
    // The first word is the image's name and is skipped; words beyond PROBE_MAX_WORDS are dropped
    // without an error.
    if (!First && Arguments->Count < PROBE_MAX_WORDS) {
      Arguments->Words[Arguments->Count++] = Text + Index;
    }
    First = false;
    while (Index < Characters && Text[Index] != u' ' && Text[Index] != u'\0') {
      Index++;
    }
  }
  return EFI_SUCCESS;
}
