// The boot maintenance pages: built from the boot and driver options when the menu starts, read by the form
// browser through ExtractConfig and committed through RouteConfig, group by group, into BootNext, the deletion
// of options, BootOrder, Timeout, DriverOrder and the console variables.
#include <Library/BootMaintenanceManagerUiLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/FileExplorerLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/MenudeckPageLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/HiiConfigAccess.h>
#include <Uefi/UefiLoadOption.h>

#include "BmmData.h"
#include "ConsoleModePage.h"
#include "ConsoleOptions.h"
#include "NewOptionPage.h"

// The configuration helpers of this image speak of the boot maintenance record.
const EFI_GUID gHiiConfigVarStoreGuid = {0x642237c7, 0x35d4, 0x472d, {0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22}};
const CHAR16 gHiiConfigVarStoreName[] = u"BmmData";

namespace {

constexpr EFI_GUID kBootMaintenanceVendor = {
    0x165a028f, 0x0bb2, 0x4b5f, {0x87, 0x47, 0x77, 0x59, 0x2e, 0x3f, 0x64, 0x99}};
constexpr UINT32 VariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN OffsetBootNext = 4, OffsetTimeOut = 0;

// What the pages of boot options and of driver options differ in.
struct OptionKind {
  LOAD_OPTION_TYPE Type;
  const CHAR16 *OrderName;
  const CHAR16 *VariablePrefix;
  UINTN OrderOffset, DeleteOffset;
  EFI_FORM_ID OrderForm, DeleteForm;
  EFI_QUESTION_ID OrderQuestion, DeleteFirstQuestion, AddQuestion;
  EFI_STRING_ID Add, AddHelp, Order, OrderHelp, Delete, DeleteHelp;
};
constexpr OptionKind kBoot = {LoadOptionTypeBoot,
                              u"BootOrder",
                              u"Boot",
                              828,
                              1628,
                              FORM_BOOT_CHG_ID,
                              FORM_BOOT_DEL_ID,
                              QUESTION_BOOT_ORDER,
                              QUESTION_DELETE_BOOT_FIRST,
                              QUESTION_ADD_BOOT,
                              STR_ADD_BOOT,
                              STR_ADD_BOOT_HELP,
                              STR_CHANGE_ORDER,
                              STR_CHANGE_ORDER_HELP,
                              STR_DELETE_BOOT,
                              STR_DELETE_BOOT_HELP};
constexpr OptionKind kDriver = {LoadOptionTypeDriver,
                                u"DriverOrder",
                                u"Driver",
                                1228,
                                1728,
                                FORM_DRV_CHG_ID,
                                FORM_DRV_DEL_ID,
                                QUESTION_DRIVER_ORDER,
                                QUESTION_DELETE_DRIVER_FIRST,
                                QUESTION_ADD_DRIVER,
                                STR_ADD_DRIVER,
                                STR_ADD_DRIVER_HELP,
                                STR_CHANGE_DRIVER_ORDER,
                                STR_CHANGE_DRIVER_ORDER_HELP,
                                STR_DELETE_DRIVER,
                                STR_DELETE_DRIVER_HELP};
constexpr const OptionKind *kKinds[] = {&kBoot, &kDriver};
constexpr EFI_FORM_ID kConsoleForms[CONSOLE_KINDS] = {FORM_CON_IN_ID, FORM_CON_OUT_ID, FORM_CON_ERR_ID};
constexpr EFI_STRING_ID kConsolePrompts[CONSOLE_KINDS] = {STR_CON_IN, STR_CON_OUT, STR_CON_ERR};
constexpr UINTN OffsetConsoleCheck = __builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleCheck),
                OffsetComAttribute = __builtin_offsetof(BMM_FAKE_NV_DATA, ComAttribute),
                OffsetConsoleOutMode = __builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleOutMode),
                OffsetBootDescription = __builtin_offsetof(BMM_FAKE_NV_DATA, BootDescriptionData),
                OffsetDriverDescription = __builtin_offsetof(BMM_FAKE_NV_DATA, DriverDescriptionData);
// A new option's description and optional data, which follow each other in the record.
constexpr UINTN NewOptionFieldsSize =
    sizeof(BMM_FAKE_NV_DATA::BootDescriptionData) + sizeof(BMM_FAKE_NV_DATA::BootOptionalData);

// An option menu: the numbers of the order variable's readable options, in order, with their prompts.
struct OptionMenu {
  UINT16 Numbers[MAX_MENU_NUMBER];
  EFI_STRING_ID Prompts[MAX_MENU_NUMBER];
  UINTN Count;
};

constinit HII_VENDOR_DEVICE_PATH mVendorPath = HiiVendorDevicePath(kBootMaintenanceVendor);
constinit EFI_HANDLE mDriverHandle = nullptr;
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
// The working record the browser edits and the copy last committed.
constinit BMM_FAKE_NV_DATA *mFakeNvData = nullptr;
constinit BMM_FAKE_NV_DATA *mOldFakeNvData = nullptr;
constinit OptionMenu mMenus[2] = {};

OptionMenu &MenuOf(const OptionKind &Kind) {
  return mMenus[&Kind == &kBoot ? 0 : 1];
}
UINT32 *OrderArrayOf(const OptionKind &Kind) {
  return reinterpret_cast<UINT32 *>(reinterpret_cast<UINT8 *>(mFakeNvData) + Kind.OrderOffset);
}

UINT16 ReadUint16(const CHAR16 *Name, UINT16 Default, bool *Present) {
  UINT16 Value = 0;
  UINTN Size = sizeof(Value);
  *Present =
      gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, nullptr, &Size, &Value) == EFI_SUCCESS &&
      Size == sizeof(Value);
  return *Present ? Value : Default;
}

// Content starts with the form's start label.
void ReplaceRegion(EFI_FORM_ID Form, UINT16 End, VOID *Content) {
  VOID *Closing = HiiLabelledOpCodeHandle(End);
  HiiUpdateFormAtLabels(mHiiHandle, &gBootMaintenanceFormSetGuid, Form, Content, Closing);
  HiiOpCodeHandleFree(Content);
  HiiOpCodeHandleFree(Closing);
}

void AddToMenu(OptionMenu &Menu, const LOAD_OPTION_RECORD &Option) {
  if (Menu.Count < MAX_MENU_NUMBER) {
    Menu.Numbers[Menu.Count] = UINT16(Option.OptionNumber);
    Menu.Prompts[Menu.Count++] = HiiStoreString(mHiiHandle, 0, Option.Description);
  }
}

// The boot menu as the boot manager reads BootOrder; the driver menu from DriverOrder, where an option that is
// missing or damaged is left out of the menu and the variable left as it is.
void ReadMenu(const OptionKind &Kind) {
  OptionMenu &Menu = MenuOf(Kind);
  Menu.Count = 0;
  if (Kind.Type == LoadOptionTypeBoot) {
    UINTN Count = 0;
    LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
    for (UINTN Index = 0; Index < Count; ++Index) {
      AddToMenu(Menu, Options[Index]);
    }
    if (Options != nullptr) {
      ReleaseLoadOptionArray(Options, Count);
    }
    return;
  }
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(Kind.OrderName, reinterpret_cast<VOID **>(&Order), &Size);
  for (UINTN Index = 0; Order != nullptr && Index < Size / sizeof(UINT16); ++Index) {
    CHAR16 Name[16];
    UnicodeFormat(Name, sizeof(Name), u"%s%04X", Kind.VariablePrefix, UINTN(Order[Index]));
    LOAD_OPTION_RECORD Option;
    if (!EFI_ERROR(ReadLoadOptionVariable(Name, &gEfiGlobalVariableGuid, &Option))) {
      AddToMenu(Menu, Option);
      ReleaseLoadOption(&Option);
    }
  }
  if (Order != nullptr) {
    PoolFree(Order);
  }
}

// The menus and the record's values as the variables hold them now.
void ReadMenus() {
  ZeroMem(mFakeNvData, sizeof(*mFakeNvData));
  for (const OptionKind *Kind : kKinds) {
    ReadMenu(*Kind);
    const OptionMenu &Menu = MenuOf(*Kind);
    for (UINTN Index = 0; Index < Menu.Count; ++Index) {
      OrderArrayOf(*Kind)[Index] = UINT32(Menu.Numbers[Index]) + 1;
    }
  }
  bool Present = false;
  mFakeNvData->BootTimeOut = ReadUint16(u"Timeout", 0, &Present);
  const UINT16 Next = ReadUint16(u"BootNext", 0, &Present);
  mFakeNvData->BootNext = NO_BOOT_NEXT;
  for (UINTN Index = 0; Present && Index < mMenus[0].Count; ++Index) {
    if (mMenus[0].Numbers[Index] == Next) {
      mFakeNvData->BootNext = UINT32(Index);
      break;
    }
  }
  ReadConsoleMenus(mHiiHandle);
  FillConsoleRecord(mFakeNvData);
  mFakeNvData->ConsoleOutMode = FindConsoleOutMode(0);
  mFakeNvData->ForceReconnect = 1;
  CopyMem(mOldFakeNvData, mFakeNvData, sizeof(*mFakeNvData));
}

void AppendNumeric16(VOID *OpCodes, EFI_QUESTION_ID Question, UINT16 Offset, EFI_STRING_ID Prompt, EFI_STRING_ID Help) {
  UINT8 Template[20] = {};
  UnalignedWrite16(Template + 2, Prompt);
  UnalignedWrite16(Template + 4, Help);
  UnalignedWrite16(Template + 6, Question);
  UnalignedWrite16(Template + 8, VARSTORE_ID_BOOT_MAINT);
  UnalignedWrite16(Template + 10, Offset);
  Template[13] = EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC;
  UnalignedWrite16(Template + 16, 0xFFFF);  // minimum 0, maximum 65535, step 0
  HiiAppendOpCode(OpCodes, Template, EFI_IFR_NUMERIC_OP, sizeof(Template));
}

void AppendOrderedList(VOID *OpCodes, const OptionKind &Kind) {
  UINT8 Template[15] = {};
  UnalignedWrite16(Template + 2, Kind.Order);
  UnalignedWrite16(Template + 4, Kind.OrderHelp);
  UnalignedWrite16(Template + 6, Kind.OrderQuestion);
  UnalignedWrite16(Template + 8, VARSTORE_ID_BOOT_MAINT);
  UnalignedWrite16(Template + 10, UINT16(Kind.OrderOffset));
  Template[13] = UINT8(MAX_MENU_NUMBER);
  HiiAppendOpCodeFromTemplate(OpCodes, Template, EFI_IFR_ORDERED_LIST_OP, sizeof(Template), 0, 1);
  const OptionMenu &Menu = MenuOf(Kind);
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    HiiAppendOneOfOptionOpCode(OpCodes, Menu.Prompts[Index], 0, EFI_IFR_TYPE_NUM_SIZE_32,
                               UINT64(Menu.Numbers[Index]) + 1);
  }
  HiiAppendEndOpCode(OpCodes);
}

// The pages that add, reorder and delete options of one kind.
void AppendOptionEntries(VOID *Main, const OptionKind &Kind) {
  HiiAppendActionOpCode(Main, Kind.AddQuestion, Kind.Add, Kind.AddHelp);
  HiiAppendRefOpCode(Main, Kind.OrderForm, Kind.Order, Kind.OrderHelp, 0, Kind.OrderForm);
  HiiAppendRefOpCode(Main, Kind.DeleteForm, Kind.Delete, Kind.DeleteHelp, 0, Kind.DeleteForm);
}

void BuildOptionPages(const OptionKind &Kind) {
  const OptionMenu &Menu = MenuOf(Kind);
  VOID *Delete = HiiLabelledOpCodeHandle(Kind.DeleteForm);
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    HiiAppendCheckBoxOpCode(Delete, EFI_QUESTION_ID(Kind.DeleteFirstQuestion + Index),
                            UINT16(Kind.DeleteOffset + Index), Menu.Prompts[Index], Menu.Prompts[Index], 0, 0);
  }
  ReplaceRegion(Kind.DeleteForm, LABEL_END, Delete);

  VOID *Order = HiiLabelledOpCodeHandle(Kind.OrderForm);
  if (Menu.Count != 0) {
    AppendOrderedList(Order, Kind);
  }
  ReplaceRegion(Kind.OrderForm, LABEL_END, Order);
}

// Every page, afresh from the variables.
void BuildPages() {
  ReadMenus();
  const OptionMenu &Boot = MenuOf(kBoot);
  VOID *Main = HiiLabelledOpCodeHandle(LABEL_MAIN_START);
  AppendNumeric16(Main, QUESTION_TIME_OUT, UINT16(OffsetTimeOut), STR_TIME_OUT, STR_TIME_OUT_HELP);
  VOID *Options = HiiOpCodeHandleAllocate();
  ASSERT_NOT_NULL(Options);
  for (UINTN Index = 0; Index < Boot.Count; ++Index) {
    HiiAppendOneOfOptionOpCode(Options, Boot.Prompts[Index], 0, EFI_IFR_TYPE_NUM_SIZE_32, Index);
  }
  HiiAppendOneOfOptionOpCode(Options, STR_NONE, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_32, NO_BOOT_NEXT);
  HiiAppendOneOfOpCode(Main, QUESTION_BOOT_NEXT, VARSTORE_ID_BOOT_MAINT, UINT16(OffsetBootNext), STR_BOOT_NEXT,
                       STR_BOOT_NEXT_HELP, 0, EFI_IFR_NUMERIC_SIZE_4, Options);
  HiiOpCodeHandleFree(Options);
  for (const OptionKind *Kind : kKinds) {
    AppendOptionEntries(Main, *Kind);
  }
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    HiiAppendRefOpCode(Main, kConsoleForms[Kind], kConsolePrompts[Kind], STR_CON_HELP, 0, kConsoleForms[Kind]);
  }
  // The console's modes are those of the setup mode the page is shown in, so the page is made as it opens.
  HiiAppendRefOpCode(Main, FORM_CON_MODE_ID, STR_CON_MODE, STR_CON_MODE_HELP, EFI_IFR_FLAG_CALLBACK, FORM_CON_MODE_ID);
  HiiAppendRefOpCode(Main, FORM_CON_COM_ID, STR_COM_SETUP, STR_COM_SETUP_HELP, 0, FORM_CON_COM_ID);
  ReplaceRegion(FORM_MAIN_ID, LABEL_MAIN_END, Main);
  for (const OptionKind *Kind : kKinds) {
    BuildOptionPages(*Kind);
  }
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    VOID *Checks = HiiLabelledOpCodeHandle(kConsoleForms[Kind]);
    AppendConsoleChecks(Checks, Kind);
    ReplaceRegion(kConsoleForms[Kind], LABEL_END, Checks);
  }
  VOID *Terminals = HiiLabelledOpCodeHandle(FORM_CON_COM_ID);
  AppendTerminalAttributes(Terminals);
  ReplaceRegion(FORM_CON_COM_ID, LABEL_END, Terminals);
}

bool Differs(UINTN Offset, UINTN Size) {
  return CompareMem(reinterpret_cast<UINT8 *>(mFakeNvData) + Offset, reinterpret_cast<UINT8 *>(mOldFakeNvData) + Offset,
                    Size) != 0;
}

// A new option that cannot be made is reported at its description when that changed, else at its data.
UINTN FieldFailedAt(UINTN DescriptionOffset) {
  return Differs(DescriptionOffset, sizeof(BMM_FAKE_NV_DATA::BootDescriptionData))
             ? DescriptionOffset
             : DescriptionOffset + sizeof(BMM_FAKE_NV_DATA::BootDescriptionData);
}

EFI_STATUS CommitBootNext() {
  if (mFakeNvData->BootNext == NO_BOOT_NEXT || mFakeNvData->BootNext >= mMenus[0].Count) {
    const EFI_STATUS Status =
        gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
    return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
  }
  UINT16 Next = mMenus[0].Numbers[mFakeNvData->BootNext];
  return gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, VariableAttributes, sizeof(Next),
                          &Next);
}

EFI_STATUS CommitDeletions(const OptionKind &Kind) {
  const OptionMenu &Menu = MenuOf(Kind);
  const UINT8 *Marks = reinterpret_cast<const UINT8 *>(mFakeNvData) + Kind.DeleteOffset;
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    if (Marks[Index] != 0) {
      const EFI_STATUS Status = RemoveLoadOption(Menu.Numbers[Index], Kind.Type);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

// The order variable in the order of the ordered list; numbers the list does not hold (deleted ones) keep
// their place.
EFI_STATUS CommitOrder(const OptionKind &Kind) {
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(Kind.OrderName, reinterpret_cast<VOID **>(&Order), &Size);
  if (Order == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN Count = Size / sizeof(UINT16);
  const UINT32 *Wanted = OrderArrayOf(Kind);
  for (UINTN Position = 0; Position < MAX_MENU_NUMBER && Position < Count && Wanted[Position] != 0; ++Position) {
    const UINT32 Number = Wanted[Position] - 1;
    for (UINTN From = Position; From < Count; ++From) {
      if (Order[From] == Number) {
        CopyMem(&Order[Position + 1], &Order[Position], (From - Position) * sizeof(UINT16));
        Order[Position] = UINT16(Number);
        break;
      }
    }
  }
  const EFI_STATUS Status =
      gRT->SetVariable(const_cast<CHAR16 *>(Kind.OrderName), &gEfiGlobalVariableGuid, VariableAttributes, Size, Order);
  PoolFree(Order);
  return Status;
}

EFI_STATUS CommitTimeOut() {
  return gRT->SetVariable(const_cast<CHAR16 *>(u"Timeout"), &gEfiGlobalVariableGuid, VariableAttributes, sizeof(UINT16),
                          &mFakeNvData->BootTimeOut);
}

// Points Progress at the element of the failing group in Configuration.
void ReportFailure(const CHAR16 *Configuration, UINTN Offset, EFI_STRING *Progress) {
  CHAR16 Element[14];
  UnicodeFormat(Element, sizeof(Element), u"&OFFSET=%04x", Offset);
  CHAR16 *Found = StrStr(Configuration, Element);
  if (Found == nullptr) {
    for (CHAR16 *Letter = Element + 8; *Letter != 0; ++Letter) {
      *Letter = *Letter >= u'A' && *Letter <= u'F' ? CHAR16(*Letter - u'A' + u'a') : *Letter;
    }
    Found = StrStr(Configuration, Element);
  }
  *Progress = Found;
}

EFI_STATUS EFIAPI BootMaintExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Request,
                                         OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  if (Request != nullptr && !HiiConfigHeaderMatches(Request)) {
    return EFI_NOT_FOUND;
  }
  CHAR16 *Built = nullptr;
  const CHAR16 *Asked = Request;
  if (Request == nullptr || StrStr(Request, u"OFFSET") == nullptr) {
    CHAR16 *Header = HiiBuildConfigHeader(mDriverHandle);
    Built = Header != nullptr
                ? AppendFormattedString(Header, u"&OFFSET=0&WIDTH=%016lx", UINT64(sizeof(BMM_FAKE_NV_DATA)))
                : nullptr;
    if (Header != nullptr) {
      PoolFree(Header);
    }
    if (Built == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Asked = Built;
  }
  EFI_STRING Reached = nullptr;
  const EFI_STATUS Status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, const_cast<CHAR16 *>(Asked),
                                                             reinterpret_cast<UINT8 *>(mFakeNvData),
                                                             sizeof(BMM_FAKE_NV_DATA), Results, &Reached);
  if (Built != nullptr) {
    PoolFree(Built);
    *Progress = Request == nullptr ? nullptr : Request + StrLen(Request);
  } else {
    *Progress = Reached;
  }
  return Status;
}

EFI_STATUS EFIAPI BootMaintRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Configuration,
                                       OUT EFI_STRING *Progress) {
  if (Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;
  if (Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!HiiConfigHeaderMatches(Configuration)) {
    return EFI_NOT_FOUND;
  }
  UINTN Size = sizeof(BMM_FAKE_NV_DATA);
  EFI_STRING Reached = nullptr;
  EFI_STATUS Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration,
                                                       reinterpret_cast<UINT8 *>(mFakeNvData), &Size, &Reached);
  if (EFI_ERROR(Status)) {
    *Progress = Reached;
    return Status;
  }
  struct Group {
    UINTN Offset;
    UINTN Size;
    EFI_STATUS (*Commit)();
    UINTN (*FailedAt)() = nullptr;  // the element a failure is reported at, when it is not Offset's
  };
  constexpr Group Groups[] = {
      {OffsetBootNext, sizeof(UINT32), CommitBootNext},
      {kBoot.DeleteOffset, MAX_MENU_NUMBER, [] { return CommitDeletions(kBoot); }},
      {kBoot.OrderOffset, MAX_MENU_NUMBER * sizeof(UINT32), [] { return CommitOrder(kBoot); }},
      {OffsetTimeOut, sizeof(UINT16), CommitTimeOut},
      {kDriver.DeleteOffset, MAX_MENU_NUMBER, [] { return CommitDeletions(kDriver); }},
      {kDriver.OrderOffset, MAX_MENU_NUMBER * sizeof(UINT32), [] { return CommitOrder(kDriver); }},
      {OffsetConsoleOutMode, sizeof(UINT16), [] { return CommitConsoleOutMode(mFakeNvData); }},
      {OffsetComAttribute, sizeof(BMM_FAKE_NV_DATA::ComAttribute),
       [] { return CommitTerminalAttributes(mFakeNvData); }},
      {OffsetConsoleCheck, MAX_MENU_NUMBER, [] { return CommitConsoleChecks(mFakeNvData, 0); }},
      {OffsetConsoleCheck + MAX_MENU_NUMBER, MAX_MENU_NUMBER, [] { return CommitConsoleChecks(mFakeNvData, 1); }},
      {OffsetConsoleCheck + 2 * MAX_MENU_NUMBER, MAX_MENU_NUMBER, [] { return CommitConsoleChecks(mFakeNvData, 2); }},
      {OffsetBootDescription, NewOptionFieldsSize, [] { return CommitNewOption(mFakeNvData, kNewBootOption); },
       [] { return FieldFailedAt(OffsetBootDescription); }},
      {OffsetDriverDescription, NewOptionFieldsSize, [] { return CommitNewOption(mFakeNvData, kNewDriverOption); },
       [] { return FieldFailedAt(OffsetDriverDescription); }}};
  for (const Group &G : Groups) {
    if (!Differs(G.Offset, G.Size)) {
      continue;
    }
    Status = G.Commit();
    if (EFI_ERROR(Status)) {
      ReportFailure(Configuration, G.FailedAt != nullptr ? G.FailedAt() : G.Offset, Progress);
      return Status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
    }
  }
  // The pages show what the variables hold now, deleted options gone.
  BuildPages();
  *Progress = Configuration + StrLen(Configuration);
  return EFI_SUCCESS;
}

// The console output mode page as the browser enters it, with the browser's copy of the record brought up to
// date around it.
void BuildConsoleModePage() {
  HiiReadBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  VOID *Modes = HiiLabelledOpCodeHandle(FORM_CON_MODE_ID);
  AppendConsoleModes(mHiiHandle, Modes, mFakeNvData);
  ReplaceRegion(FORM_CON_MODE_ID, LABEL_END, Modes);
  HiiWriteBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
}

// A question of the pages that add options, with the browser's copy of the record brought up to date around it.
EFI_STATUS AnswerNewOptionQuestion(EFI_QUESTION_ID QuestionId, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  const NEW_OPTION_CONTEXT Context = {mHiiHandle, mFakeNvData, mOldFakeNvData};
  HiiReadBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  switch (QuestionId) {
    case QUESTION_ADD_BOOT:
    case QUESTION_ADD_DRIVER:
      AddOptionFromFile(Context, QuestionId == QUESTION_ADD_BOOT ? kNewBootOption : kNewDriverOption);
      break;
    case QUESTION_BOOT_DESCRIPTION:
    case QUESTION_BOOT_OPTIONAL_DATA:
      mFakeNvData->BootOptionChanged = 1;
      break;
    case QUESTION_DRIVER_DESCRIPTION:
    case QUESTION_DRIVER_OPTIONAL_DATA:
      mFakeNvData->DriverOptionChanged = 1;
      break;
    case QUESTION_BOOT_COMMIT:
    case QUESTION_DRIVER_COMMIT:
      CommitPage(Context, QuestionId == QUESTION_BOOT_COMMIT ? kNewBootOption : kNewDriverOption);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT;
      break;
    case QUESTION_BOOT_DISCARD:
    case QUESTION_DRIVER_DISCARD:
      DiscardPage(Context, QuestionId == QUESTION_BOOT_DISCARD ? kNewBootOption : kNewDriverOption);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT;
      break;
    default:
      return EFI_UNSUPPORTED;
  }
  HiiWriteBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootMaintCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                                    IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                                    OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action == EFI_BROWSER_ACTION_CHANGING && QuestionId == FORM_CON_MODE_ID) {
    if (Value == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    BuildConsoleModePage();
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (Value == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return AnswerNewOptionQuestion(QuestionId, ActionRequest);
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {BootMaintExtractConfig, BootMaintRouteConfig,
                                                          BootMaintCallback};

}  // namespace

EFI_STATUS EFIAPI BootMaintenanceManagerUiLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mHiiHandle = HiiPublishPackageList(&gBootMaintenanceFormSetGuid, mDriverHandle, BootMaintenanceStrings(),
                                     BootMaintenanceForms(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(mHiiHandle != nullptr, "mBmmCallbackInfo->BmmHiiHandle != ((void *) 0)");
  mFakeNvData = static_cast<BMM_FAKE_NV_DATA *>(PoolAllocZero(2 * sizeof(BMM_FAKE_NV_DATA)));
  ASSERT_TEXT(mFakeNvData != nullptr, "Ptr != ((void *) 0)");
  if (mHiiHandle == nullptr || mFakeNvData == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  mOldFakeNvData = mFakeNvData + 1;
  StoreTerminalAttributeStrings(mHiiHandle);
  BuildPages();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootMaintenanceManagerUiLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (mHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHiiHandle);
    mHiiHandle = nullptr;
  }
  gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                           &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  mDriverHandle = nullptr;
  FreeConsoleMenus();
  ReleaseNewOption();
  if (mFakeNvData != nullptr) {
    PoolFree(mFakeNvData);
    mFakeNvData = mOldFakeNvData = nullptr;
  }
  return EFI_SUCCESS;
}
