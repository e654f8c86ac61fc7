// EFI_VLAN_CONFIG_PROTOCOL on the card's handle. Each VLAN is a service on a child handle of its own; the
// list is kept in a non-volatile variable named by the card's MAC address, so VLANs come back at the next start.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "MnpImpl.h"
#include "ServiceDriver.h"

namespace {

// Adds, lists and removes the VLANs of a card and writes the list back after each change. Set and
// Remove alter the live services through MnpAddService and MnpRemoveService, then call SaveVlans,
// which rewrites the whole variable from the device's service list; MnpRestoreVlans goes the other
// way and builds services from the variable. The service with VLAN ID 0 is the card's own, and is
// not counted, stored, listed or removed here.
constexpr EFI_GUID kVlanVariableGuid = {0x2b6e84c1, 0x5d0f, 0x4e9a, {0x93, 0x1c, 0x7a, 0x44, 0x0e, 0xd2, 0x6b, 0x18}};
// Without the runtime attribute the variable is out of reach once boot services end.
constexpr UINT32 kVlanVariableAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The stored form of one VLAN: ID 100 with priority 3 is the bytes 64 00 03 00.
struct VLAN_RECORD {
  UINT16 VlanId;
  UINT8 Priority;
  UINT8 Reserved;
};
// Size and layout must stay as they are, or lists saved earlier would be read wrongly.
static_assert(sizeof(VLAN_RECORD) == 4);

// Twelve upper-case hex digits of the card's address and a NUL.
VOID VariableName(MNP_DEVICE *Device, CHAR16 (&Name)[2 * 32 + 1]) {
  static constexpr CHAR16 kDigits[] = u"0123456789ABCDEF";
  const EFI_SIMPLE_NETWORK_MODE *Mode = Device->Snp->Mode;
  // EFI_MAC_ADDRESS holds 32 bytes, which bounds the name at 64 digits and a NUL; a 6-byte address
  // puts the NUL at Name[12].
  const UINT32 Size = Mode->HwAddressSize < 32 ? Mode->HwAddressSize : 32;
  for (UINT32 Index = 0; Index < Size; Index++) {
    // High half first: the byte 0x5A gives 5 and then A.
    Name[2 * Index] = kDigits[Mode->CurrentAddress.Addr[Index] >> 4];
    Name[2 * Index + 1] = kDigits[Mode->CurrentAddress.Addr[Index] & 0x0F];
  }
  Name[2 * Size] = u'\0';
}

UINTN VlanCount(MNP_DEVICE *Device) {
  UINTN Count = 0;
  FOR_EACH_LINK_SAFE(Link, Next, &Device->Services) {
    Count += RecordOf<MNP_SERVICE>(Link)->VlanId != 0 ? 1 : 0;
  }
  return Count;
}

EFI_STATUS SaveVlans(MNP_DEVICE *Device) {
  CHAR16 Name[2 * 32 + 1];
  VariableName(Device, Name);
  const UINTN Count = VlanCount(Device);
  if (Count == 0) {
    // Setting no attributes and no data deletes the variable; having none to delete counts as
    // success.
    const EFI_STATUS Status = gRT->SetVariable(Name, const_cast<EFI_GUID *>(&kVlanVariableGuid), 0, 0, nullptr);
    return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
  }
  auto *Records = static_cast<VLAN_RECORD *>(PoolAllocZero(Count * sizeof(VLAN_RECORD)));
  if (Records == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Index = 0;
  FOR_EACH_LINK_SAFE(Link, Next, &Device->Services) {
    MNP_SERVICE *Service = RecordOf<MNP_SERVICE>(Link);
    // The same test as in VlanCount, so Index ends at Count and stays within Records.
    if (Service->VlanId != 0) {
      Records[Index++] = {Service->VlanId, Service->Priority, 0};
    }
  }
  const EFI_STATUS Status = gRT->SetVariable(Name, const_cast<EFI_GUID *>(&kVlanVariableGuid), kVlanVariableAttributes,
                                             Count * sizeof(VLAN_RECORD), Records);
  PoolFree(Records);
  return Status;
}

EFI_STATUS EFIAPI Set(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId, UINT8 Priority) {
  if (This == nullptr || VlanId == 0 || VlanId > VLAN_ID_MAX || Priority > 7) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_DEVICE *Device = MNP_DEVICE_FROM_VLAN_CONFIG(This);
  MNP_SERVICE *Service = MnpFindService(Device, VlanId);
  if (Service != nullptr) {
    // A known VLAN just gets the new priority; its service and children stay.
    Service->Priority = Priority;
  } else {
    EFI_STATUS Status = MnpAddService(Device, VlanId, Priority, &Service);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return SaveVlans(Device);
}

EFI_STATUS EFIAPI Find(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 *VlanId, UINT16 *NumberOfVlan,
                       EFI_VLAN_FIND_DATA **Entries) {
  if (This == nullptr || NumberOfVlan == nullptr || Entries == nullptr ||
      (VlanId != nullptr && *VlanId > VLAN_ID_MAX)) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_DEVICE *Device = MNP_DEVICE_FROM_VLAN_CONFIG(This);
  *NumberOfVlan = 0;
  *Entries = nullptr;
  // The count of all VLANs is an upper bound for the matches: with three VLANs and one asked for,
  // three entries are allocated and one is filled.
  const UINTN Count = VlanCount(Device);
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  auto *Found = static_cast<EFI_VLAN_FIND_DATA *>(PoolAllocZero(Count * sizeof(EFI_VLAN_FIND_DATA)));
  if (Found == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT16 Matched = 0;
  FOR_EACH_LINK_SAFE(Link, Next, &Device->Services) {
    MNP_SERVICE *Service = RecordOf<MNP_SERVICE>(Link);
    // A null VlanId asks for all of them; an ID of 0 matches none and ends in EFI_NOT_FOUND.
    if (Service->VlanId != 0 && (VlanId == nullptr || *VlanId == Service->VlanId)) {
      Found[Matched].VlanId = Service->VlanId;
      Found[Matched].Priority = Service->Priority;
      Matched++;
    }
  }
  if (Matched == 0) {
    PoolFree(Found);
    return EFI_NOT_FOUND;
  }
  *NumberOfVlan = Matched;
  *Entries = Found;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Remove(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId) {
  if (This == nullptr || VlanId > VLAN_ID_MAX) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_DEVICE *Device = MNP_DEVICE_FROM_VLAN_CONFIG(This);
  // ID 0 is turned away before the lookup, which could otherwise find the card's own service.
  MNP_SERVICE *Service = VlanId == 0 ? nullptr : MnpFindService(Device, VlanId);
  if (Service == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = MnpRemoveService(Service);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return SaveVlans(Device);
}

}  // namespace

VOID MnpInitializeVlanConfig(OUT EFI_VLAN_CONFIG_PROTOCOL *Protocol) {
  *Protocol = {Set, Find, Remove};
}

VOID MnpRestoreVlans(IN MNP_DEVICE *Device) {
  CHAR16 Name[2 * 32 + 1];
  VariableName(Device, Name);
  UINTN Size = 0;
  // Asks for the size alone, so EFI_BUFFER_TOO_SMALL means there is data. A size of 12 is three
  // records; 10 is no whole number of them and is ignored.
  if (gRT->GetVariable(Name, const_cast<EFI_GUID *>(&kVlanVariableGuid), nullptr, &Size, nullptr) !=
          EFI_BUFFER_TOO_SMALL ||
      Size % sizeof(VLAN_RECORD) != 0) {
    return;
  }
  auto *Records = static_cast<VLAN_RECORD *>(PoolAlloc(Size));
  if (Records == nullptr) {
    return;
  }
  if (!EFI_ERROR(gRT->GetVariable(Name, const_cast<EFI_GUID *>(&kVlanVariableGuid), nullptr, &Size, Records))) {
    for (UINTN Index = 0; Index < Size / sizeof(VLAN_RECORD); Index++) {
      const VLAN_RECORD &Record = Records[Index];
      MNP_SERVICE *Service = nullptr;
      // A record that is not a VLAN (a damaged variable) is skipped, not trusted.
      if (Record.VlanId != 0 && Record.VlanId <= VLAN_ID_MAX && Record.Priority <= 7 &&
          MnpFindService(Device, Record.VlanId) == nullptr) {
        // An ID that already has a service does not get here, so the first of two equal records
        // wins. If an add fails, the remaining records are still tried.
        MnpAddService(Device, Record.VlanId, Record.Priority, &Service);
      }
    }
  }
  PoolFree(Records);
}
