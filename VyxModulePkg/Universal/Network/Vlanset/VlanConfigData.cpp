// The form set: an entry form leading to the configuration form, which creates VLANs and lists the
// controller's VLANs between two labels for removal.
#include <Library/HiiPackageBuilder.h>

#include "VlanConfigImpl.h"

namespace {

constexpr EFI_GUID kPlatformSetupClass = {0x93039971, 0x8545, 0x4b04, {0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e}};
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_VLAN_LANGUAGE, u"English"},
    {STR_VLAN_FORM_SET_TITLE, u"VLAN Configuration"},
    {STR_VLAN_FORM_SET_TITLE_HELP, u"VLAN configuration for this network device"},
    {STR_VLAN_FORM_TITLE, u"VLAN Configuration"},
    {STR_VLAN_FORM_HELP, u"VLAN Configuration Help"},
    {STR_VLAN_ENTER_CONFIGURATION, u"Enter Configuration Menu"},
    {STR_VLAN_ENTER_CONFIGURATION_HELP, u"Press ENTER to enter configuration menu for VLAN configuration."},
    {STR_VLAN_CREATE_VLAN, u"Create new VLAN"},
    {STR_VLAN_VID_PROMPT, u"  VLAN ID"},
    {STR_VLAN_VID_HELP, u"VLAN ID of new VLAN or existing VLAN, valid value is 0~4094"},
    {STR_VLAN_PRIORITY_PROMPT, u"  Priority"},
    {STR_VLAN_PRIORITY_HELP, u"802.1Q Priority, valid value is 0~7"},
    {STR_VLAN_ADD_VLAN, u"Add VLAN"},
    {STR_VLAN_ADD_VLAN_HELP, u"Create a new VLAN or update existing VLAN"},
    {STR_VLAN_NULL, u""},
    {STR_VLAN_VLAN_LIST, u"Configured VLAN List"},
    {STR_VLAN_VLAN_LIST_HELP, u"Select for remove"},
    {STR_VLAN_REMOVE_VLAN, u"Remove VLAN"},
    {STR_VLAN_REMOVE_VLAN_HELP, u"Remove selected VLANs"},
    {STR_VLAN_ID_INVALID, u"VLAN ID 0 is reserved: a VLAN ID is from 1 to 4094."},
    {STR_VLAN_TOO_MANY, u"Too many VLANs: the form lists at most 100."},
    {STR_VLAN_NOT_SET, u"The network device did not take the VLAN."},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_VLAN_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// A question whose value lives in the VLAN_CONFIGURATION store at Offset. It has no callback flag,
// so editing it does not by itself call the driver.
constexpr HiiBuild::Question Stored(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Id, UINTN Offset) {
  return {Prompt, Help, Id, VLAN_CONFIGURATION_VARSTORE_ID, UINT16(Offset), 0};
}

// A question with no storage: store 0 and offset 0xFFFF mean that no variable lies behind it. The
// flag makes the browser call the driver's callback with Id when the question is used.
constexpr HiiBuild::Question Callback(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Id) {
  return {Prompt, Help, Id, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK};
}

// Writes the form set in the order the browser reads it. FormSet and each Form open a scope that a
// matching End closes, so statements must stay between their form's pair.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kVlanConfigFormSetGuid, STR_VLAN_FORM_SET_TITLE, STR_VLAN_FORM_SET_TITLE_HELP, kPlatformSetupClass);
  W.DefaultStore(STR_VLAN_NULL, EFI_HII_DEFAULT_CLASS_STANDARD);
  W.DefaultStore(STR_VLAN_NULL, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  // The stored questions refer to this store by its id, and their offsets must lie within the size
  // given here.
  W.VarStore(kVlanConfigFormSetGuid, VLAN_CONFIGURATION_VARSTORE_ID, sizeof(VLAN_CONFIGURATION), "VlanNvData");

  W.Form(VLAN_HEAD_FORM_ID, STR_VLAN_FORM_TITLE);
  W.Ref(Callback(STR_VLAN_ENTER_CONFIGURATION, STR_VLAN_ENTER_CONFIGURATION_HELP, VLAN_UPDATE_QUESTION_ID),
        VLAN_CONFIGURATION_FORM_ID);
  W.End();

  W.Form(VLAN_CONFIGURATION_FORM_ID, STR_VLAN_FORM_TITLE);
  W.Subtitle(STR_VLAN_CREATE_VLAN);
  // The two-byte size must match the VlanId field. The upper limit is 4094 because 802.1Q reserves
  // 4095.
  W.Numeric(Stored(STR_VLAN_VID_PROMPT, STR_VLAN_VID_HELP, VLAN_ID_QUESTION_ID, OFFSET_OF(VLAN_CONFIGURATION, VlanId)),
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 0, 4094);
  // One byte of storage; 0 to 7 is the range of the three priority bits in an 802.1Q tag.
  W.Numeric(Stored(STR_VLAN_PRIORITY_PROMPT, STR_VLAN_PRIORITY_HELP, PRIORITY_QUESTION_ID,
                   OFFSET_OF(VLAN_CONFIGURATION, Priority)),
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 7);
  W.Action(Callback(STR_VLAN_ADD_VLAN, STR_VLAN_ADD_VLAN_HELP, VLAN_ADD_QUESTION_ID));
  W.Subtitle(STR_VLAN_NULL);
  W.Subtitle(STR_VLAN_VLAN_LIST);
  // The two labels stand next to each other with nothing between them: they mark where the list of
  // VLANs goes at run time. Keep this order, below the list's subtitle and above the remove
  // action.
  W.Label(kLabel, LABEL_VLAN_LIST);
  W.Label(kLabel, LABEL_END);
  W.Action(Callback(STR_VLAN_REMOVE_VLAN, STR_VLAN_REMOVE_VLAN_HELP, VLAN_REMOVE_QUESTION_ID));
  W.End();

  // Closes the form set opened first.
  W.End();
}
// EmitForms runs at compile time, so the package is constant data and VlanConfigForms only returns
// its address.
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

const UINT8 *VlanConfigStrings() {
  return kStrings.Bytes;
}
const UINT8 *VlanConfigForms() {
  return kForms.Bytes;
}
