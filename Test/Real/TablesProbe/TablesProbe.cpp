// Finds the DXE services table and the HOB list by GUID and checks their headers; returns an error when
// either is missing or malformed.
#include <Uefi.h>
#include <Guid/DxeServices.h>
#include <Guid/HobList.h>
#include <Pi/PiHob.h>

namespace {

// Looks up two entries of the system configuration table by GUID and validates what each points to
// before printing that it is there. The lookup yields null for an absent entry and both validators
// reject null, so an absent table and a malformed one end in the same message and status. The DXE
// services check comes first, and the HOB list is examined only if it passes.
void Say(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Text) {
  SystemTable->ConOut->OutputString(SystemTable->ConOut, const_cast<CHAR16 *>(Text));
}

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  const auto *X = reinterpret_cast<const UINT8 *>(&A);
  const auto *Y = reinterpret_cast<const UINT8 *>(&B);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (X[Index] != Y[Index]) {
      return false;
    }
  }
  return true;
}

VOID *FindTable(EFI_SYSTEM_TABLE *SystemTable, const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (SameGuid(SystemTable->ConfigurationTable[Index].VendorGuid, Guid)) {
      return SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

bool DxeServicesValid(const EFI_DXE_SERVICES *Table) {
  return Table != nullptr && Table->Hdr.Signature == DXE_SERVICES_SIGNATURE &&
         Table->Hdr.HeaderSize == sizeof(EFI_DXE_SERVICES) && Table->Dispatch != nullptr;
}

// A hand-off table first, then HOBs of 8-byte multiples up to an end HOB, within a sane bound.
bool HobListValid(const VOID *List) {
  const auto *Hob = static_cast<const EFI_HOB_GENERIC_HEADER *>(List);
  if (Hob == nullptr || Hob->HobType != EFI_HOB_TYPE_HANDOFF) {
    return false;
  }
  for (UINTN Walked = 0; Walked < 0x100000; Walked += Hob->HobLength) {
    // The end HOB is recognised before its length is looked at, so its own length does not affect
    // the result.
    if (Hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return true;
    }
    // A length below the header size, zero included, would stall the walk or land inside the
    // current header. The mask rejects lengths that are not multiples of 8: 12 & 7 is 4 and fails,
    // 56 & 7 is 0 and passes.
    if (Hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER) || (Hob->HobLength & 7) != 0) {
      return false;
    }
    Hob = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(reinterpret_cast<const UINT8 *>(Hob) + Hob->HobLength);
  }
  return false;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  if (!DxeServicesValid(static_cast<EFI_DXE_SERVICES *>(FindTable(SystemTable, gEfiDxeServicesTableGuid)))) {
    Say(SystemTable, u"Tables: dxe services missing\r\n");
    return EFI_NOT_FOUND;
  }
  Say(SystemTable, u"Tables: dxe services ok\r\n");
  if (!HobListValid(FindTable(SystemTable, gEfiHobListGuid))) {
    Say(SystemTable, u"Tables: hob list missing\r\n");
    return EFI_NOT_FOUND;
  }
  Say(SystemTable, u"Tables: hob list ok\r\n");
  return EFI_SUCCESS;
}
