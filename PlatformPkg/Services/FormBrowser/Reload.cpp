// The package lists of the database, and form sets that change while they are shown (drivers rebuild parts of
// their forms from callbacks).
#include "Browser.h"
#include "Storage.h"

namespace Browser {
namespace {

// Moves what the old form set knew into the new one: storage values, the values of questions without storage,
// and the driver it belongs to. Storages that are new are read from their driver.
EFI_STATUS CarryOver(FormSet &Old, FormSet &New) {
  New.HiiHandle = Old.HiiHandle;
  New.DriverHandle = Old.DriverHandle;
  New.Access = Old.Access;
  New.DevicePath = Old.DevicePath;
  Old.DevicePath = nullptr;
  for (UINTN Index = 0; Index < New.Storages.Count(); ++Index) {
    Storage &Store = New.Storages[Index];
    for (UINTN At = 0; At < Old.Storages.Count(); ++At) {
      Storage &Was = Old.Storages[At];
      if (Was.Id == Store.Id && Was.Kind == Store.Kind && Was.Size == Store.Size && Was.Edit != nullptr) {
        Store.Edit = Was.Edit;
        Store.Saved = Was.Saved;
        Was.Edit = Was.Saved = nullptr;
        break;
      }
    }
    if (Store.Edit == nullptr) {
      const EFI_STATUS Status = LoadStorage(New, Index);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  for (UINTN Index = 0; Index < New.Statements.Count(); ++Index) {
    Statement &Item = New.Statements[Index];
    Statement *Was = Item.Storage == kNoStorage ? FindQuestion(Old, Item.QuestionId) : nullptr;
    if (Was != nullptr && Was->Kind == Item.Kind && Was->Width == Item.Width) {
      Item.Value = Was->Value;
      Was->Value.Buffer = nullptr;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_HII_HANDLE *ListPackageLists(UINTN *Count) {
  UINTN Size = 0;
  *Count = 0;
  if (gHii.Database->ListPackageLists(gHii.Database, EFI_HII_PACKAGE_FORMS, nullptr, &Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  EFI_HII_HANDLE *Handles = static_cast<EFI_HII_HANDLE *>(Allocate(Size));
  if (Handles != nullptr &&
      EFI_ERROR(gHii.Database->ListPackageLists(gHii.Database, EFI_HII_PACKAGE_FORMS, nullptr, &Size, Handles))) {
    Free(Handles);
    return nullptr;
  }
  *Count = Size / sizeof(EFI_HII_HANDLE);
  return Handles;
}

UINT8 *ExportPackageList(EFI_HII_HANDLE Handle, UINTN *Size) {
  *Size = 0;
  if (gHii.Database->ExportPackageLists(gHii.Database, Handle, Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  UINT8 *List = static_cast<UINT8 *>(Allocate(*Size));
  if (List != nullptr && EFI_ERROR(gHii.Database->ExportPackageLists(
                             gHii.Database, Handle, Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List)))) {
    Free(List);
    List = nullptr;
  }
  return List;
}

VOID ReloadChangedFormSet(Session &S) {
  UINTN Size = 0;
  UINT8 *List = ExportPackageList(S.Set.HiiHandle, &Size);
  if (List == nullptr) {
    return;
  }
  FormSet Fresh{};
  const EFI_STATUS Status = ParseFormSet(List, Size, &S.Set.Guid, &Fresh);
  Free(List);
  // A form set that no longer parses is kept as it was shown.
  if (EFI_ERROR(Status) || (Fresh.IfrSize == S.Set.IfrSize && CompareMem(Fresh.Ifr, S.Set.Ifr, Fresh.IfrSize) == 0)) {
    ReleaseFormSet(&Fresh);
    return;
  }
  if (EFI_ERROR(CarryOver(S.Set, Fresh))) {
    ReleaseFormSet(&Fresh);
    return;
  }
  // The same forms by their ids; forms that went away drop out of the way back.
  const EFI_FORM_ID Shown = S.Set.Forms[S.Form].Id;
  Array<UINT32> History;
  for (UINTN At = 0; At < S.History.Count(); ++At) {
    Form *Back = FindForm(Fresh, S.Set.Forms[S.History[At]].Id);
    if (Back != nullptr && !History.Append(UINT32(Back - Fresh.Forms.Data()))) {
      break;
    }
  }
  Form *Now = FindForm(Fresh, Shown);
  S.History.Release();
  S.History = History;
  ReleaseFormSet(&S.Set);
  S.Set = Fresh;
  S.Form = Now == nullptr ? 0 : UINT32(Now - S.Set.Forms.Data());
  S.Highlight = kNone;
}

}  // namespace Browser
