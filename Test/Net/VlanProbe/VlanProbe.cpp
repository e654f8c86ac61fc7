// A probe of Vlanset's driver model and configuration access on the firmware's card: a second start, stops with
// a child list the driver did not make, the form's title, the storage's answers, the browser actions it does not
// handle, then a disconnect, a reconnect and the unload. Every step prints one line the test compares.
#include <Library/BaseLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>

#include "VlanConfigImpl.h"

// Finds the first handle that carries a VLAN configuration, the driver that opened it and that
// driver's private record, then takes the driver through start, stop, storage, disconnect,
// reconnect and unload. The finders give VlanProbeEntry its handles, and ProbeStorage calls the
// record's configuration access directly, without the browser or the routing protocol between
// them. Order matters: steps that read the record come before the disconnect, after which it may
// be gone, and the unload comes last because it takes the driver away. Once the card is found, a
// failing step is printed but does not stop the run.
EFI_STATUS EFIAPI VlanProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// HandleProtocol takes a pointer to a non-const GUID, so the constant needs a writable object
// whose address can be passed.
constinit EFI_GUID mPrivateGuid = kVlanConfigPrivateGuid;

EFI_HANDLE FindNic() {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiVlanConfigProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  // A successful lookup returns at least one handle, so index 0 exists. The handle is copied out
  // before the array that held it is freed.
  EFI_HANDLE Nic = Handles[0];
  gBS->FreePool(Handles);
  return Nic;
}

// The driver that opened the card's VLAN configuration for itself.
EFI_HANDLE FindVlanDriver(EFI_HANDLE Nic) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN Count = 0;
  EFI_HANDLE Agent = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocolInformation(Nic, &gEfiVlanConfigProtocolGuid, &Entries, &Count))) {
    for (UINTN Index = 0; Index < Count && Agent == nullptr; Index++) {
      // Attributes is a set of flags, so the bit is tested instead of the whole value: an open by
      // driver that is also exclusive still matches.
      if ((Entries[Index].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
        Agent = Entries[Index].AgentHandle;
      }
    }
    gBS->FreePool(Entries);
  }
  return Agent;
}

// The private GUID tags a card the driver has started, and its interface is the record itself. A
// null result therefore doubles as "not started", which the check after the reconnect relies on.
VLAN_FORM_PRIVATE *Record(EFI_HANDLE Nic) {
  VOID *Interface = nullptr;
  return EFI_ERROR(gBS->HandleProtocol(Nic, &mPrivateGuid, &Interface)) ? nullptr
                                                                        : static_cast<VLAN_FORM_PRIVATE *>(Interface);
}

VOID Report(CONST CHAR16 *What, EFI_STATUS Status) {
  PrintToConOut(u"vlanprobe: %s: %r\r\n", What, Status);
}

VOID ProbeStorage(VLAN_FORM_PRIVATE *PrivateData) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = &PrivateData->ConfigAccess;
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;
  // A null request asks for the whole storage. The width in the answer is hexadecimal: 0x68 is 6 *
  // 16 + 8 = 104 bytes.
  EFI_STATUS Status = Access->ExtractConfig(Access, nullptr, &Progress, &Results);
  PrintToConOut(u"vlanprobe: extract all: %r, progress %s, %s\r\n", Status, Progress == nullptr ? u"none" : u"set",
                Results != nullptr && StrStr(Results, u"&OFFSET=0&WIDTH=0000000000000068&VALUE=") != nullptr
                    ? u"104 bytes"
                    : u"other");
  if (Results != nullptr) {
    PoolFree(Results);
  }
  CHAR16 Other[] = u"GUID=00000000000000000000000000000000&NAME=0041&PATH=00";
  Status = Access->RouteConfig(Access, Other, &Progress);
  // The pointers are compared, not the texts: "at start" means Progress points to the first
  // character of Other.
  PrintToConOut(u"vlanprobe: route other: %r, progress %s\r\n", Status, Progress == Other ? u"at start" : u"moved");
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  EFI_IFR_TYPE_VALUE Value{};
  Report(u"retrieve", Access->Callback(Access, EFI_BROWSER_ACTION_RETRIEVE, VLAN_ADD_QUESTION_ID, 0, &Value, &Request));
  Report(u"form open", Access->Callback(Access, EFI_BROWSER_ACTION_FORM_OPEN, 0, 0, &Value, &Request));
}

}  // namespace

EFI_STATUS EFIAPI VlanProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_STATUS Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  EFI_HANDLE Nic = FindNic();
  EFI_HANDLE Driver = Nic != nullptr ? FindVlanDriver(Nic) : nullptr;
  EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
  VLAN_FORM_PRIVATE *PrivateData = Nic != nullptr ? Record(Nic) : nullptr;
  // The binding lookup stands last so that it runs with a driver handle already known not to be
  // null.
  if (EFI_ERROR(Status) || Driver == nullptr || PrivateData == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(Driver, &gEfiDriverBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding)))) {
    Report(u"no started card", EFI_NOT_FOUND);
    return EFI_NOT_FOUND;
  }
  PrintToConOut(u"vlanprobe: binding version %x\r\n", Binding->Version);
  Report(u"second start", Binding->Start(Binding, Nic, nullptr));
  // The count passed to Stop is 2, so the array needs two valid entries; the same form handle
  // fills both.
  EFI_HANDLE Children[2] = {PrivateData->DriverHandle, PrivateData->DriverHandle};
  Report(u"stop two children", Binding->Stop(Binding, Nic, 2, Children));
  // One child this time, but it is the card's own handle and not the form handle in the record.
  EFI_HANDLE Stranger[1] = {Nic};
  Report(u"stop another child", Binding->Stop(Binding, Nic, 1, Stranger));
  EFI_STRING Help = HiiLookupString(PrivateData->HiiHandle, STR_VLAN_FORM_SET_TITLE_HELP, "en-US");
  PrintToConOut(u"vlanprobe: help %s\r\n", Help != nullptr ? Help : u"missing");
  if (Help != nullptr) {
    PoolFree(Help);
  }
  ProbeStorage(PrivateData);

  // Copied out now because PrivateData is not read again after the disconnect, while the form's
  // handle is still needed to ask whether its protocol is gone.
  EFI_HANDLE Form = PrivateData->DriverHandle;
  Report(u"disconnect", gBS->DisconnectController(Nic, Driver, nullptr));
  VOID *Interface = nullptr;
  PrintToConOut(u"vlanprobe: after disconnect: tag %r, form %r\r\n",
                gBS->HandleProtocol(Nic, &mPrivateGuid, &Interface),
                gBS->HandleProtocol(Form, &gEfiHiiConfigAccessProtocolGuid, &Interface));
  // With no driver named, the firmware picks from the drivers it has, so the next line looks for
  // the record again to see that the card was really taken.
  Report(u"reconnect", gBS->ConnectController(Nic, nullptr, nullptr, TRUE));
  Report(u"started again", Record(Nic) != nullptr ? EFI_SUCCESS : EFI_NOT_STARTED);
  Report(u"unload", gBS->UnloadImage(Driver));
  PrintToConOut(u"vlanprobe: after unload: tag %r, binding %r\r\n", gBS->HandleProtocol(Nic, &mPrivateGuid, &Interface),
                gBS->HandleProtocol(Driver, &gEfiDriverBindingProtocolGuid, &Interface));
  return EFI_SUCCESS;
}
