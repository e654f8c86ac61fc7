// After the complement ran: publishes a form set with a buffer storage through the firmware's HII
// database, owned by a driver handle of this application with a device path and configuration access,
// and routes configuration to it through the machine's configuration-routing protocol, both ways.
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>

// Plays both sides of a configuration exchange: a driver handle with an 8-byte storage, and a
// caller that reads and writes it through the firmware's routing protocol. The entry finds the
// protocols, installs the driver and publishes its forms; BlocksRoundTrip then tests the block
// conversions alone, and ExtractAndRoute goes through the routing protocol, which has to find the
// driver by the header in the request. Both sides share gRouting, and gDriver.Storage carries
// state from one check to the next, so the checks depend on their order. Forms and driver are
// removed again even when a check fails.
EFI_STATUS EFIAPI HiiRoutingEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// The identifiers run 1, 2, 3, since HII does not use string identifier 0.
enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_TITLE, STR_HELP };

constexpr EFI_GUID kListGuid = {0x2f6e0b8d, 0x51c4, 0x4a93, {0x9d, 0x07, 0x3b, 0xe1, 0x4c, 0x72, 0xa5, 0x18}};
constexpr EFI_GUID kFormSetGuid = {0x8c3a5f17, 0x0d42, 0x4e6b, {0xa2, 0x9e, 0x61, 0x5d, 0xf0, 0x3c, 0x87, 0x24}};
// kHeader spells this GUID in memory order, so the first three fields appear with their bytes
// reversed: 0x0a4d9c61 becomes 619c4d0a, and 0x6e37 becomes 376e. A change here must be made there
// too.
constexpr EFI_GUID kStoreGuid = {0x0a4d9c61, 0x6e37, 0x4d28, {0xb1, 0x7f, 0x2e, 0x58, 0xc3, 0x90, 0x4a, 0x1d}};
constexpr UINT16 kStoreSize = 8;

constexpr HiiBuild::StringEntry kStrings[] = {{STR_LANGUAGE, u"English"}, {STR_TITLE, u"Routing"}, {STR_HELP, u"Help"}};
constexpr HiiBuild::StringTable kEnglish{"en-US", STR_LANGUAGE, kStrings};
constexpr auto kStringPackages = HiiBuild::StringPackages<kEnglish>();
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSetGuid, STR_TITLE, STR_HELP);
  // GUID, name and size must agree with kHeader and gDriver.Storage. In the header each character
  // of the name takes four hex digits: "D" is 0044 and "a" is 0061.
  W.VarStore(kStoreGuid, 1, kStoreSize, "Data");
  W.Form(1, STR_TITLE);
  W.CheckBox({STR_TITLE, STR_HELP, 0x100, 1, 0});
  // The first End closes the form, the second the form set.
  W.End();
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();
constexpr auto kList = HiiBuild::PackageList<kListGuid, kForms, kStringPackages>();

// A vendor hardware node, then the end node.
struct DriverPath {
  // The end node must follow the vendor node directly, because a path is walked by adding each
  // node's length to its address.
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
// The vendor node is a 4-byte header and a 16-byte GUID, 20 bytes or 0x14, so kHeader's path
// begins 01041400 and closes with the end node 7fff0400. Length is stored low byte first, hence
// the 0 after each size.
constexpr DriverPath kDriverPath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
     {0x5e2b7c43, 0x1a9f, 0x4c6d, {0x8e, 0x31, 0x07, 0xd4, 0x66, 0x2a, 0xb9, 0xf0}}},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};

// The storage's header as the routing protocol must spell it: the GUID's bytes, "Data", kDriverPath.
constexpr const CHAR16 *kHeader =
    u"GUID=619c4d0a376e284db17f2e58c3904a1d&NAME=0044006100740061"
    u"&PATH=01041400437c2b5e9f1a6d4c8e3107d4662ab9f07fff0400";

// Counted in characters, with the terminator. kHeader takes 113 and the longest tail used here 40,
// so the joined texts fit.
constexpr UINTN kTextLimit = 256;
struct Text {
  CHAR16 Chars[kTextLimit];
};

// Set by the entry before the driver is installed, because DriverExtract and DriverRoute call
// through it without a check.
constinit EFI_HII_CONFIG_ROUTING_PROTOCOL *gRouting = nullptr;

// The driver side: its storage answers through the routing protocol's block conversions.
struct StorageDriver {
  // Must stay the first member: DriverOf turns a pointer to it into a pointer to the whole
  // StorageDriver.
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;
  UINT8 Storage[kStoreSize];
};

// Declared ahead because gDriver's initializer needs the addresses, while the bodies come after
// DriverOf.
EFI_STATUS EFIAPI DriverExtract(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results);
EFI_STATUS EFIAPI DriverRoute(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI DriverCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION, IN EFI_QUESTION_ID,
                                 IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *, OUT EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

// The starting bytes are part of the test: ExtractAndRoute expects 0x10 and 0x11 at the front, and
// its export expects the bytes that routing left alone.
constinit StorageDriver gDriver = {{DriverExtract, DriverRoute, DriverCallback},
                                   {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}};

StorageDriver &DriverOf(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
  return *reinterpret_cast<StorageDriver *>(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This));
}

// False when the two parts and the terminator do not fit in kTextLimit. The copy starts at the
// front, so Out needs no initial value.
bool Join(Text &Out, const CHAR16 *First, const CHAR16 *Second) {
  return !RETURN_ERROR(StrCopyS(Out.Chars, kTextLimit, First)) &&
         !RETURN_ERROR(StrAppendS(Out.Chars, kTextLimit, Second));
}

// A request without elements asks for the whole storage.
EFI_STATUS EFIAPI DriverExtract(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (This == nullptr || Request == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Text Whole;
  const bool HasElements = StrStr(Request, u"&OFFSET=") != nullptr;
  // A bare header gets an element that covers offset 0 to 7; the width written here must follow
  // kStoreSize.
  if (!HasElements && !Join(Whole, Request, u"&OFFSET=0&WIDTH=8")) {
    *Progress = Request;
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Asked = HasElements ? Request : Whole.Chars;
  // BlockToConfig reports progress inside the string it was given. For a bare header that string
  // is the local Whole, which is gone after the return, so the caller gets the end of its own
  // Request instead.
  CHAR16 *BlockProgress = Asked;
  const EFI_STATUS Status =
      gRouting->BlockToConfig(gRouting, Asked, DriverOf(This).Storage, kStoreSize, Results, &BlockProgress);
  *Progress = HasElements ? BlockProgress : Request + StrLen(Request);
  return Status;
}

EFI_STATUS EFIAPI DriverRoute(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  if (This == nullptr || Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Goes in as the room in the storage and comes back as the index of the last byte written, which
  // is not needed here. Progress can pass straight through because Configuration is the caller's
  // own string.
  UINTN Size = kStoreSize;
  return gRouting->ConfigToBlock(gRouting, Configuration, DriverOf(This).Storage, &Size, Progress);
}

VOID Say(const CHAR16 *Line) {
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(Line));
}

// One line per check: "Routing: <what> ok" or "... FAILED".
bool Report(const CHAR16 *What, bool Ok) {
  Say(u"Routing: ");
  Say(What);
  Say(Ok ? u" ok\r\n" : u" FAILED\r\n");
  return Ok;
}

// Success is handed to the bool overload; a failure first gets its status text, as in "located:
// Not Found FAILED". Pass a real bool or EFI_STATUS: a plain int would fit both overloads equally
// and not compile.
bool Report(const CHAR16 *What, EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) {
    return Report(What, true);
  }
  CHAR16 Line[kTextLimit];
  UnicodeFormat(Line, sizeof(Line), u"%s: %r", What, Status);
  return Report(Line, false);
}

// A call that returned a pool string: its status, and its text against Header + Tail, shown when they differ.
bool CheckText(const CHAR16 *What, EFI_STATUS Status, CHAR16 *Got, const CHAR16 *Tail) {
  Text Expected;
  const bool Ok =
      Join(Expected, kHeader, Tail) && !EFI_ERROR(Status) && Got != nullptr && StrCompare(Got, Expected.Chars) == 0;
  Report(What, Ok);
  if (!Ok) {
    Say(u"  expected: ");
    Say(Expected.Chars);
    Say(u"\r\n  got:      ");
    Say(Got != nullptr ? Got : u"(nothing)");
    Say(u"\r\n");
  }
  // Takes over Got and frees it on success and failure alike, so a caller must be done with the
  // string before the call.
  if (Got != nullptr) {
    gBS->FreePool(Got);
  }
  return Ok;
}

// Offset 2 and width 3 select 0x12, 0x13, 0x14. The text writes them as one number with the
// highest byte first, so VALUE is 141312.
bool BlocksRoundTrip() {
  Text Request;
  if (!Join(Request, kHeader, u"&OFFSET=2&WIDTH=3")) {
    return false;
  }
  CHAR16 *Config = nullptr;
  CHAR16 *Progress = nullptr;
  const UINT8 Block[kStoreSize] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  const EFI_STATUS Status = gRouting->BlockToConfig(gRouting, Request.Chars, Block, sizeof(Block), &Config, &Progress);
  UINT8 Back[kStoreSize] = {};
  // Holds 8 going in; afterwards it should be 2 + 3 - 1 = 4, the last index written.
  UINTN Size = sizeof(Back);
  const UINT8 Wanted[kStoreSize] = {0, 0, 0x12, 0x13, 0x14, 0, 0, 0};
  // Back through the block: only the asked bytes, and the index of the last one written.
  const bool RoundTripped = Config != nullptr &&
                            !EFI_ERROR(gRouting->ConfigToBlock(gRouting, Config, Back, &Size, &Progress)) &&
                            *Progress == u'\0' && Size == 4 && CompareMem(Back, Wanted, sizeof(Back)) == 0;
  // CheckText frees Config, so the conversion back had to be done before this line.
  return CheckText(u"BlockToConfig", Status, Config, u"&OFFSET=2&WIDTH=3&VALUE=141312") &&
         Report(u"ConfigToBlock", RoundTripped);
}

bool ExtractAndRoute() {
  Text Request;
  Text Configuration;
  if (!Join(Request, kHeader, u"&OFFSET=0&WIDTH=2") || !Join(Configuration, kHeader, u"&OFFSET=4&WIDTH=2&VALUE=beef")) {
    return false;
  }
  CHAR16 *Progress = nullptr;
  CHAR16 *Results = nullptr;
  EFI_STATUS Status = gRouting->ExtractConfig(gRouting, Request.Chars, &Progress, &Results);
  if (!CheckText(u"ExtractConfig", Status, Results, u"&OFFSET=0&WIDTH=2&VALUE=1110")) {
    return false;
  }
  // beef is the number 0xbeef stored low byte first: 0xef lands at offset 4 and 0xbe at offset 5.
  // Progress at the terminator shows that the whole string was consumed.
  Status = gRouting->RouteConfig(gRouting, Configuration.Chars, &Progress);
  if (!Report(u"RouteConfig",
              !EFI_ERROR(Status) && *Progress == u'\0' && gDriver.Storage[4] == 0xef && gDriver.Storage[5] == 0xbe)) {
    return false;
  }
  // The storage now holds 10 11 12 13 ef be 16 17, which reads 1716beef13121110 from the last byte
  // to the first. The whole export is compared, so this passes only when no other driver's
  // configuration is in it.
  Status = gRouting->ExportConfig(gRouting, &Results);
  return CheckText(u"ExportConfig", Status, Results, u"&OFFSET=0&WIDTH=8&VALUE=1716beef13121110");
}

}  // namespace

EFI_STATUS EFIAPI HiiRoutingEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gRouting));
  if (!EFI_ERROR(Status)) {
    Status = gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Database));
  }
  // Nothing is installed yet, so a failure can return without cleaning up.
  if (!Report(u"located", Status)) {
    return Status;
  }
  // A null handle makes the firmware create a new one. The package list is then tied to it, which
  // links the forms to this device path and configuration access.
  EFI_HANDLE Driver = nullptr;
  Status = gBS->InstallMultipleProtocolInterfaces(&Driver, &gEfiDevicePathProtocolGuid,
                                                  const_cast<DriverPath *>(&kDriverPath),
                                                  &gEfiHiiConfigAccessProtocolGuid, &gDriver.Access, nullptr);
  if (!Report(u"driver installed", Status)) {
    return Status;
  }
  EFI_HII_HANDLE Forms = nullptr;
  Status = Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kList.Bytes),
                                    Driver, &Forms);
  // The chain stops at the first failure, but the removals below still run.
  bool Ok = Report(u"forms published", Status) && BlocksRoundTrip() && ExtractAndRoute();
  if (Forms != nullptr) {
    // The removal stands left of "&& Ok" so that an earlier failure cannot skip it. Forms go
    // before the driver because their package list refers to its handle.
    Ok = Report(u"forms removed", Database->RemovePackageList(Database, Forms)) && Ok;
  }
  Ok = Report(u"driver removed", gBS->UninstallMultipleProtocolInterfaces(
                                     Driver, &gEfiDevicePathProtocolGuid, const_cast<DriverPath *>(&kDriverPath),
                                     &gEfiHiiConfigAccessProtocolGuid, &gDriver.Access, nullptr)) &&
       Ok;
  return Ok ? EFI_SUCCESS : EFI_ABORTED;
}
