/*
 * Takes a new boot or driver option from a picked file to a stored load option. AddOptionFromFile
 * runs the file explorer, whose handler keeps a copy of the file's path and shows the description
 * page; CommitNewOption joins that path with the page's fields and appends the option. The handler
 * receives just the file, so the context and kind reach it through file-level pointers set around
 * the explorer call, while the path copy lives on until it is released. CommitPage and DiscardPage
 * settle the fields and the changed flag and leave the path alone.
 */
#include "NewOptionPage.h"
#include "FileName.h"

#include <Library/BootMaintenanceManagerUiLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/FileExplorerLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FormBrowser2.h>
#include <Uefi/UefiLoadOption.h>

const NEW_OPTION_KIND kNewBootOption = {LoadOptionTypeBoot,
                                        u"Boot",
                                        FORM_BOOT_DESCRIPTION_ID,
                                        &BMM_FAKE_NV_DATA::BootDescriptionData,
                                        &BMM_FAKE_NV_DATA::BootOptionalData,
                                        &BMM_FAKE_NV_DATA::BootOptionChanged};
const NEW_OPTION_KIND kNewDriverOption = {LoadOptionTypeDriver,
                                          u"Driver",
                                          FORM_DRIVER_DESCRIPTION_ID,
                                          &BMM_FAKE_NV_DATA::DriverDescriptionData,
                                          &BMM_FAKE_NV_DATA::DriverOptionalData,
                                          &BMM_FAKE_NV_DATA::DriverOptionChanged};

namespace {

// The file of the option being described, and where the explorer's handler finds the pages.
constinit EFI_DEVICE_PATH_PROTOCOL *mNewOptionPath = nullptr;
constinit const NEW_OPTION_CONTEXT *mContext = nullptr;
constinit const NEW_OPTION_KIND *mKind = nullptr;

// Kind holds pointers to members, so one function serves both pages; sizeof sees the whole array
// behind each pointer and clears its full length.
VOID ClearFields(BMM_FAKE_NV_DATA *Data, const NEW_OPTION_KIND &Kind) {
  ZeroMem(Data->*Kind.Description, sizeof(Data->*Kind.Description));
  ZeroMem(Data->*Kind.OptionalData, sizeof(Data->*Kind.OptionalData));
}

// The file explorer's handler: the page for the chosen file, shown until it is committed or left.
BOOLEAN DescribeChosenFile(EFI_DEVICE_PATH_PROTOCOL *File) {
  const NEW_OPTION_CONTEXT &Context = *mContext;
  const NEW_OPTION_KIND &Kind = *mKind;
  ReleaseNewOption();
  mNewOptionPath = DuplicateDevicePath(File);
  if (mNewOptionPath == nullptr) {
    return FALSE;
  }
  // A changed flag that is still set means the page holds uncommitted input, which is then kept
  // for the newly picked file; otherwise both records start with empty texts.
  if (Context.Working->*Kind.Changed == 0) {
    ClearFields(Context.Working, Kind);
    ClearFields(Context.Committed, Kind);
  }
  CHAR16 *Name = FileNameOf(File);
  VOID *Start = HiiLabelledOpCodeHandle(Kind.Page);
  VOID *End = HiiLabelledOpCodeHandle(LABEL_END);
  if (Start != nullptr && End != nullptr) {
    HiiAppendSubtitleOpCode(Start, Name != nullptr ? HiiStoreString(Context.HiiHandle, 0, Name) : STR_BMM_EMPTY, 0);
    HiiUpdateFormAtLabels(Context.HiiHandle, &gBootMaintenanceFormSetGuid, Kind.Page, Start, End);
  }
  if (Start != nullptr) {
    HiiOpCodeHandleFree(Start);
  }
  if (End != nullptr) {
    HiiOpCodeHandleFree(End);
  }
  if (Name != nullptr) {
    PoolFree(Name);
  }
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    EFI_HII_HANDLE Handle = Context.HiiHandle;
    Browser->SendForm(Browser, &Handle, 1, &gBootMaintenanceFormSetGuid, Kind.Page, nullptr, nullptr);
  }
  return TRUE;
}

}  // namespace

VOID AddOptionFromFile(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind) {
  mContext = &Context;
  mKind = &Kind;
  // The explorer ends with the page's handler; a file or folder made in it is no option.
  PickFile(DescribeChosenFile, nullptr);
  // Both pointers refer to the caller's objects, so they must not outlive this call.
  mContext = nullptr;
  mKind = nullptr;
}

// The texts stay in the record; with the flag at 0, the next picked file starts with empty fields
// unless the flag is set again first.
VOID CommitPage(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind) {
  Context.Working->*Kind.Changed = 0;
}

VOID DiscardPage(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind) {
  ClearFields(Context.Working, Kind);
  ClearFields(Context.Committed, Kind);
  Context.Working->*Kind.Changed = 0;
  // The driver page also has the reconnect choice, which goes back to being set in the working
  // record.
  if (Kind.Type == LoadOptionTypeDriver) {
    Context.Working->ForceReconnect = 1;
  }
}

EFI_STATUS CommitNewOption(const BMM_FAKE_NV_DATA *Data, const NEW_OPTION_KIND &Kind) {
  if (mNewOptionPath == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINT16 Number = 0;
  EFI_STATUS Status = LowestFreeOptionNumber(Kind.Type, &Number);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The record's texts may come without their terminator; a copy one longer always has it.
  CHAR16 Description[MAX_DESCRIPTION_LENGTH + 1] = {};
  CHAR16 OptionalData[MAX_OPTIONAL_DATA_LENGTH + 1] = {};
  CopyMem(Description, Data->*Kind.Description, sizeof(Data->*Kind.Description));
  CopyMem(OptionalData, Data->*Kind.OptionalData, sizeof(Data->*Kind.OptionalData));
  // The default name follows the variable: boot option number 0x1A becomes "Boot001A".
  if (Description[0] == 0) {
    UnicodeFormat(Description, sizeof(Description), u"%s%04X", Kind.VariablePrefix, UINTN(Number));
  }
  const UINT32 Attributes =
      LOAD_OPTION_ACTIVE |
      (Kind.Type == LoadOptionTypeDriver && Data->ForceReconnect != 0 ? LOAD_OPTION_FORCE_RECONNECT : 0);
  // The size is in bytes and includes the terminator, so "abc" gives 8; an empty text gives 0 and
  // a null pointer, and thus no optional data.
  const UINT32 OptionalSize = OptionalData[0] != 0 ? UINT32(StrSize(OptionalData)) : 0;
  LOAD_OPTION_RECORD Option;
  Status = FillLoadOptionRecord(&Option, Number, Kind.Type, Attributes, Description, mNewOptionPath,
                                OptionalSize != 0 ? reinterpret_cast<UINT8 *>(OptionalData) : nullptr, OptionalSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = AppendLoadOption(&Option);
  ReleaseLoadOption(&Option);
  // The path is dropped once the option is stored, so a second commit returns EFI_NOT_FOUND
  // instead of adding it twice; after a failure it is kept and the commit can be repeated.
  if (!EFI_ERROR(Status)) {
    ReleaseNewOption();
  }
  return Status;
}

VOID ReleaseNewOption() {
  if (mNewOptionPath != nullptr) {
    PoolFree(mNewOptionPath);
    mNewOptionPath = nullptr;
  }
}
