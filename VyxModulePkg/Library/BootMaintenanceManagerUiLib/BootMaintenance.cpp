// The boot maintenance pages: the main page built as it opens, every other page's region as the user enters it,
// the browser's copy of the record fetched and handed back around each callback; read by the form browser
// through ExtractConfig and committed through RouteConfig, group by group, into BootNext, the deletion of
// options, BootOrder, Timeout, DriverOrder, the console variables and new options.
#include <Library/BootMaintenanceManagerUiLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BootManagerUiLib.h>
#include <Library/DebugLib.h>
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
#include <Protocol/Pcd.h>

#include "BmmData.h"
#include "BootFromFile.h"
#include "ConsoleModePage.h"
#include "ConsoleOptions.h"
#include "NewOptionPage.h"
#include "OptionPages.h"

// The configuration helpers of this image speak of the boot maintenance record.
const EFI_GUID gHiiConfigVarStoreGuid = {0x642237c7, 0x35d4, 0x472d, {0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22}};
const CHAR16 gHiiConfigVarStoreName[] = u"BmmData";

namespace {

constexpr EFI_GUID kBootMaintenanceVendor = {
    0x165a028f, 0x0bb2, 0x4b5f, {0x87, 0x47, 0x77, 0x59, 0x2e, 0x3f, 0x64, 0x99}};
// These have to agree with the record: BootTimeOut is its first field, and BootNext follows two
// 16-bit fields.
constexpr UINTN OffsetBootNext = 4, OffsetTimeOut = 0;
constexpr UINTN OffsetConsoleCheck = __builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleCheck),
                OffsetComAttribute = __builtin_offsetof(BMM_FAKE_NV_DATA, ComAttribute),
                OffsetConsoleOutMode = __builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleOutMode),
                OffsetBootDescription = __builtin_offsetof(BMM_FAKE_NV_DATA, BootDescriptionData),
                OffsetDriverDescription = __builtin_offsetof(BMM_FAKE_NV_DATA, DriverDescriptionData);
// A new option's description and optional data, which follow each other in the record.
constexpr UINTN NewOptionFieldsSize =
    sizeof(BMM_FAKE_NV_DATA::BootDescriptionData) + sizeof(BMM_FAKE_NV_DATA::BootOptionalData);

constinit HII_VENDOR_DEVICE_PATH mVendorPath = HiiVendorDevicePath(kBootMaintenanceVendor);
constinit EFI_HANDLE mDriverHandle = nullptr;
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
// Captured once by the constructor and lent to BootFromFile.
constinit CONSOLE_MODE_RECORD mConsoleMode = {};
// The working record the browser edits and the copy last committed.
constinit BMM_FAKE_NV_DATA *mFakeNvData = nullptr;
// Points at the second half of the allocation that mFakeNvData starts, so it is never freed by
// itself.
constinit BMM_FAKE_NV_DATA *mOldFakeNvData = nullptr;
// The page the user is on and the one before it, which a page's discard undoes the edits of.
constinit EFI_FORM_ID mCurrentPage = FORM_MAIN_ID;
constinit EFI_FORM_ID mPreviousPage = FORM_MAIN_ID;

// Replaces what the form holds between the label Content begins with and the label End. It takes
// over Content and frees it even when the closing handle could not be made, so a caller must not
// touch Content afterwards.
void UpdateRegion(EFI_FORM_ID Form, VOID *Content, UINT16 End) {
  VOID *Closing = HiiLabelledOpCodeHandle(End);
  if (Closing != nullptr) {
    HiiUpdateFormAtLabels(mHiiHandle, &gBootMaintenanceFormSetGuid, Form, Content, Closing);
    HiiOpCodeHandleFree(Closing);
  }
  HiiOpCodeHandleFree(Content);
}

// A page's region afresh: what Fill appends, then the actions that commit or discard the page.
template <typename Body>
void BuildPage(EFI_FORM_ID Page, Body Fill) {
  // The page's id doubles as the number of its start label. The label has to be the first op-code
  // in the handle, hence Fill appends to it afterwards.
  VOID *Content = HiiLabelledOpCodeHandle(Page);
  if (Content == nullptr) {
    return;
  }
  Fill(Content);
  HiiAppendSubtitleOpCode(Content, STR_BMM_EMPTY, 0);
  HiiAppendActionOpCode(Content, QUESTION_PAGE_COMMIT, STR_SAVE_AND_EXIT, STR_BMM_EMPTY);
  HiiAppendActionOpCode(Content, QUESTION_PAGE_DISCARD, STR_NO_SAVE_AND_EXIT, STR_BMM_EMPTY);
  // Content is given away here and freed by UpdateRegion.
  UpdateRegion(Page, Content, LABEL_END);
}

// Writes the numeric question's op-code by hand. Bytes 0 and 1 are left for the op-code header;
// prompt, help, question id, variable store and offset follow as 16-bit values, then two flag
// bytes, then minimum, maximum and step at 14, 16 and 18. With 16-bit limits the op-code ends
// after 20 bytes.
void AppendNumeric16(VOID *OpCodes, EFI_QUESTION_ID Question, UINT16 Offset, EFI_STRING_ID Prompt, EFI_STRING_ID Help) {
  UINT8 Template[20] = {};
  UnalignedWrite16(Template + 2, Prompt);
  UnalignedWrite16(Template + 4, Help);
  UnalignedWrite16(Template + 6, Question);
  UnalignedWrite16(Template + 8, VARSTORE_ID_BOOT_MAINT);
  UnalignedWrite16(Template + 10, Offset);
  Template[12] = EFI_IFR_FLAG_CALLBACK;
  // The size flag has to match both the 16-bit field at Offset and the width of the three limits.
  Template[13] = EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC;
  UnalignedWrite16(Template + 16, 0xFFFF);  // minimum 0, maximum 65535, step 0
  HiiAppendOpCode(OpCodes, Template, EFI_IFR_NUMERIC_OP, sizeof(Template));
}

// The main page, built each time it opens so that BootNext lists the boot options as they are now.
void BuildMainPage() {
  VOID *Main = HiiLabelledOpCodeHandle(LABEL_MAIN_START);
  if (Main == nullptr) {
    return;
  }
  // The question id equals the form id, which lets EnterPage take the answered question as the
  // page to build.
  HiiAppendRefOpCode(Main, FORM_BOOT_SETUP_ID, STR_BOOT_OPTIONS, STR_BOOT_OPTIONS_HELP, EFI_IFR_FLAG_CALLBACK,
                     FORM_BOOT_SETUP_ID);
  HiiAppendRefOpCode(Main, FORM_DRIVER_SETUP_ID, STR_DRIVER_OPTIONS, STR_DRIVER_OPTIONS_HELP, EFI_IFR_FLAG_CALLBACK,
                     FORM_DRIVER_SETUP_ID);
  HiiAppendRefOpCode(Main, FORM_CON_MAIN_ID, STR_CONSOLE_OPTIONS, STR_CONSOLE_OPTIONS_HELP, EFI_IFR_FLAG_CALLBACK,
                     FORM_CON_MAIN_ID);
  // A reference to the page itself: choosing it opens the file explorer, and the page is there again after.
  HiiAppendRefOpCode(Main, FORM_MAIN_ID, STR_BOOT_FROM_FILE, STR_BOOT_FROM_FILE_HELP, EFI_IFR_FLAG_CALLBACK,
                     QUESTION_BOOT_FROM_FILE);
  MenudeckAppendListedFormSets(mHiiHandle, Main, &gBootMaintListedClassGuid, STR_BMM_MISSING_STRING, 0, STR_BMM_EMPTY);
  // With no boot option there is nothing to choose from, so the question is left out altogether.
  if (BootOptionCount() != 0) {
    VOID *Options = HiiOpCodeHandleAllocate();
    ASSERT_TEXT(Options != nullptr, "OptionsOpCodeHandle != ((void *) 0)");
    if (Options != nullptr) {
      AppendBootNextOptions(Options, mFakeNvData);
      // No callback flag: the choice stays in the record at offset 4 until RouteConfig finds
      // BootNext changed and commits it.
      HiiAppendOneOfOpCode(Main, QUESTION_BOOT_NEXT, VARSTORE_ID_BOOT_MAINT, UINT16(OffsetBootNext), STR_BOOT_NEXT,
                           STR_BOOT_NEXT_HELP, 0, EFI_IFR_NUMERIC_SIZE_4, Options);
      HiiOpCodeHandleFree(Options);
    }
  }
  AppendNumeric16(Main, QUESTION_TIME_OUT, UINT16(OffsetTimeOut), STR_TIME_OUT, STR_TIME_OUT_HELP);
  UpdateRegion(FORM_MAIN_ID, Main, LABEL_MAIN_END);
}

// The record as the variables, the consoles and the configuration database hold it when the pages start.
void ReadRecord() {
  // Fills the working record from its sources. The console menus are read before the record is
  // filled from them, and the copy is taken last, so both records start out equal and RouteConfig
  // finds nothing to commit until something is edited.
  ReadOptionMenus(mHiiHandle, mFakeNvData);
  mFakeNvData->BootTimeOut = PcdServiceProtocol()->Get16(PcdPlatformBootTimeOut);
  ReadConsoleMenus(mHiiHandle);
  FillConsoleRecord(mFakeNvData);
  mFakeNvData->ConsoleOutMode = FindConsoleOutMode(0);
  mFakeNvData->ForceReconnect = 1;
  CopyMem(mOldFakeNvData, mFakeNvData, sizeof(*mFakeNvData));
}

// The test for a group to commit: the same byte range in the working record against the last
// committed copy.
bool Differs(UINTN Offset, UINTN Size) {
  return CompareMem(reinterpret_cast<UINT8 *>(mFakeNvData) + Offset, reinterpret_cast<UINT8 *>(mOldFakeNvData) + Offset,
                    Size) != 0;
}

// A new option that cannot be made is reported at its description when that changed, else at its data.
UINTN FieldFailedAt(UINTN DescriptionOffset) {
  // For a boot option this is 2662 when the description was edited, and 2662 + 200 = 2862 when
  // only the optional data was.
  return Differs(DescriptionOffset, sizeof(BMM_FAKE_NV_DATA::BootDescriptionData))
             ? DescriptionOffset
             : DescriptionOffset + sizeof(BMM_FAKE_NV_DATA::BootDescriptionData);
}

EFI_STATUS CommitTimeOut() {
  return gRT->SetVariable(const_cast<CHAR16 *>(u"Timeout"), &gEfiGlobalVariableGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          sizeof(UINT16), &mFakeNvData->BootTimeOut);
}

// Points Progress at the element of the failing group in Configuration.
void ReportFailure(const CHAR16 *Configuration, UINTN Offset, EFI_STRING *Progress) {
  // Room for the 8 characters of "&OFFSET=", four hexadecimal digits and the terminator.
  CHAR16 Element[14];
  UnicodeFormat(Element, sizeof(Element), u"&OFFSET=%04x", Offset);
  CHAR16 *Found = StrStr(Configuration, Element);
  if (Found == nullptr) {
    // The digits in Configuration may be in either case, so the search is repeated with small
    // letters: for offset 828, "033C" is followed by "033c". Element + 8 is the first digit, which
    // leaves the capitals of OFFSET alone.
    for (CHAR16 *Letter = Element + 8; *Letter != 0; ++Letter) {
      *Letter = *Letter >= u'A' && *Letter <= u'F' ? CHAR16(*Letter - u'A' + u'a') : *Letter;
    }
    Found = StrStr(Configuration, Element);
  }
  *Progress = Found;
}

// Answers from the working record, not from the variables, so edits not yet committed are part of
// the result. A request that names elements is passed on as it is; one without any is widened to
// the whole record.
EFI_STATUS EFIAPI BootMaintExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Request,
                                         OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  // A null request is let through, since it asks for everything; a header for another store is
  // turned away.
  if (Request != nullptr && !HiiConfigHeaderMatches(Request)) {
    return EFI_NOT_FOUND;
  }
  CHAR16 *Built = nullptr;
  const CHAR16 *Asked = Request;
  // Without an OFFSET element the request is just a header. It is rebuilt as one element that
  // starts at 0 and spans the record, 3576 bytes or 0xdf8.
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
  // BlockToConfig allocates the string it stores in Results, and the caller frees it.
  const EFI_STATUS Status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, const_cast<CHAR16 *>(Asked),
                                                             reinterpret_cast<UINT8 *>(mFakeNvData),
                                                             sizeof(BMM_FAKE_NV_DATA), Results, &Reached);
  // Reached would point into Built, which is freed here, so Progress is expressed in the caller's
  // own string instead: its end, or null when there was no request.
  if (Built != nullptr) {
    PoolFree(Built);
    *Progress = Request == nullptr ? nullptr : Request + StrLen(Request);
  } else {
    *Progress = Reached;
  }
  return Status;
}

// Unpacks Configuration into the working record, then compares it with the last committed copy
// group by group and runs the commit of each group that differs. Untouched groups write no
// variable.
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
  // ConfigToBlock takes the size of the block in and writes only the elements the string names;
  // other fields keep the values the callback last put there.
  UINTN Size = sizeof(BMM_FAKE_NV_DATA);
  EFI_STRING Reached = nullptr;
  EFI_STATUS Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration,
                                                       reinterpret_cast<UINT8 *>(mFakeNvData), &Size, &Reached);
  if (EFI_ERROR(Status)) {
    *Progress = Reached;
    return Status;
  }
  // One row per part of the record that is committed as a unit: the byte range to compare and what
  // to run when it differs.
  struct Group {
    UINTN Offset;
    UINTN Size;
    // A plain function pointer, so the lambdas capture nothing and reach the records through the
    // file's variables. That is what allows the table to be constexpr.
    EFI_STATUS (*Commit)();
    UINTN (*FailedAt)() = nullptr;  // the element a failure is reported at, when it is not Offset's
  };
  // Rows are committed from top to bottom. BootNext is an index in the boot menu and so goes ahead
  // of the deletions; deletions go ahead of the order of the same kind of option, and new options
  // come last. The three ConsoleCheck rows lie 100 bytes apart: input at 526, output at 626,
  // standard error at 726.
  constexpr Group Groups[] = {
      {OffsetBootNext, sizeof(UINT32), [] { return CommitBootNext(mFakeNvData); }},
      {__builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionDel), MAX_MENU_NUMBER,
       [] { return CommitDeletions(kBootOptions, mFakeNvData); }},
      {__builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionOrder), MAX_MENU_NUMBER * sizeof(UINT32),
       [] { return CommitOrder(kBootOptions, mFakeNvData); }},
      {OffsetTimeOut, sizeof(UINT16), CommitTimeOut},
      {__builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionDel), MAX_MENU_NUMBER,
       [] { return CommitDeletions(kDriverOptions, mFakeNvData); }},
      {__builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionOrder), MAX_MENU_NUMBER * sizeof(UINT32),
       [] { return CommitOrder(kDriverOptions, mFakeNvData); }},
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
    // The first failure ends the commit. The last committed copy is refreshed only after every
    // group has succeeded, so on this way out it still holds the old values.
    if (EFI_ERROR(Status)) {
      ReportFailure(Configuration, G.FailedAt != nullptr ? G.FailedAt() : G.Offset, Progress);
      // A shortage of memory is reported as such; every other cause becomes EFI_NOT_FOUND.
      return Status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
    }
  }
  // The menus as the variables hold them now, deleted options gone and new ones in, and the browser's copy of
  // the record with them, so that no tick or order it kept is committed a second time.
  ReadOptionMenus(mHiiHandle, mFakeNvData);
  CopyMem(mOldFakeNvData, mFakeNvData, sizeof(*mFakeNvData));
  HiiWriteBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  *Progress = Configuration + StrLen(Configuration);
  return EFI_SUCCESS;
}

// The page the user enters through a reference, built as the browser is about to show it.
void EnterPage(EFI_QUESTION_ID QuestionId) {
  // Bundles what the new-option pages work on; it holds pointers to the live records, not copies.
  const NEW_OPTION_CONTEXT Context = {mHiiHandle, mFakeNvData, mOldFakeNvData};
  // Each terminal's reference has a question id of its own, counted from 0x5000: 0x5003 opens the
  // attributes of terminal 3.
  const bool Terminal = QuestionId >= QUESTION_TERMINAL_FIRST && QuestionId <= QUESTION_TERMINAL_LAST;
  // Saving or discarding leads back to the main page, and all terminals share one form. In the
  // remaining cases the reference's question id is the form id.
  const EFI_FORM_ID Page = QuestionId == QUESTION_PAGE_COMMIT || QuestionId == QUESTION_PAGE_DISCARD ? FORM_MAIN_ID
                           : Terminal ? FORM_CON_COM_SETUP_ID
                                      : QuestionId;
  // The range takes in the form ids and leaves out questions such as QUESTION_BOOT_FROM_FILE,
  // 0x110D. Example: on the boot deletion page mCurrentPage is 0x1003. Choosing discard, 0x110C,
  // maps to the main page, so mPreviousPage becomes 0x1003 and mCurrentPage 0x1001. When the
  // changed action follows, DiscardPageEdits finds 0x1003 and knows which page to undo.
  if (Page >= 1 && Page <= 0x10FE) {
    mPreviousPage = mCurrentPage;
    mCurrentPage = Page;
  }
  if (Terminal) {
    BuildPage(FORM_CON_COM_SETUP_ID,
              [=](VOID *OpCodes) { AppendTerminalAttributes(OpCodes, QuestionId - QUESTION_TERMINAL_FIRST); });
    return;
  }
  switch (QuestionId) {
    case QUESTION_ADD_BOOT:
    case QUESTION_ADD_DRIVER:
      AddOptionFromFile(Context, QuestionId == QUESTION_ADD_BOOT ? kNewBootOption : kNewDriverOption);
      break;
    case QUESTION_BOOT_FROM_FILE:
      BootFromFile(&mConsoleMode);
      break;
    // Capturing by reference is fine here and below because BuildPage runs the lambda before it
    // returns.
    case FORM_BOOT_DEL_ID:
    case FORM_DRV_DEL_ID:
      BuildPage(QuestionId, [&](VOID *OpCodes) {
        AppendDeletePage(OpCodes, QuestionId == FORM_BOOT_DEL_ID ? kBootOptions : kDriverOptions, mFakeNvData,
                         mOldFakeNvData);
      });
      break;
    case FORM_BOOT_CHG_ID:
    case FORM_DRV_CHG_ID:
      BuildPage(QuestionId, [&](VOID *OpCodes) {
        AppendOrderPage(OpCodes, QuestionId == FORM_BOOT_CHG_ID ? kBootOptions : kDriverOptions, mFakeNvData,
                        mOldFakeNvData);
      });
      break;
    case FORM_CON_IN_ID:
    case FORM_CON_OUT_ID:
    case FORM_CON_ERR_ID:
      // The three ids are consecutive, so the difference is 0 for input, 1 for output and 2 for
      // standard error, the row order of ConsoleCheck.
      BuildPage(QuestionId, [&](VOID *OpCodes) { AppendConsoleChecks(OpCodes, UINTN(QuestionId - FORM_CON_IN_ID)); });
      break;
    case FORM_CON_COM_ID:
      BuildPage(FORM_CON_COM_ID, AppendTerminalList);
      break;
    case FORM_CON_MODE_ID:
      BuildPage(FORM_CON_MODE_ID, [](VOID *OpCodes) { AppendConsoleModes(mHiiHandle, OpCodes, mFakeNvData); });
      break;
    // Other references lead to forms that need no region built here, and questions with values are
    // handled once they have changed.
    default:
      break;
  }
}

// A page's discard undoes what the page just left changed in the record; the browser drops its own edits.
void DiscardPageEdits() {
  // Relies on EnterPage having handled the changing action of the same question, which moved the
  // page being left into mPreviousPage.
  switch (mPreviousPage) {
    case FORM_BOOT_DEL_ID:
      // Deletion ticks are simply cleared, while the order pages below go back to the last
      // committed list.
      ZeroMem(mFakeNvData->BootOptionDel, sizeof(mFakeNvData->BootOptionDel));
      break;
    case FORM_DRV_DEL_ID:
      ZeroMem(mFakeNvData->DriverOptionDel, sizeof(mFakeNvData->DriverOptionDel));
      break;
    case FORM_BOOT_CHG_ID:
      CopyMem(mFakeNvData->BootOptionOrder, mOldFakeNvData->BootOptionOrder, sizeof(mFakeNvData->BootOptionOrder));
      break;
    case FORM_DRV_CHG_ID:
      CopyMem(mFakeNvData->DriverOptionOrder, mOldFakeNvData->DriverOptionOrder,
              sizeof(mFakeNvData->DriverOptionOrder));
      break;
    // A question, not a form, but 0x1012 lies within the range EnterPage accepts, so editing the
    // timeout is recorded as if a page had been entered.
    case QUESTION_TIME_OUT:
      mFakeNvData->BootTimeOut = mOldFakeNvData->BootTimeOut;
      break;
    default:
      break;
  }
}

// A question the user answered.
void Answer(EFI_QUESTION_ID QuestionId, const EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  const NEW_OPTION_CONTEXT Context = {mHiiHandle, mFakeNvData, mOldFakeNvData};
  switch (QuestionId) {
    // CommitPage comes before the exit request, because that request makes the browser submit the
    // form, and RouteConfig then commits the new option's fields from the record.
    case QUESTION_BOOT_COMMIT:
    case QUESTION_DRIVER_COMMIT:
      CleanDeleteMarks(mPreviousPage, mFakeNvData, mOldFakeNvData);
      CommitPage(Context, QuestionId == QUESTION_BOOT_COMMIT ? kNewBootOption : kNewDriverOption);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT;
      break;
    case QUESTION_BOOT_DISCARD:
    case QUESTION_DRIVER_DISCARD:
      DiscardPage(Context, QuestionId == QUESTION_BOOT_DISCARD ? kNewBootOption : kNewDriverOption);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT;
      break;
    case QUESTION_BOOT_DESCRIPTION:
    case QUESTION_BOOT_OPTIONAL_DATA:
      // Notes that a field was touched; the text itself arrives with the browser's copy of the
      // record.
      mFakeNvData->BootOptionChanged = 1;
      break;
    case QUESTION_DRIVER_DESCRIPTION:
    case QUESTION_DRIVER_OPTIONAL_DATA:
      mFakeNvData->DriverOptionChanged = 1;
      break;
    case QUESTION_PAGE_COMMIT:
      CleanDeleteMarks(mPreviousPage, mFakeNvData, mOldFakeNvData);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT;
      break;
    case QUESTION_PAGE_DISCARD:
      // The record is put right here and the exit request makes the browser drop its edits; both
      // are needed, as the callback writes the record back to the browser when Answer returns.
      DiscardPageEdits();
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT;
      break;
    // The deletion checkboxes have no case of their own. Every question without one, the timeout
    // among them, is passed to MarkDeletion with its id and its value read as a boolean.
    default:
      MarkDeletion(QuestionId, Value->b, mFakeNvData);
      break;
  }
}

// Opening the main form builds its region, a changing question goes to EnterPage, and a changed
// one to Answer. The first step runs before the browser acts on the choice, which is why pages are
// built there, and the second can tell the browser what to do next.
EFI_STATUS EFIAPI BootMaintCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                                    IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                                    OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN) {
    // Form-open actions for other questions succeed without doing anything, since those pages are
    // built when their reference is chosen.
    if (QuestionId == QUESTION_MAIN_OPEN) {
      BuildMainPage();
    }
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  // ActionRequest is written only for a changed question, so it is required only there.
  if (Value == nullptr || (Action == EFI_BROWSER_ACTION_CHANGED && ActionRequest == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // The browser holds its own copy with edits that have not been submitted. Without this read the
  // write below would overwrite them with older values.
  HiiReadBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  if (Action == EFI_BROWSER_ACTION_CHANGING) {
    EnterPage(QuestionId);
  } else {
    Answer(QuestionId, Value, ActionRequest);
  }
  HiiWriteBrowserBlock(mFakeNvData, sizeof(*mFakeNvData));
  return EFI_SUCCESS;
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {BootMaintExtractConfig, BootMaintRouteConfig,
                                                          BootMaintCallback};

}  // namespace

// Installs the device path and config access, publishes the forms, and fills both records. The
// protocols come first because the package list is published on mDriverHandle, which that
// installation creates.
EFI_STATUS EFIAPI BootMaintenanceManagerUiLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mHiiHandle = HiiPublishPackageList(&gBootMaintenanceFormSetGuid, mDriverHandle, BootMaintenanceStrings(),
                                     BootMaintenanceForms(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(mHiiHandle != nullptr, "mBmmCallbackInfo->BmmHiiHandle != ((void *) 0)");
  // One zeroed block of 2 * 3576 bytes holds the working record and, right behind it, the
  // committed copy.
  mFakeNvData = static_cast<BMM_FAKE_NV_DATA *>(PoolAllocZero(2 * sizeof(BMM_FAKE_NV_DATA)));
  ASSERT_TEXT(mFakeNvData != nullptr, "Ptr != ((void *) 0)");
  if (mHiiHandle == nullptr || mFakeNvData == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  mOldFakeNvData = mFakeNvData + 1;
  // Set again at each start, so that no page from an earlier run is taken for the one being left.
  mCurrentPage = mPreviousPage = FORM_MAIN_ID;
  CaptureConsoleMode(&mConsoleMode);
  StoreTerminalAttributeStrings(mHiiHandle);
  // Comes last: it needs the package list for the menus' strings and both records to write to.
  ReadRecord();
  return EFI_SUCCESS;
}

// Undoes the constructor, with the forms withdrawn while the handle and the config access they
// refer to are still installed.
EFI_STATUS EFIAPI BootMaintenanceManagerUiLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (mHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHiiHandle);
    mHiiHandle = nullptr;
  }
  gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                           &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  // A null handle makes the next installation create a new one, which a second start in the same
  // boot depends on.
  mDriverHandle = nullptr;
  FreeConsoleMenus();
  ReleaseNewOption();
  if (mFakeNvData != nullptr) {
    PoolFree(mFakeNvData);
    // Both pointers are cleared together because the committed copy lies in the block just freed.
    mFakeNvData = mOldFakeNvData = nullptr;
  }
  return EFI_SUCCESS;
}
