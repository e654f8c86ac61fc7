/*
 * Builds the Device Manager's HII string and form packages as constant data and hands out pointers
 * to their bytes. EmitForms describes one form set with three forms through a FormWriter, and
 * FormWithLabels gives each form the same layout. Forms name their text by string ID, so an ID
 * used there needs its entry in kEnglish.
 */
#include "DeviceManagerData.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// gDeviceManagerFormSetGuid, the front page's listing class and gIfrExtensionGuid as constant data.
constexpr EFI_GUID kFormSet = {0x3ebfa8e6, 0x511d, 0x4b5b, {0xa9, 0x5f, 0xfb, 0x38, 0x26, 0x0f, 0x1c, 0x27}};
constexpr EFI_GUID kListed = {0xe58809f8, 0xfbc1, 0x48e2, {0x88, 0x3a, 0xa3, 0x0f, 0xdc, 0x4b, 0x44, 0x1e}};
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_DM_LANGUAGE, u"English"},
    {STR_DEVICE_MANAGER, u"Device Manager"},
    {STR_DEVICE_MANAGER_HELP, u"This selection will take you to the Device Manager"},
    {STR_DEVICES_LIST, u"Devices List"},
    {STR_DM_MISSING_STRING, u"Missing String"},
    {STR_DM_EMPTY, u""},
    {STR_EXIT_STRING, u"Press ESC to exit."},
    {STR_NETWORK_DEVICE, u"Network Device"},
    {STR_FORM_NETWORK_DEVICE_TITLE, u"Network Device"},
    {STR_DM_BLANK, u" "},
    {STR_NETWORK_DEVICE_LIST_HELP, u"Select the network device according the MAC address"},
    {STR_NETWORK_DEVICE_LIST, u"Network Device List"},
    {STR_DM_SUBTITLE, u""},
    {STR_NETWORK_DEVICE_HELP, u"Network Device"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_DM_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

constexpr void FormWithLabels(HiiBuild::FormWriter &W, EFI_FORM_ID Id, EFI_STRING_ID Title) {
  W.Form(Id, Title);
  W.Subtitle(STR_DEVICES_LIST);
  // The two labels enclose an empty spot where opcodes can be inserted at run time. The first
  // label's number comes from the form ID, so a form with ID 1 would get 0x101, and distinct IDs
  // keep these labels apart.
  W.Label(kLabel, UINT16(Id + 0x100));
  W.Label(kLabel, DEVICE_MANAGER_LABEL_END);
  W.Subtitle(STR_DM_BLANK);
  W.Subtitle(STR_EXIT_STRING);
  W.End();
}

constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSet, STR_DEVICE_MANAGER, STR_DEVICE_MANAGER_HELP, kListed);
  FormWithLabels(W, DEVICE_MANAGER_FORM_ID, STR_DEVICE_MANAGER);
  FormWithLabels(W, NETWORK_DEVICE_LIST_FORM_ID, STR_NETWORK_DEVICE_LIST);
  FormWithLabels(W, NETWORK_DEVICE_FORM_ID, STR_FORM_NETWORK_DEVICE_TITLE);
  // Closes the form set; each form was already closed by the End in FormWithLabels.
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// The bytes are static constants, so the caller must neither free nor change them.
const UINT8 *DeviceManagerStrings() {
  return kStrings.Bytes;
}
const UINT8 *DeviceManagerForms() {
  return kForms.Bytes;
}
