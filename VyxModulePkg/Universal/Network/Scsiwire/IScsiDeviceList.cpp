// iSCSIDeviceList: a count byte, then per controller its MAC address (32 bytes), the address size and the
// VLAN id. A stored list that does not hold together deletes nothing; it is only replaced.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/IScsiInitiatorName.h>
#include <Protocol/ManagedNetwork.h>

#include "IScsiConfig.h"
#include "IScsiConfigNv.h"
#include "IScsiDeviceList.h"
#include "IScsiNames.h"

namespace {

#pragma pack(push, 1)
// Keeps a stored list of the network controllers present, so that settings of a removed one can be
// deleted. A refresh gathers the current controllers, reads the old list, deletes the settings of
// entries that match no current controller, and then writes the new list. This record is both the
// working form and the stored one, so its packed size of 32 + 1 + 2 = 35 bytes must not change.
struct ISCSI_NIC_INFO {
  EFI_MAC_ADDRESS Mac;
  UINT8 HwAddressSize;
  UINT16 VlanId;
};
#pragma pack(pop)
static_assert(sizeof(ISCSI_NIC_INFO) == 35);

constexpr UINTN kMostEntries = 255;  // the count is one byte
constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// The name and the GUID below are not const because the variable services take pointers to
// non-const data.
CHAR16 kListName[] = u"iSCSIDeviceList";
constinit EFI_GUID mListGuid = kIscsiConfigFormSetGuid;

// The sizes are compared first: a stored size is unchecked, but once it equals that of a current
// controller it cannot exceed the 32 address bytes compared.
BOOLEAN SameNic(const ISCSI_NIC_INFO &One, const ISCSI_NIC_INFO &Other) {
  return One.HwAddressSize == Other.HwAddressSize && One.VlanId == Other.VlanId &&
         CompareMem(One.Mac.Addr, Other.Mac.Addr, One.HwAddressSize) == 0;
}

// The variable name is derived from the address and VLAN. A stored entry with an unusable address
// size is skipped, as no name can be made from it.
VOID DeleteSettings(const ISCSI_NIC_INFO &Gone) {
  CHAR16 Name[32 * 3 + 5];
  if (Gone.HwAddressSize == 0 || Gone.HwAddressSize > sizeof(Gone.Mac.Addr) ||
      EFI_ERROR(IscsiMacText(Gone.Mac.Addr, Gone.HwAddressSize, Gone.VlanId, Name, sizeof(Name) / sizeof(Name[0])))) {
    return;
  }
  // Writing zero bytes deletes a variable. The same name is used under two GUIDs, so both must go.
  gRT->SetVariable(Name, &gEfiIScsiInitiatorNameProtocolGuid, kAttributes, 0, nullptr);
  gRT->SetVariable(Name, &gIscsiChapConfigGuid, kAttributes, 0, nullptr);
}

// The current controllers, one per network device and VLAN, in handle order; their number in *Count.
ISCSI_NIC_INFO *CurrentNics(UINTN *Count) {
  EFI_HANDLE *Handles = nullptr;
  UINTN HandleCount = 0;
  *Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiManagedNetworkServiceBindingProtocolGuid, nullptr,
                                        &HandleCount, &Handles))) {
    return nullptr;
  }
  auto *Nics = static_cast<ISCSI_NIC_INFO *>(PoolAllocZero((HandleCount + 1) * sizeof(ISCSI_NIC_INFO)));
  if (Nics == nullptr) {
    PoolFree(Handles);
    return nullptr;
  }
  // An entry counts only once its address is read, so a handle that fails leaves its slot to the
  // next one.
  for (UINTN Index = 0; Index < HandleCount && *Count < kMostEntries; ++Index) {
    ISCSI_NIC_INFO &Nic = Nics[*Count];
    UINTN Size = 0;
    if (!EFI_ERROR(NetGetHandleMacAddress(Handles[Index], &Nic.Mac, &Size)) && Size <= sizeof(Nic.Mac.Addr)) {
      Nic.HwAddressSize = UINT8(Size);
      Nic.VlanId = NetGetHandleVlanId(Handles[Index]);
      ++*Count;
    }
  }
  PoolFree(Handles);
  return Nics;
}

}  // namespace

VOID IscsiRefreshDeviceList() {
  UINTN Count = 0;
  ISCSI_NIC_INFO *Nics = CurrentNics(&Count);
  // Without a controller list, for instance when no handle carries the protocol, nothing stored is
  // touched.
  if (Nics == nullptr) {
    return;
  }
  UINTN Size = 0;
  // The first read has no buffer and only asks for the size, so EFI_BUFFER_TOO_SMALL is the answer
  // for an existing list.
  EFI_STATUS Status = gRT->GetVariable(kListName, &mListGuid, nullptr, &Size, nullptr);
  UINT8 *Stored = Status == EFI_BUFFER_TOO_SMALL ? static_cast<UINT8 *>(PoolAlloc(Size)) : nullptr;
  if (Stored != nullptr) {
    Status = gRT->GetVariable(kListName, &mListGuid, nullptr, &Size, Stored);
  }
  // The count is checked against the bytes really read: two entries need at least 71.
  if (!EFI_ERROR(Status) && Stored != nullptr && Size >= 1 && Size >= 1 + Stored[0] * sizeof(ISCSI_NIC_INFO)) {
    // Entries of current controllers are moved to the front; what stays behind them is gone.
    auto *Entries = reinterpret_cast<ISCSI_NIC_INFO *>(Stored + 1);
    const UINTN StoredCount = Stored[0];
    UINTN Kept = 0;
    for (UINTN Index = 0; Index < Count && Kept < StoredCount; ++Index) {
      // With A, B, C stored and C, A present, the swaps give C, B, A and then C, A, B, leaving B
      // to be deleted. The search goes on after a match so that duplicates are kept as well.
      for (UINTN Look = Kept; Look < StoredCount; ++Look) {
        if (SameNic(Entries[Look], Nics[Index])) {
          const ISCSI_NIC_INFO Swap = Entries[Kept];
          Entries[Kept++] = Entries[Look];
          Entries[Look] = Swap;
        }
      }
    }
    for (UINTN Gone = Kept; Gone < StoredCount; ++Gone) {
      DeleteSettings(Entries[Gone]);
    }
  }
  // A malformed list was read without error and is replaced. If memory for reading it ran out,
  // Status is still EFI_BUFFER_TOO_SMALL and the old list stays.
  if (!EFI_ERROR(Status) || Status == EFI_NOT_FOUND) {  // another read error leaves the list as it is
    const UINTN ListSize = 1 + Count * sizeof(ISCSI_NIC_INFO);
    auto *List = static_cast<UINT8 *>(PoolAlloc(ListSize));
    if (List != nullptr) {
      List[0] = UINT8(Count);
      CopyMem(List + 1, Nics, Count * sizeof(ISCSI_NIC_INFO));
      gRT->SetVariable(kListName, &mListGuid, kAttributes, ListSize, List);
      PoolFree(List);
    }
  }
  if (Stored != nullptr) {
    PoolFree(Stored);
  }
  PoolFree(Nics);
}
