// A boot-service driver with one form set: its configuration access keeps a record in memory (and the long
// form's bytes in an EFI variable, which the browser reads and writes itself), and `drvcfg -s` shows the form
// set through its driver configuration protocol. After each showing it prints what its storage holds.
#include <Library/HiiLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverConfiguration2.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/LoadedImage.h>

#include "FormsDriverData.h"

namespace {

constinit EFI_GUID kPackageListGuid = {0x6c2d8f10, 0x3b4e, 0x4a7c, {0x9d, 0x12, 0x55, 0xe0, 0x1a, 0x2b, 0x3c, 0x4d}};

// The starting values are the form's own defaults where it has them (number 100, choice 1) and sit
// close to its checks elsewhere: 0x1a2b is one below the hexadecimal value that draws the warning,
// and 28 February 2024 is followed by a leap day. The initialisers go by position, so a field
// added to FormsDriverData needs its value at the same place here.
constinit FormsDriverData mData = {0, 1, 100, 0, 0x1a2b, {1, 2, 3}, 0, {u'a', u'b'}, {}, {2024, 2, 28}, {23, 59, 0}, 0};
// Kept apart from mData because the counter question has no storage; Callback alone supplies its
// value.
constinit UINT16 mCounter = 0;
// Set by the entry once the package list is published; SetOptions shows the form set through it
// and the unload function withdraws it.
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
constinit EFI_HANDLE mDriverHandle = nullptr;

// A vendor node naming the driver, then the end node: configuration strings name the driver by it.
constinit UINT8 mDevicePath[] = {0x01, 0x04, 0x14, 0x00, 0x3e, 0x0c, 0x1f, 0x5a, 0x21, 0x7d, 0x9a, 0x4b,
                                 0x8e, 0x61, 0x2c, 0x0d, 0x94, 0x3b, 0x71, 0x5e, 0x7f, 0xff, 0x04, 0x00};

// Turns the requested parts of mData into a configuration string. A request for offset 2 and width
// 2, for example, covers Number, and 100 comes back as VALUE=0064. Results comes before Progress
// in BlockToConfig, the reverse of the order here.
EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (Request == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Request, reinterpret_cast<UINT8 *>(&mData), sizeof(mData),
                                          Results, Progress);
}

EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  if (Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Into a copy first, so that a configuration that does not fit changes nothing.
  FormsDriverData Copy = mData;
  // ConfigToBlock reads the block's size from here and writes to it again, so it has to be a
  // variable.
  UINTN Size = sizeof(Copy);
  const EFI_STATUS Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration,
                                                             reinterpret_cast<UINT8 *>(&Copy), &Size, Progress);
  // The whole record is replaced in one step, and bytes the configuration does not mention keep
  // their values, because Copy began as mData.
  if (!EFI_ERROR(Status)) {
    mData = Copy;
  }
  return Status;
}

// Serves the three questions that carry the callback flag; any other pairing of question and
// action gets EFI_UNSUPPORTED, which tells the browser that nothing was handled here.
EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                           IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Value == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Each retrieval hands out the present count and then raises it, so the refreshing form shows 0,
  // 1, 2 and so on; after 65535 the UINT16 starts again at 0.
  if (QuestionId == QID_COUNTER && Action == EFI_BROWSER_ACTION_RETRIEVE) {
    Value->u16 = mCounter++;
    return EFI_SUCCESS;
  }
  // The modal form's Close action asks the browser to save that form and leave it, so RouteConfig
  // can store the modal check box before the form goes.
  if (QuestionId == QID_MODAL_CLOSE && Action == EFI_BROWSER_ACTION_CHANGED) {
    *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT;
    return EFI_SUCCESS;
  }
  // Changes the stored record directly and not the browser's working copy. The cast keeps the sum
  // in one byte, so 255 is followed by 0.
  if (QuestionId == QID_ACTION && Action == EFI_BROWSER_ACTION_CHANGED) {
    mData.Gated = UINT8(mData.Gated + 1);
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mAccess = {ExtractConfig, RouteConfig, Callback};

// Reads the two storages separately: the buffer storage is mData itself, while the long form's
// bytes have to be fetched from their variable.
VOID PrintStorage() {
  // Zeroed first, so that the items print as 0 when the variable does not exist; the status
  // printed beside them tells that case from stored zeros.
  UINT8 Long[kLongFormItems] = {};
  UINTN Size = sizeof(Long);
  EFI_GUID Vendor = kFormsDriverVariableGuid;
  // Name, GUID and size have to agree with the variable store that the form set declares, or this
  // reads something other than what the browser wrote.
  const EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(u"FormsLong"), &Vendor, nullptr, &Size, Long);
  // Signed is kept as an unsigned byte, so the cast is what makes a stored 0xF6 print as -10 and
  // not as 246.
  PrintToConOut(
      u"FormsDriver: check %d number %d signed %d hex %x choice %d order %d%d%d name %s "
      u"date %d/%d/%d time %d:%d:%d modal %d\r\n",
      mData.Check, mData.Number, INT8(mData.Signed), mData.Hex, mData.Choice, mData.Order[0], mData.Order[1],
      mData.Order[2], mData.Name, mData.Date.Month, mData.Date.Day, mData.Date.Year, mData.Time.Hour, mData.Time.Minute,
      mData.Time.Second, mData.ModalCheck);
  // Tells whether a password is stored by its first character, without printing the text.
  PrintToConOut(u"FormsDriver: password %s, long form %r, first items %d %d %d\r\n",
                mData.Password[0] != 0 ? u"set" : u"empty", Status, Long[0], Long[1], Long[2]);
}

// Shows the form set and returns the browser's status. SendForm comes back when the user has left
// the forms, so the storage printed after it includes what was saved.
EFI_STATUS EFIAPI SetOptions(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE, IN EFI_HANDLE, IN CHAR8 *,
                             OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired) {
  if (ActionRequired == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *ActionRequired = EfiDriverConfigurationActionNone;
  // Looked up on each call and not in the entry, so the driver can load before a form browser is
  // there.
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    return EFI_UNSUPPORTED;
  }
  EFI_GUID FormSet = kFormsDriverFormSetGuid;
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  // Form id 0 leaves the choice of the first form to the browser, which takes the form set's first
  // one.
  const EFI_STATUS Status = Browser->SendForm(Browser, &mHiiHandle, 1, &FormSet, 0, nullptr, &Request);
  PrintStorage();
  return Status;
}

EFI_STATUS EFIAPI OptionsValid(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE, IN EFI_HANDLE) {
  return EFI_SUCCESS;
}
// Sets no defaults, but still fills in the required action when the caller gave a place for it.
EFI_STATUS EFIAPI ForceDefaults(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE, IN EFI_HANDLE, IN UINT32,
                                OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired) {
  if (ActionRequired != nullptr) {
    *ActionRequired = EfiDriverConfigurationActionNone;
  }
  return EFI_UNSUPPORTED;
}

constinit CHAR8 mLanguages[] = "en-US";
constinit EFI_DRIVER_CONFIGURATION2_PROTOCOL mConfiguration = {SetOptions, OptionsValid, ForceDefaults, mLanguages};

// Takes things down in the reverse of the entry's order. The driver configuration protocol goes
// first, and if that is refused the function stops with the forms still published and the image
// still loaded.
EFI_STATUS EFIAPI FormsDriverUnload(IN EFI_HANDLE ImageHandle) {
  EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverConfiguration2ProtocolGuid,
                                                               &mConfiguration, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Withdrawn while mDriverHandle still carries the configuration access that the forms depend on.
  HiiUnpublishPackageList(mHiiHandle);
  return gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, mDevicePath,
                                                  &gEfiHiiConfigAccessProtocolGuid, &mAccess, nullptr);
}

}  // namespace

EFI_STATUS EFIAPI FormsDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_STATUS Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // mDriverHandle is null here, so a new handle is made. It must exist before the package list is
  // published, since the list is tied to it and the browser finds the configuration access through
  // it.
  Status = gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, mDevicePath,
                                                  &gEfiHiiConfigAccessProtocolGuid, &mAccess, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mHiiHandle =
      HiiPublishPackageList(&kPackageListGuid, mDriverHandle, FormsDriverStrings(), FormsDriverForms(), nullptr);
  if (mHiiHandle == nullptr) {
    // The path and the access structure live in this image, which is removed when the entry fails,
    // so they must not stay installed.
    gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, mDevicePath,
                                             &gEfiHiiConfigAccessProtocolGuid, &mAccess, nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  // ImageHandle is not null, so the protocol is added to the image's own handle, where the unload
  // function looks for it.
  Status = gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &gEfiDriverConfiguration2ProtocolGuid, &mConfiguration,
                                                  nullptr);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (!EFI_ERROR(Status) &&
      !EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
    // Without an unload function, UnloadImage refuses to remove a started driver.
    Image->Unload = FormsDriverUnload;
  }
  return Status;
}
