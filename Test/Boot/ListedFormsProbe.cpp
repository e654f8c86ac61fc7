// A driver option for the boot maintenance page: it publishes two form sets of the class that page lists, one
// with its title and one whose title string does not exist, each on a handle of its own with a vendor path.
#include <Uefi.h>

#include <Library/HiiLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MenudeckPageLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_TITLE, STR_HELP, STR_FORM_TEXT, STR_NOT_THERE = 0x40 };

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"},
    {STR_TITLE, u"Probe Settings"},
    {STR_HELP, u"The settings of the probe driver"},
    {STR_FORM_TEXT, u"Nothing to set here"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// The boot maintenance page's listing class, as constant data for the builder.
constexpr EFI_GUID kMaintenanceListed = {0xb2dedc91, 0xd59f, 0x48d2, {0x89, 0x8a, 0x12, 0x49, 0x0c, 0x74, 0xa4, 0xe0}};
constexpr EFI_GUID kTitledSet = {0x3f1c7a52, 0x6d0e, 0x4b8a, {0x91, 0x2c, 0x5e, 0x77, 0x08, 0xa1, 0xb3, 0x4d}};
constexpr EFI_GUID kUntitledSet = {0x3f1c7a52, 0x6d0e, 0x4b8a, {0x91, 0x2c, 0x5e, 0x77, 0x08, 0xa1, 0xb3, 0x4e}};

template <const EFI_GUID &FormSet, EFI_STRING_ID Title>
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(FormSet, Title, STR_HELP, kMaintenanceListed);
  W.Form(1, Title);
  W.Text(STR_FORM_TEXT);
  W.End();
  W.End();
}
constexpr auto kTitledForms = HiiBuild::FormPackage<EmitForms<kTitledSet, STR_TITLE>>();
constexpr auto kUntitledForms = HiiBuild::FormPackage<EmitForms<kUntitledSet, STR_NOT_THERE>>();

constinit HII_VENDOR_DEVICE_PATH mTitledPath = HiiVendorDevicePath(kTitledSet);
constinit HII_VENDOR_DEVICE_PATH mUntitledPath = HiiVendorDevicePath(kUntitledSet);

// A form set on a handle of its own; what it made is taken away again when any step fails, as the path lives
// in this image, which goes when the entry fails.
struct Published {
  EFI_HANDLE Handle = nullptr;
  EFI_HII_HANDLE Hii = nullptr;
};

VOID Withdraw(Published *Set, HII_VENDOR_DEVICE_PATH *Path) {
  if (Set->Hii != nullptr) {
    HiiUnpublishPackageList(Set->Hii);
  }
  if (Set->Handle != nullptr) {
    gBS->UninstallMultipleProtocolInterfaces(Set->Handle, &gEfiDevicePathProtocolGuid, Path, nullptr);
  }
  *Set = {};
}

EFI_STATUS Publish(Published *Set, HII_VENDOR_DEVICE_PATH *Path, const EFI_GUID *FormSet, const UINT8 *Forms) {
  const EFI_STATUS Status =
      gBS->InstallMultipleProtocolInterfaces(&Set->Handle, &gEfiDevicePathProtocolGuid, Path, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Set->Hii = HiiPublishPackageList(FormSet, Set->Handle, kStrings.Bytes, Forms, nullptr);
  if (Set->Hii == nullptr) {
    Withdraw(Set, Path);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ListedFormsProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_STATUS Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Published Titled, Untitled;
  Status = Publish(&Titled, &mTitledPath, &kTitledSet, kTitledForms.Bytes);
  if (!EFI_ERROR(Status)) {
    Status = Publish(&Untitled, &mUntitledPath, &kUntitledSet, kUntitledForms.Bytes);
    if (EFI_ERROR(Status)) {
      Withdraw(&Titled, &mTitledPath);
    }
  }
  return Status;
}
