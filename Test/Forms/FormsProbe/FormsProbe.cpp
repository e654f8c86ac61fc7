// Publishes one form set with a question of each kind over a buffer storage, offers its configuration access
// on a handle of its own, and shows the form set through the form browser; prints the stored record after.
#include <Library/HiiLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigRouting.h>

namespace {

// The same value as the forms driver's form set, and the two device paths hold equal bytes as
// well. InstallMultipleProtocolInterfaces refuses a device path that is already installed, so the
// probe and that driver cannot both have theirs in place.
constexpr EFI_GUID kFormSetGuid = {0x5a1f0c3e, 0x7d21, 0x4b9a, {0x8e, 0x61, 0x2c, 0x0d, 0x94, 0x3b, 0x71, 0x5e}};
constinit EFI_GUID kPackageListGuid = {0x6c2d8f10, 0x3b4e, 0x4a7c, {0x9d, 0x12, 0x55, 0xe0, 0x1a, 0x2b, 0x3c, 0x4d}};

// Numbered from 1, as string id 0 means no string; the table below has a text for each id.
enum : EFI_STRING_ID {
  STR_LANGUAGE = 1, STR_TITLE, STR_HELP, STR_SUBTITLE, STR_CHECK, STR_NUMBER, STR_CHOICE, STR_FIRST, STR_SECOND,
  STR_THIRD, STR_NAME, STR_PASSWORD, STR_DATE, STR_TIME, STR_ORDER, STR_ACTION, STR_GOTO, STR_SECOND_FORM,
  STR_TEXT, STR_TEXT_TWO, STR_RESET, STR_STORE
};
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"}, {STR_TITLE, u"Forms Probe"}, {STR_HELP, u"Every kind of question."},
    {STR_SUBTITLE, u"Questions"}, {STR_CHECK, u"Check box"}, {STR_NUMBER, u"Number"}, {STR_CHOICE, u"Choice"},
    {STR_FIRST, u"First"}, {STR_SECOND, u"Second"}, {STR_THIRD, u"Third"}, {STR_NAME, u"Name"},
    {STR_PASSWORD, u"Password"}, {STR_DATE, u"Date"}, {STR_TIME, u"Time"}, {STR_ORDER, u"Order"},
    {STR_ACTION, u"Action"}, {STR_GOTO, u"Second form"}, {STR_SECOND_FORM, u"Second form"}, {STR_TEXT, u"Text"},
    {STR_TEXT_TWO, u"Two"}, {STR_RESET, u"Reset to defaults"}, {STR_STORE, u"Store"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

#pragma pack(push, 1)
// The bytes behind store 1. The form takes its offsets from this structure with OFFSET_OF and its
// size with sizeof, so a moved field is followed there, but the initialiser of mData goes by
// position and has to be changed by hand.
struct ProbeData {
  UINT8 Check;
  UINT8 Choice;
  UINT16 Number;
  UINT8 Order[3];
  CHAR16 Name[8];
  CHAR16 Password[8];
  EFI_HII_DATE Date;
  EFI_HII_TIME Time;
};
#pragma pack(pop)

// Builds two forms in one form set. Calls that open a scope are matched by an End, so the order of
// the lines is the structure of the package.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSetGuid, STR_TITLE, STR_HELP);
  W.DefaultStore(STR_RESET, EFI_HII_DEFAULT_CLASS_STANDARD);
  // Store id 1 is what the questions below name as their storage; its contents travel through
  // ExtractConfig and RouteConfig.
  W.VarStore(kFormSetGuid, 1, sizeof(ProbeData), "Probe");
  W.Form(1, STR_TITLE);
  W.Subtitle(STR_SUBTITLE);
  // Its default is on while the record starts with 0, so resetting to defaults makes a visible
  // change.
  W.CheckBox({STR_CHECK, STR_HELP, 0x101, 1, OFFSET_OF(ProbeData, Check)}, EFI_IFR_CHECKBOX_DEFAULT);
  // Accepts 10 to 500 in steps of 10. It is left open for the default of 100 that follows, the
  // value the record also starts with.
  W.Numeric({STR_NUMBER, STR_HELP, 0x102, 1, OFFSET_OF(ProbeData, Number)},
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 10, 500, 10, true);
  W.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 100);
  W.End();
  // The options carry the values 1 to 3 in one byte, as Choice is a single byte; First is the
  // default.
  W.OneOf({STR_CHOICE, STR_HELP, 0x103, 1, OFFSET_OF(ProbeData, Choice)}, EFI_IFR_NUMERIC_SIZE_1, 0, 0);
  W.OneOfOption(STR_FIRST, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(STR_SECOND, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.OneOfOption(STR_THIRD, 0, EFI_IFR_TYPE_NUM_SIZE_8, 3);
  W.End();
  // Three one-byte entries, matching the length of Order.
  W.OrderedList({STR_ORDER, STR_HELP, 0x104, 1, OFFSET_OF(ProbeData, Order)}, 3);
  W.OneOfOption(STR_FIRST, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(STR_SECOND, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.OneOfOption(STR_THIRD, 0, EFI_IFR_TYPE_NUM_SIZE_8, 3);
  W.End();
  // An empty name is allowed. The limit of 7 leaves room for the terminator in the eight
  // characters of Name, which is printed as a terminated string later.
  W.String({STR_NAME, STR_HELP, 0x105, 1, OFFSET_OF(ProbeData, Name)}, 0, 7);
  W.Password({STR_PASSWORD, STR_HELP, 0x106, 1, OFFSET_OF(ProbeData, Password)}, 3, 7);
  W.Text(STR_TEXT, STR_HELP, STR_TEXT_TWO);
  // Leads to form 2, so that number has to agree with the id given to the second form below.
  W.Ref({STR_GOTO, STR_HELP, 0x107}, 2);
  W.End();
  W.Form(2, STR_SECOND_FORM);
  W.Text(STR_TEXT, STR_HELP, STR_TEXT_TWO);
  W.End();
  W.End();
}
// Evaluated at compile time, so the finished package is constant data and the probe builds nothing
// when it runs.
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

// The record that the browser reads and changes through the two functions below, and that the
// entry prints at the end.
constinit ProbeData mData = {0, 1, 100, {1, 2, 3}, {u'a', u'b'}, {}, {2026, 12, 27}, {20, 0, 0}};
// Null until the entry has found the protocol. The functions below use it without a check, so it
// has to be set before mAccess is installed.
constinit EFI_HII_CONFIG_ROUTING_PROTOCOL *mRouting = nullptr;

// Leaves all the work to the routing protocol, which picks the requested offsets and widths out of
// mData and allocates the resulting string.
EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  return mRouting->BlockToConfig(mRouting, Request, reinterpret_cast<UINT8 *>(&mData), sizeof(mData), Results,
                                 Progress);
}
// Writes the values of a configuration string into mData at the offsets it names; bytes it does
// not name stay as they were.
EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  // A variable of its own, because ConfigToBlock takes the block's size from it and also writes to
  // it.
  UINTN Size = sizeof(mData);
  return mRouting->ConfigToBlock(mRouting, Configuration, reinterpret_cast<UINT8 *>(&mData), &Size, Progress);
}
// No question of this form set has the callback flag, so there is no action to answer.
EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION, IN EFI_QUESTION_ID,
                           IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *, OUT EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}
constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mAccess = {ExtractConfig, RouteConfig, Callback};

// A vendor node naming the probe, then the end node: configuration strings name the driver by it.
constinit UINT8 mDevicePath[] = {0x01, 0x04, 0x14, 0x00, 0x3e, 0x0c, 0x1f, 0x5a, 0x21, 0x7d, 0x9a, 0x4b,
                                 0x8e, 0x61, 0x2c, 0x0d, 0x94, 0x3b, 0x71, 0x5e, 0x7f, 0xff, 0x04, 0x00};

}  // namespace

// Does everything within the entry: finds the protocols, publishes, shows the forms, prints and
// takes it all away again, so nothing is meant to stay behind after a showing.
EFI_STATUS EFIAPI FormsProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  // Both protocols are looked up before anything is installed, so this early return has nothing to
  // undo.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mRouting))) ||
      EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    PrintToConOut(u"no form browser\r\n");
    return EFI_NOT_FOUND;
  }
  // A null handle makes the install create a new one, so the forms belong to a handle of their own
  // and not to the image's.
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&Driver, &gEfiDevicePathProtocolGuid, mDevicePath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mAccess, nullptr);
  // Tied to Driver, through which the browser finds the configuration access for store 1.
  EFI_HII_HANDLE Hii = HiiPublishPackageList(&kPackageListGuid, Driver, kStrings.Bytes, kForms.Bytes, nullptr);
  if (EFI_ERROR(Status) || Hii == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  EFI_GUID Guid = kFormSetGuid;
  // Returns when the user has left the forms, so the line printed next shows the record with
  // whatever was saved.
  Status = Browser->SendForm(Browser, &Hii, 1, &Guid, 0, nullptr, &Request);
  PrintToConOut(u"SendForm: %r check %d choice %d number %d order %d%d%d name %s\r\n", Status, mData.Check, mData.Choice,
                mData.Number, mData.Order[0], mData.Order[1], mData.Order[2], mData.Name);
  // The package list goes before the protocols it depends on, and both go before the return, since
  // the path and the access structure are data of this image.
  HiiUnpublishPackageList(Hii);
  gBS->UninstallMultipleProtocolInterfaces(Driver, &gEfiDevicePathProtocolGuid, mDevicePath,
                                         &gEfiHiiConfigAccessProtocolGuid, &mAccess, nullptr);
  // The browser's status from SendForm; the results of the clean-up do not alter it.
  return Status;
}
