// Running the front page: console in setup mode, devices connected and boot options brought up to date, the
// page built and shown through the form browser, then taken down again.
#include "FrontPage.h"

#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BootManagerUiLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MenudeckPageLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/StatusCode.h>

#include "FrontPageData.h"

namespace {

constexpr UINT32 UserSetupCode = 0x03050007, InputWaitCode = 0x03050006;
constexpr EFI_GUID kFrontPageVendor = {0x8e6d99ee, 0x7531, 0x48f8, {0x87, 0x45, 0x7f, 0x61, 0x44, 0x46, 0x8f, 0xf2}};
constinit EFI_GUID mApplicationStringsGuid = {
    0x136a3048, 0x752a, 0x4bf6, {0xa7, 0x57, 0x09, 0x36, 0x11, 0x95, 0x38, 0xed}};

// This path and mConfigAccess are installed by address, so they need static storage that outlives
// the page.
constinit HII_VENDOR_DEVICE_PATH mVendorPath = HiiVendorDevicePath(kFrontPageVendor);
constinit CONSOLE_MODE_RECORD mConsoleMode = {};

// The browser calls this for questions on the page. RETRIEVE supplies the language shown as
// chosen, CHANGED carries out the user's choice, and other actions are declined as unsupported.
EFI_STATUS EFIAPI FrontPageCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                                    IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                                    OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // The default case below takes each id in this range other than Continue and Reset for the
  // language question, so a new id placed between the two limits needs its own case.
  if (QuestionId < FRONT_PAGE_CONTINUE || QuestionId > FRONT_PAGE_LANGUAGE) {
    return EFI_UNSUPPORTED;
  }
  if (Action == EFI_BROWSER_ACTION_RETRIEVE) {
    if (QuestionId != FRONT_PAGE_LANGUAGE || Value == nullptr) {
      return EFI_UNSUPPORTED;
    }
    Value->u8 = CurrentLanguageIndex();
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (Value == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  switch (QuestionId) {
    case FRONT_PAGE_CONTINUE:
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_EXIT;
      return EFI_SUCCESS;
    case FRONT_PAGE_RESET:
      // A reset normally does not return, so the status after it matters only if the firmware
      // comes back.
      gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return EFI_SUCCESS;
    default:
      // The value is the index of the chosen option, and a failed change is passed back to the
      // browser as the callback's status.
      return ChooseLanguage(Value->u8);
  }
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {FrontPageExtractConfig, FrontPageRouteConfig,
                                                          FrontPageCallback};

// Builds and shows the page; TRUE when the browser asks for a reset.
bool ShowFrontPage(EFI_FORM_BROWSER2_PROTOCOL *Browser) {
  // A null handle asks the firmware to create a new one. The device path and the config access
  // protocol have to sit on the same handle that is published with the forms, because that is how
  // the browser reaches FrontPageCallback.
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&Driver, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  EFI_HII_HANDLE HiiHandle = HiiPublishPackageList(&gFrontPageFormSetGuid, Driver, FrontPageForms(),
                                                   ApplicationStrings(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(HiiHandle != nullptr, "gFrontPagePrivate.HiiHandle != ((void *) 0)");
  bool ResetRequired = false;
  // The assertion above may return, so a failed publish skips the page but still reaches the
  // uninstall below.
  if (HiiHandle != nullptr) {
    UpdateFrontPageBanner(HiiHandle);
    // Start collects the generated opcodes behind the start label, and End carries only the end
    // label. The order of the append calls is the order on the page: language, blank line, listed
    // form sets, Continue, Reset.
    VOID *Start = HiiLabelledOpCodeHandle(FRONT_PAGE_LABEL_START);
    VOID *End = HiiLabelledOpCodeHandle(FRONT_PAGE_LABEL_END);
    AppendLanguageSelector(HiiHandle, Start);
    HiiAppendSubtitleOpCode(Start, STR_BLANK, 0);
    MenudeckAppendListedFormSets(HiiHandle, Start, &gFrontPageListedClassGuid, STR_MISSING_STRING,
                                 FRONT_PAGE_FIRST_LISTED, STR_BLANK);
    HiiAppendActionOpCode(Start, FRONT_PAGE_CONTINUE, STR_CONTINUE, STR_CONTINUE);
    HiiAppendActionOpCode(Start, FRONT_PAGE_RESET, STR_RESET, STR_RESET);
    HiiUpdateFormAtLabels(HiiHandle, &gFrontPageFormSetGuid, FRONT_PAGE_FORM_ID, Start, End);
    // The opcode buffers are needed only until the form has been updated.
    HiiOpCodeHandleFree(Start);
    HiiOpCodeHandleFree(End);

    ReportStatusCode(EFI_PROGRESS_CODE, InputWaitCode);
    // SendForm's status is not examined, so this starting value makes a failed call count as no
    // reset wanted.
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    Browser->SendForm(Browser, &HiiHandle, 1, &gFrontPageFormSetGuid, 0, nullptr, &Request);
    ResetRequired = Request == EFI_BROWSER_ACTION_REQUEST_RESET;
    // The package list goes while the driver handle it was published with still exists; the handle
    // disappears once its last protocol is uninstalled.
    HiiUnpublishPackageList(HiiHandle);
  }
  // Uninstalling needs the same GUID and interface pairs that were installed.
  Status = gBS->UninstallMultipleProtocolInterfaces(Driver, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                    &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  return ResetRequired;
}

}  // namespace

VOID RunFrontPage() {
  // The mode has to be recorded before anything changes it, because both SetConsoleMode calls work
  // from this record.
  CaptureConsoleMode(&mConsoleMode);
  // A timeout of 0 turns the watchdog off; otherwise it could reset the machine while the user is
  // still reading the page.
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  gST->ConOut->ClearScreen(gST->ConOut);
  // Only strings are published here, with no driver handle, because there is no form and no
  // callback behind them. ShowFrontPage publishes the same strings again together with its forms.
  EFI_HII_HANDLE Strings = HiiPublishPackageList(&mApplicationStringsGuid, nullptr, ApplicationStrings(),
                                                 static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(Strings != nullptr, "gStringPackHandle != ((void *) 0)");
  SetConsoleMode(&mConsoleMode, TRUE);
  ReportStatusCode(EFI_PROGRESS_CODE, UserSetupCode);
  // Devices are connected first so that the boot options are matched against everything that could
  // be found.
  ConnectEverything();
  SyncAutoBootOptions();

  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  bool ResetRequired = false;
  // Without a form browser the page is skipped, but the console mode, strings and selector data
  // are still cleaned up.
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    ResetRequired = ShowFrontPage(Browser);
  }
  // By now the page has been taken down, while the console is still in setup mode and the
  // application strings are still published.
  if (ResetRequired) {
    ResetAfterEnter();
  }
  SetConsoleMode(&mConsoleMode, FALSE);
  if (Strings != nullptr) {
    HiiUnpublishPackageList(Strings);
  }
  // The callback uses the selector's data while the page is up, so it is released only after the
  // browser has returned.
  ReleaseLanguageSelector();
}
