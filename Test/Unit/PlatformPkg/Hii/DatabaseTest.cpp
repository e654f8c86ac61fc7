// EFI_HII_DATABASE_PROTOCOL: publish, list, export, update, remove, notifications and keyboard layouts.
#include <cstring>

#include "HiiFixture.h"

namespace HiiTest {
namespace {

using DatabaseTest = HiiFixture;

// Drives the database protocol through its function pointers on a fresh machine per test,
// publishing lists built at compile time or assembled byte by byte. Results are checked by
// exporting the lists again, either as raw bytes or as a text dump, so export is the common
// witness for publish, update and removal. Size queries come before the reads that use them. The
// notification functions get no context argument, so they share global state that a test has to
// reset before it registers one.
constexpr EFI_GUID kOtherGuid = {0x55aa55aa, 0x1234, 0x5678, {1, 1, 2, 3, 5, 8, 13, 21}};
inline constexpr auto kEnglishOnly = HiiBuild::StringPackages<kEnglish>();
inline constexpr auto kOtherList = HiiBuild::PackageList<kOtherGuid, kEnglishOnly>();

TEST_F(DatabaseTest, ExportGivesBackThePublishedBytes) {
  const EFI_HII_HANDLE First = Publish(kList);
  const EFI_HII_HANDLE Second = Publish(kOtherList);
  EXPECT_EQ(Export(First), Bytes(kList.Bytes, kList.Size));
  std::vector<UINT8> Both = Bytes(kList.Bytes, kList.Size);
  Both.insert(Both.end(), kOtherList.Bytes, kOtherList.Bytes + kOtherList.Size);
  // A null handle exports the lists back to back in the order they were published, with nothing
  // between them.
  EXPECT_EQ(Export(nullptr), Both);
  EXPECT_NE(First, Second);
}

TEST_F(DatabaseTest, ListsByPackageType) {
  const EFI_HII_HANDLE First = Publish(kList);
  const EFI_HII_HANDLE Second = Publish(kOtherList);
  struct Case {
    UINT8 Type;
    std::vector<EFI_HII_HANDLE> Expected;
  };
  // Both lists hold strings but only the first holds forms, so the type filter must drop the
  // second there. Handles are expected in publishing order.
  for (const Case &C : std::vector<Case>{{EFI_HII_PACKAGE_TYPE_ALL, {First, Second}},
                                         {EFI_HII_PACKAGE_STRINGS, {First, Second}},
                                         {EFI_HII_PACKAGE_FORMS, {First}},
                                         {EFI_HII_PACKAGE_FONTS, {}}}) {
    UINTN Size = 0;
    const EFI_STATUS Query = Database->ListPackageLists(Database, C.Type, nullptr, &Size, nullptr);
    // A type that no list contains is reported as EFI_NOT_FOUND by the size query itself, not as
    // success with size 0, so there is no second call to make.
    if (C.Expected.empty()) {
      EXPECT_EQ(Query, EFI_NOT_FOUND);
      continue;
    }
    ASSERT_EQ(Query, EFI_BUFFER_TOO_SMALL);
    ASSERT_EQ(Size, C.Expected.size() * sizeof(EFI_HII_HANDLE));
    std::vector<EFI_HII_HANDLE> Handles(C.Expected.size());
    EXPECT_EQ(Database->ListPackageLists(Database, C.Type, nullptr, &Size, Handles.data()), EFI_SUCCESS);
    EXPECT_EQ(Handles, C.Expected) << int(C.Type);
  }
  UINTN Size = 0;
  // Listing by the GUID package type needs a GUID to match, so passing null for it is a parameter
  // error and not an empty result.
  EXPECT_EQ(Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_GUID, nullptr, &Size, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, UpdateReplacesPackagesOfTheGivenKindsAndKeepsHandleAndStrings) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  EFI_STRING_ID Added = 0;
  CHAR16 Text[] = u"run time";
  // The new text exists only in the database and not in kList, so it can survive the update below
  // only if the string packages are left alone.
  ASSERT_EQ(Strings->NewString(Strings, Handle, &Added, "en-US", nullptr, Text, nullptr), EFI_SUCCESS);

  // A list with only a form package: the strings, the one added at run time among them, stay.
  static constexpr auto Emit = [](HiiBuild::FormWriter &W) {
    W.FormSet(kFormSetGuid, STR_HELP, STR_HELP);
    W.End();
  };
  static constexpr auto NewForms = HiiBuild::FormPackage<Emit>();
  static constexpr auto Update = HiiBuild::PackageList<kListGuid, NewForms>();
  ASSERT_EQ(Database->UpdatePackageList(Database, Handle,
                                        reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Update.Bytes)),
            EFI_SUCCESS);
  const std::string Text2 = Dump(Handle);
  // The published form package declared a VARSTORE and the new one does not. Its absence shows
  // that the old forms were replaced and not merely joined by the new ones, whose title and help
  // are both STR_HELP, number 3.
  EXPECT_EQ(Text2.find("VARSTORE"), std::string::npos) << Text2;
  EXPECT_NE(Text2.find("FORM_SET guid=7b1f4e2a-2c9d-4f31-a85e-0c936d12e470 title=3 help=3 {"), std::string::npos);
  EXPECT_EQ(Get(Handle, Added, "en-US"), u"run time");

  // Exported and given back whole, the list is unchanged: what a form update relies on.
  const std::vector<UINT8> Before = Export(Handle);
  ASSERT_EQ(Database->UpdatePackageList(Database, Handle,
                                        reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Before.data())),
            EFI_SUCCESS);
  // This export holds every kind of package in the list, so each kind is replaced by its own copy.
  // Byte equality also covers the order of the packages and the string added at run time.
  EXPECT_EQ(Export(Handle), Before);
}

TEST_F(DatabaseTest, RemovedListsAreGone) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  ASSERT_EQ(Database->RemovePackageList(Database, Handle), EFI_SUCCESS);
  UINTN Size = 0;
  EXPECT_EQ(Database->ExportPackageLists(Database, Handle, &Size, nullptr), EFI_NOT_FOUND);
  // The removed list was the only one, so listing all types finds nothing either.
  EXPECT_EQ(Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Database->RemovePackageList(Database, Handle), EFI_NOT_FOUND);
  EFI_STATUS Status;
  Get(Handle, STR_TITLE, "en-US", &Status);
  EXPECT_EQ(Status, EFI_NOT_FOUND);
}

TEST_F(DatabaseTest, MalformedListsAreRefusedAndLeaveNothing) {
  // Each case starts from a new copy of a valid list, so one change is the only reason for its
  // refusal. Byte 16 is the low byte of the list length, and the first package header starts at
  // byte 20 with a 24-bit length.
  auto Mutated = [](auto Change) {
    std::vector<UINT8> List(kOtherList.Bytes, kOtherList.Bytes + kOtherList.Size);
    Change(List);
    return List;
  };
  const std::vector<std::vector<UINT8>> Cases = {
      Mutated([](std::vector<UINT8> &L) { L[16] = 20; }),  // no room for any package
      Mutated([](std::vector<UINT8> &L) {
        // The end package is the last 4 bytes. The declared length shrinks with the vector, so the
        // list stays consistent except for the missing end.
        L.resize(L.size() - 4);
        L[16] -= 4;
      }),                                                                 // no end package
      Mutated([](std::vector<UINT8> &L) { L[20] = L[21] = L[22] = 0; }),  // a package of length 0
      Mutated([](std::vector<UINT8> &L) { L[21] = 0x7F; }),               // a package past the list
      Mutated([](std::vector<UINT8> &L) { L[L.size() - 5] = 0x77; }),     // an unknown string block
  };
  // Counted before the first attempt, so that a block kept by any of the refused lists shows in
  // the comparison after the loop.
  const UINTN Blocks = Machine.GetMemory().PoolBlocks();
  for (const std::vector<UINT8> &List : Cases) {
    EFI_HII_HANDLE Handle = nullptr;
    EXPECT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                       nullptr, &Handle),
              EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(Machine.GetMemory().PoolBlocks(), Blocks);
}

TEST_F(DatabaseTest, EveryAllocationFailureIsReportedAndLeavesNothing) {
  const UINTN Blocks = Machine.GetMemory().PoolBlocks();
  // Each round makes a later allocation fail, first the 1st, then the 2nd and so on. The loop has
  // no bound of its own: it ends when Failing exceeds the number of allocations a publish makes
  // and the call succeeds.
  for (UINT64 Failing = 1;; ++Failing) {
    Machine.Failures().FailNth(Failing);
    EFI_HII_HANDLE Handle = nullptr;
    const EFI_STATUS Status = Database->NewPackageList(
        Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kList.Bytes), nullptr, &Handle);
    // Cleared before the result is examined, because the successful round goes on to export the
    // list and must not meet an injected failure there.
    Machine.Failures().FailNth(0);
    if (Status == EFI_SUCCESS) {
      EXPECT_EQ(Export(Handle), Bytes(kList.Bytes, kList.Size));
      break;
    }
    ASSERT_EQ(Status, EFI_OUT_OF_RESOURCES) << Failing;
    // An equal block count after each failure means that whatever was allocated before the failing
    // step has been freed again.
    ASSERT_EQ(Machine.GetMemory().PoolBlocks(), Blocks) << Failing;
  }
}

// A driver handle with a device path: the list gains a device-path package and remembers the driver.
TEST_F(DatabaseTest, DriverHandleIsRecordedWithItsDevicePath) {
  // A 20-byte vendor node (length bytes 14 00) followed by the 4-byte end node. The array is
  // static because installing a protocol stores the pointer and does not copy the path.
  static const UINT8 Path[] = {0x01, 0x04, 0x14, 0x00, 1,  2,  3,  4,  5,    6,    7,    8,
                               9,    10,   11,   12,   13, 14, 15, 16, 0x7F, 0xFF, 0x04, 0x00};
  EFI_HANDLE Driver = nullptr;
  ASSERT_EQ(Bs()->InstallProtocolInterface(&Driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                           const_cast<UINT8 *>(Path)),
            EFI_SUCCESS);
  const EFI_HII_HANDLE Handle = Publish(kOtherList, Driver);
  // The path must come out as the last package before the end, with its end node included,
  // although kOtherList itself has no such package.
  EXPECT_NE(Dump(Handle).find("  device-path 01 04 14 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 7f ff 04 00\n"
                              "  end\n"),
            std::string::npos)
      << Dump(Handle);
  EFI_HANDLE Found = nullptr;
  EXPECT_EQ(Database->GetPackageListHandle(Database, Handle, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, Driver);

  // The same list for the same driver a second time is refused.
  EFI_HII_HANDLE Again = nullptr;
  EXPECT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kOtherList.Bytes),
                                     Driver, &Again),
            EFI_INVALID_PARAMETER);
}

struct Notice {
  UINT8 Type;
  EFI_HII_HANDLE Handle;
  EFI_HII_DATABASE_NOTIFY_TYPE Kind;
};
// Collects the notices in the order they arrive. It outlives a single test, so whatever an earlier
// test recorded stays until it is cleared.
std::vector<Notice> gNotices;

EFI_STATUS EFIAPI Record(UINT8 PackageType, const EFI_GUID *, const EFI_HII_PACKAGE_HEADER *Package,
                         EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  EXPECT_EQ(Package->Type, PackageType);
  gNotices.push_back({PackageType, Handle, NotifyType});
  return EFI_SUCCESS;
}

TEST_F(DatabaseTest, NotificationsFollowPackagesOfTheirType) {
  gNotices.clear();
  EFI_HANDLE Notify = nullptr;
  // The mask selects the kinds of change and the package type selects what they apply to. The form
  // package of kList therefore causes no notice when it is added or removed.
  ASSERT_EQ(Database->RegisterPackageNotify(Database, EFI_HII_PACKAGE_STRINGS, nullptr, Record,
                                            EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
                                                EFI_HII_DATABASE_NOTIFY_ADD_PACK,
                                            &Notify),
            EFI_SUCCESS);
  const EFI_HII_HANDLE Handle = Publish(kList);
  // kOtherList brings one string package, which takes the place of both languages: two removals
  // are reported first, then one addition.
  ASSERT_EQ(Database->UpdatePackageList(Database, Handle,
                                        reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kOtherList.Bytes)),
            EFI_SUCCESS);
  ASSERT_EQ(Database->RemovePackageList(Database, Handle), EFI_SUCCESS);
  const std::vector<EFI_HII_DATABASE_NOTIFY_TYPE> Expected = {
      EFI_HII_DATABASE_NOTIFY_NEW_PACK,    EFI_HII_DATABASE_NOTIFY_NEW_PACK,     // two languages published
      EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK,  // replaced by the update
      EFI_HII_DATABASE_NOTIFY_ADD_PACK,                                          // the one it brought
      EFI_HII_DATABASE_NOTIFY_REMOVE_PACK};                                      // removed with the list
  std::vector<EFI_HII_DATABASE_NOTIFY_TYPE> Kinds;
  for (const Notice &N : gNotices) {
    EXPECT_EQ(N.Type, EFI_HII_PACKAGE_STRINGS);
    EXPECT_EQ(N.Handle, Handle);
    Kinds.push_back(N.Kind);
  }
  EXPECT_EQ(Kinds, Expected);

  ASSERT_EQ(Database->UnregisterPackageNotify(Database, Notify), EFI_SUCCESS);
  // The notify handle is dead after the first call, so a second unregister finds nothing.
  EXPECT_EQ(Database->UnregisterPackageNotify(Database, Notify), EFI_NOT_FOUND);
  gNotices.clear();
  // Publishing the two languages again would add two notices if the function were still
  // registered.
  Publish(kList);
  EXPECT_TRUE(gNotices.empty());
}

// The notification function receives no protocol pointer, so the test leaves the database here
// before registering it.
EFI_HII_DATABASE_PROTOCOL *gDatabase = nullptr;

EFI_STATUS EFIAPI RemoveAtOnce(UINT8, const EFI_GUID *, const EFI_HII_PACKAGE_HEADER *, EFI_HII_HANDLE Handle,
                               EFI_HII_DATABASE_NOTIFY_TYPE) {
  // Type and kind are recorded as 0 because the test looks only at the number of notices.
  gNotices.push_back({0, Handle, 0});
  return gDatabase->RemovePackageList(gDatabase, Handle);
}

// A function may change the database while it is told of a change: here it removes the list being added.
TEST_F(DatabaseTest, NotifiedFunctionsMayRemoveTheList) {
  gNotices.clear();
  gDatabase = Database;
  EFI_HANDLE Notify = nullptr;
  ASSERT_EQ(Database->RegisterPackageNotify(Database, EFI_HII_PACKAGE_STRINGS, nullptr, RemoveAtOnce,
                                            EFI_HII_DATABASE_NOTIFY_NEW_PACK, &Notify),
            EFI_SUCCESS);
  // Publishing still reports success and returns a handle, although the list was removed during
  // the call. That handle is already stale, as the export below shows.
  const EFI_HII_HANDLE Handle = Publish(kList);
  EXPECT_EQ(gNotices.size(), 1u);  // the second language's package went with the list
  UINTN Size = 0;
  EXPECT_EQ(Database->ExportPackageLists(Database, Handle, &Size, nullptr), EFI_NOT_FOUND);
}

// A keyboard-layout package with two layouts of one descriptor each.
std::vector<UINT8> KeyboardList(const EFI_GUID &First, const EFI_GUID &Second) {
  // The length is filled in once the layouts are appended. The last two bytes are the layout
  // count, low byte first.
  std::vector<UINT8> Package = {0, 0, 0, EFI_HII_PACKAGE_KEYBOARD_LAYOUT, 2, 0};
  for (const EFI_GUID *Guid : {&First, &Second}) {
    // 23 bytes of layout header, 16 of key descriptor and 2 of string count make 41. With two
    // layouts the package is 88 bytes and the list 112, so each length fits the single byte that
    // is written for it.
    std::vector<UINT8> Layout(sizeof(EFI_HII_KEYBOARD_LAYOUT) + sizeof(EFI_KEY_DESCRIPTOR) + 2, 0);
    Layout[0] = UINT8(Layout.size());
    std::memcpy(&Layout[2], Guid, sizeof(EFI_GUID));
    // The offset counts from the start of the layout: 41 - 2 = 39, just behind the one descriptor.
    Layout[18] = UINT8(Layout.size() - 2);  // descriptor strings: an empty count at the end
    // Byte 22 is the descriptor count. The descriptor starts at 23 with a 4-byte key, which puts
    // its unshifted character at 27.
    Layout[22] = 1;
    Layout[23] = EfiKeyC1;
    Layout[27] = 'a';
    Package.insert(Package.end(), Layout.begin(), Layout.end());
  }
  Package[0] = UINT8(Package.size());
  std::vector<UINT8> List(20, 0);
  std::memcpy(List.data(), &kOtherGuid, sizeof(EFI_GUID));
  List.insert(List.end(), Package.begin(), Package.end());
  List.insert(List.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  List[16] = UINT8(List.size());
  return List;
}

TEST_F(DatabaseTest, KeyboardLayoutsAreFoundReadAndChosen) {
  const EFI_GUID Us = {0x1111, 1, 1, {1}}, Fr = {0x2222, 2, 2, {2}};
  const std::vector<UINT8> List = KeyboardList(Us, Fr);
  EFI_HII_HANDLE Handle = nullptr;
  ASSERT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                     nullptr, &Handle),
            EFI_SUCCESS);

  UINT16 Length = 0;
  ASSERT_EQ(Database->FindKeyboardLayouts(Database, &Length, nullptr), EFI_BUFFER_TOO_SMALL);
  // The length is in bytes, not in layouts.
  ASSERT_EQ(Length, 2 * sizeof(EFI_GUID));
  EFI_GUID Found[2];
  ASSERT_EQ(Database->FindKeyboardLayouts(Database, &Length, Found), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&Found[1], &Fr, sizeof(EFI_GUID)), 0);

  Length = 0;
  // A null GUID asks for the current layout, and publishing layouts does not choose one. Length
  // has to stay 0 here, because the size query after SetKeyboardLayout starts from it.
  EXPECT_EQ(Database->GetKeyboardLayout(Database, nullptr, &Length, nullptr), EFI_NOT_FOUND);  // none current yet
  ASSERT_EQ(Database->SetKeyboardLayout(Database, &Fr), EFI_SUCCESS);
  ASSERT_EQ(Database->GetKeyboardLayout(Database, nullptr, &Length, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> Layout(Length);
  ASSERT_EQ(Database->GetKeyboardLayout(Database, nullptr, &Length,
                                        reinterpret_cast<EFI_HII_KEYBOARD_LAYOUT *>(Layout.data())),
            EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&Layout[2], &Fr, sizeof(EFI_GUID)), 0);
  const EFI_GUID Unknown = {0x3333, 3, 3, {3}};
  EXPECT_EQ(Database->SetKeyboardLayout(Database, &Unknown), EFI_NOT_FOUND);

  // A layout longer than its package is refused with the list.
  ASSERT_EQ(Database->RemovePackageList(Database, Handle), EFI_SUCCESS);
  std::vector<UINT8> Broken = KeyboardList(Us, Fr);
  // Byte 26 follows the 20-byte list header, the 4-byte package header and the 2-byte count, so it
  // is the low byte of the first layout's length. 0xF0 claims 240 bytes in a package of 88.
  Broken[26] = 0xF0;
  EXPECT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Broken.data()),
                                     nullptr, &Handle),
            EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace HiiTest
