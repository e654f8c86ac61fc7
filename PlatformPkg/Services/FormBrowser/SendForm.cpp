// EFI_FORM_BROWSER2_PROTOCOL: finding the form set among the given package lists, loading its values,
// showing it, and the exchange of a storage's values with its driver while its forms are shown.
#include "Browser.h"
#include "Storage.h"

namespace Browser {
namespace {

// Parses the first of the handles that holds the form set; a bad package is remembered but a later
// handle may still hold it.
EFI_STATUS FindFormSet(EFI_HII_HANDLE *Handles, UINTN Count, const EFI_GUID *Guid, FormSet *Set) {
  // EFI_NOT_FOUND from the parser means only that this list lacks the form set, so it never
  // replaces an error kept from an earlier handle. With a damaged first list and a second one
  // without the form set, the caller gets the first list's error.
  EFI_STATUS Result = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count; ++Index) {
    UINTN Size = 0;
    UINT8 *List = ExportPackageList(Handles[Index], &Size);
    if (List == nullptr) {
      continue;
    }
    const EFI_STATUS Status = ParseFormSet(List, Size, Guid, Set);
    Free(List);
    if (!EFI_ERROR(Status)) {
      // ReloadChangedFormSet exports the list again by this handle, and BindDriver finds the
      // driver through it.
      Set->HiiHandle = Handles[Index];
      return EFI_SUCCESS;
    }
    if (Status != EFI_NOT_FOUND) {
      Result = Status;
    }
  }
  return Result;
}

Storage *FindStorage(FormSet &Set, const EFI_GUID *Guid, const CHAR16 *Name) {
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    Storage &Store = Set.Storages[Index];
    // Name/value storages are passed over because ExchangeStorage works on blocks and refuses
    // them.
    if (Store.Kind == StorageKind::NameValue) {
      continue;
    }
    // With neither guid nor name, the first block or variable storage of the form set answers.
    if (Guid == nullptr && Name == nullptr) {
      return &Store;
    }
    // Comparing the lengths first keeps a name that is only the beginning of another from
    // matching; the factor 2 is the size of a CHAR16.
    if (Guid != nullptr && Name != nullptr && GuidEquals(Guid, &Store.Guid) && StrLen(Name) == StrLen(Store.Name) &&
        CompareMem(Name, Store.Name, StrLen(Name) * 2) == 0) {
      return &Store;
    }
  }
  return nullptr;
}

}  // namespace

EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL *, IN EFI_HII_HANDLE *Handle, IN UINTN HandleCount,
                           IN EFI_GUID *FormSetGuid, IN EFI_FORM_ID FormId,
                           IN CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Handle == nullptr || HandleCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (ActionRequest != nullptr) {
    *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  }
  VOID *Display = nullptr;
  if (gHii.Database == nullptr || EFI_ERROR(gBrowserBs->LocateProtocol(&gFormDisplayProtocolGuid, nullptr, &Display))) {
    return EFI_UNSUPPORTED;
  }
  Session *S = static_cast<Session *>(AllocateZero(sizeof(Session)));
  if (S == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  S->Display = static_cast<FORM_DISPLAY_PROTOCOL *>(Display);
  S->Highlight = kNone;
  if (ScreenDimensions != nullptr) {
    S->Area = *ScreenDimensions;
    S->HasArea = true;
  }
  // Each step runs only if the one before succeeded: the driver must be bound before its storages
  // can be read. A failure skips the session and still reaches the release at the end.
  EFI_STATUS Status = FindFormSet(Handle, HandleCount, FormSetGuid, &S->Set);
  if (!EFI_ERROR(Status)) {
    Status = BindDriver(S->Set);
  }
  if (!EFI_ERROR(Status)) {
    Status = LoadStorages(S->Set);
  }
  if (!EFI_ERROR(Status) && FormId != 0) {
    Form *Wanted = FindForm(S->Set, FormId);
    Status = Wanted == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
    // Forms are kept as indexes; an id of 0 leaves S->Form at 0, the first form.
    S->Form = Wanted == nullptr ? 0 : UINT32(Wanted - S->Set.Forms.Data());
  }
  if (!EFI_ERROR(Status)) {
    // Sessions nest when a reference opens another form set, so Outer links them into a stack that
    // BrowserCallback walks.
    S->Outer = gState->Current;
    gState->Current = S;
    ++gState->Nesting;
    Status = RunSession(*S);
    --gState->Nesting;
    gState->Current = S->Outer;
    // An inner session leaves the display running for the outer one; only the outermost ends it
    // and then calls the exit handler.
    if (gState->Nesting == 0) {
      S->Display->EndDisplay();
      if (gState->ExitHandler != nullptr) {
        gState->ExitHandler();
      }
    }
    if (ActionRequest != nullptr) {
      *ActionRequest = S->Request;
    }
  }
  ReleaseFormSet(&S->Set);
  Free(S);
  return Status;
}

EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL *, IN OUT UINTN *ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN CONST EFI_GUID *VariableGuid, IN CONST CHAR16 *VariableName) {
  if (ResultsDataSize == nullptr || (VariableGuid == nullptr) != (VariableName == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // The innermost session is asked first, so a storage present in two nested form sets is
  // exchanged with the one being shown.
  for (Session *S = gState->Current; S != nullptr; S = S->Outer) {
    Storage *Store = FindStorage(S->Set, VariableGuid, VariableName);
    if (Store != nullptr) {
      return ExchangeStorage(S->Set, *Store, ResultsDataSize, ResultsData, RetrieveData);
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace Browser
