// The handles of the HII database and the form sets of a handle that belong to a class.
#include <Library/HiiConfigLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

// Byte offsets inside a form-set op-code; the class GUIDs follow the flags.
constexpr UINTN GuidAt = 2, TitleAt = 18, HelpAt = 20, FlagsAt = 22;

}  // namespace

// Gives a pool array that ends with a null handle and that the caller frees. Null stands for a
// failure and also for a database that reports no size to allocate.
EFI_HII_HANDLE *EFIAPI HiiListPackageListHandles() {
  UINTN Size = 0;
  if (gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // The extra zeroed entry is the null handle that ends the array.
  auto *Handles = static_cast<EFI_HII_HANDLE *>(PoolAllocZero(Size + sizeof(EFI_HII_HANDLE)));
  if (Handles == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, Handles))) {
    PoolFree(Handles);
    return nullptr;
  }
  return Handles;
}

// The outputs are written only on a match and stay untouched otherwise. The search does not stop
// at a match, so with several the last one is kept.
BOOLEAN EFIAPI HiiFindFormSetByClass(IN EFI_HII_HANDLE HiiHandle, IN CONST EFI_GUID *ClassGuid,
                                     OUT EFI_STRING_ID *FormSetTitle, OUT EFI_STRING_ID *FormSetHelp,
                                     OUT EFI_GUID *FormSetGuid) {
  EFI_IFR_FORM_SET *FormSets = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(HiiListFormSetOpCodes(HiiHandle, &FormSets, &Size))) {
    // When the pool runs out, HiiListFormSetOpCodes still hands back the op-codes gathered so far,
    // so they are freed here.
    if (FormSets != nullptr) {
      PoolFree(FormSets);
    }
    return FALSE;
  }
  BOOLEAN Found = FALSE;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(FormSets);
  for (UINTN Offset = 0, Length; Offset + sizeof(EFI_IFR_OP_HEADER) <= Size; Offset += Length) {
    const UINT8 *OpCode = Bytes + Offset;
    // The top bit of this byte is the scope flag and not part of the length.
    Length = OpCode[1] & 0x7F;
    // A length of zero would keep the loop at the same offset for ever.
    if (Length < sizeof(EFI_IFR_OP_HEADER)) {
      break;
    }
    if (Length < sizeof(EFI_IFR_FORM_SET)) {
      continue;
    }
    // Only the class GUIDs the op-code has room for are read.
    UINTN Classes = OpCode[FlagsAt] & 0x3;
    // The fixed part is 23 bytes and a GUID 16, so an op-code of 39 bytes has room for (39 - 23) /
    // 16 = 1 class even if its flags claim 2.
    const UINTN Room = (Length - sizeof(EFI_IFR_FORM_SET)) / sizeof(EFI_GUID);
    Classes = Classes < Room ? Classes : Room;
    for (UINTN Index = 0; Index < Classes; ++Index) {
      if (CompareMem(OpCode + sizeof(EFI_IFR_FORM_SET) + Index * sizeof(EFI_GUID), ClassGuid, sizeof(EFI_GUID)) == 0) {
        *FormSetTitle = UnalignedRead16(OpCode + TitleAt);
        *FormSetHelp = UnalignedRead16(OpCode + HelpAt);
        CopyMem(FormSetGuid, OpCode + GuidAt, sizeof(EFI_GUID));
        Found = TRUE;
      }
    }
  }
  PoolFree(FormSets);
  return Found;
}
