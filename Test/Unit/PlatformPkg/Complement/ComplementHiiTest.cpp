// What the complement does with the HII services a firmware has: keeps what serves, adds routing where it
// is missing, and replaces a database that cannot hold form packages only when nothing would be lost.
#include <ComplementHii.h>
#include <HiiServices.h>
#include <Library/HiiPackageBuilder.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiString.h>
#include <gtest/gtest.h>

#include <string>

#include "Core/Machine.h"

namespace {

inline constexpr EFI_GUID kListGuid = {0x1c5e8f20, 0x4b6a, 0x4d93, {0x86, 0x0f, 0x2a, 0x7d, 0xe1, 0x94, 0x3c, 0x55}};
inline constexpr HiiBuild::StringEntry kOnlyStrings[] = {{1, u"English"}};
inline constexpr HiiBuild::StringTable kEnglish{"en-US", 1, kOnlyStrings};
inline constexpr auto kStringsOnly = HiiBuild::StringPackages<kEnglish>();
// A list without forms, which the formless database accepts. kList below has the same GUID but
// adds a form package, which that database refuses.
inline constexpr auto kStringsList = HiiBuild::PackageList<kListGuid, kStringsOnly>();
// A form set with no form inside is enough, since the tests depend on the package's type and not
// on its contents.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kListGuid, 1, 1);
  W.End();
}
inline constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();
inline constexpr auto kList = HiiBuild::PackageList<kListGuid, kForms, kStringsOnly>();

// A firmware's database that takes every package but forms and exports nothing, as a small firmware's does.
struct FormlessDatabase {
  // Must stay the first member: callers hold a pointer to Protocol, and RealOf casts it back to
  // the whole structure to find Real.
  EFI_HII_DATABASE_PROTOCOL Protocol;
  EFI_HII_DATABASE_PROTOCOL *Real;

  static EFI_HII_DATABASE_PROTOCOL *RealOf(const EFI_HII_DATABASE_PROTOCOL *This) {
    return reinterpret_cast<const FormlessDatabase *>(This)->Real;
  }
  static bool HasForms(const EFI_HII_PACKAGE_LIST_HEADER *List) {
    const auto *Bytes = reinterpret_cast<const UINT8 *>(List);
    for (UINTN At = sizeof(*List); At + 4 <= List->PackageLength;) {
      // A package header is a 24-bit little-endian length followed by a type byte. Length bytes 2C
      // 01 00 give 0x12C, or 300, and the length includes the header.
      const UINTN Length = Bytes[At] | (Bytes[At + 1] << 8) | (Bytes[At + 2] << 16);
      if (Bytes[At + 3] == EFI_HII_PACKAGE_FORMS) {
        return true;
      }
      // A length under 4 cannot cover its own header, and 0 would keep the loop in place forever.
      // Adding PackageLength instead moves past the end and finishes the walk.
      At += Length < 4 ? List->PackageLength : Length;
    }
    return false;
  }
  static EFI_STATUS EFIAPI New(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *List,
                               EFI_HANDLE Driver, EFI_HII_HANDLE *Handle) {
    // Forwarded calls pass the real database as This, because its functions expect their own
    // structure and not the wrapper.
    return HasForms(List) ? EFI_INVALID_PARAMETER : RealOf(This)->NewPackageList(RealOf(This), List, Driver, Handle);
  }
  static EFI_STATUS EFIAPI Remove(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
    return RealOf(This)->RemovePackageList(RealOf(This), Handle);
  }
  static EFI_STATUS EFIAPI List(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 Type, const EFI_GUID *Guid, UINTN *Length,
                                EFI_HII_HANDLE *Handles) {
    return RealOf(This)->ListPackageLists(RealOf(This), Type, Guid, Length, Handles);
  }
  static EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *,
                                  EFI_HII_PACKAGE_LIST_HEADER *) {
    // Even a list that exists cannot be read back, so its contents could not be carried over to a
    // replacement database. That is what makes FormlessWithLists the case to refuse.
    return EFI_NOT_FOUND;
  }
};

// The order matters: FirmwareName uses the value as an index into its array of names.
enum class Firmware { AllThree, NoRouting, Formless, FormlessWithLists, NoHii };

class ComplementHiiTest : public testing::TestWithParam<Firmware> {
 protected:
  template <typename Protocol>
  Protocol *Located(EFI_GUID *Guid) {
    VOID *Interface = nullptr;
    return EFI_ERROR(Bs()->LocateProtocol(Guid, nullptr, &Interface)) ? nullptr : static_cast<Protocol *>(Interface);
  }
  EFI_BOOT_SERVICES *Bs() { return Machine.BootServices(); }

  // The firmware's HII as the case has it.
  void Prepare(Firmware Kind) {
    // Every case starts from the full set of services and then takes parts away. The interfaces
    // are located first because uninstalling needs the exact pointer that was installed.
    ASSERT_EQ(HiiServicesInstall(Machine.SystemTable(), &FirmwareHandle), EFI_SUCCESS);
    Database = Located<EFI_HII_DATABASE_PROTOCOL>(&gEfiHiiDatabaseProtocolGuid);
    Strings = Located<EFI_HII_STRING_PROTOCOL>(&gEfiHiiStringProtocolGuid);
    Routing = Located<EFI_HII_CONFIG_ROUTING_PROTOCOL>(&gEfiHiiConfigRoutingProtocolGuid);
    // NoHii loses its routing here too, so its own branch below has just the database and strings
    // left to remove.
    if (Kind != Firmware::AllThree) {
      ASSERT_EQ(Bs()->UninstallProtocolInterface(FirmwareHandle, &gEfiHiiConfigRoutingProtocolGuid, Routing),
                EFI_SUCCESS);
      Routing = nullptr;
    }
    if (Kind == Firmware::Formless || Kind == Firmware::FormlessWithLists) {
      // Only these four services are filled in; the others stay null from the member's
      // initializer. Code under test that calls another one needs it set here first.
      Formless.Protocol.NewPackageList = FormlessDatabase::New;
      Formless.Protocol.RemovePackageList = FormlessDatabase::Remove;
      Formless.Protocol.ListPackageLists = FormlessDatabase::List;
      Formless.Protocol.ExportPackageLists = FormlessDatabase::Export;
      // Has to be saved before Database is pointed at the wrapper, or the wrapper would forward to
      // itself.
      Formless.Real = Database;
      ASSERT_EQ(
          Bs()->ReinstallProtocolInterface(FirmwareHandle, &gEfiHiiDatabaseProtocolGuid, Database, &Formless.Protocol),
          EFI_SUCCESS);
      Database = &Formless.Protocol;
    }
    if (Kind == Firmware::FormlessWithLists) {
      EFI_HII_HANDLE Handle = nullptr;
      // Goes in through the wrapper, which lets it pass because it holds no forms.
      ASSERT_EQ(
          Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kStringsList.Bytes),
                                   nullptr, &Handle),
          EFI_SUCCESS);
    }
    if (Kind == Firmware::NoHii) {
      ASSERT_EQ(Bs()->UninstallMultipleProtocolInterfaces(FirmwareHandle, &gEfiHiiDatabaseProtocolGuid, Database,
                                                          &gEfiHiiStringProtocolGuid, Strings, nullptr),
                EFI_SUCCESS);
      Database = nullptr;
      Strings = nullptr;
    }
  }

  hostfw::Machine Machine;
  EFI_HANDLE FirmwareHandle = nullptr;
  // A member and not a local of Prepare, since the handle database keeps pointing at its Protocol
  // after Prepare returns.
  FormlessDatabase Formless{};
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  EFI_HII_STRING_PROTOCOL *Strings = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = nullptr;
};

TEST_P(ComplementHiiTest, KeepsWhatServesAndCompletesTheRest) {
  const Firmware Kind = GetParam();
  Prepare(Kind);
  // Formless and NoHii hold no lists, so a new database loses nothing. AllThree and NoRouting keep
  // the database and strings they have.
  const bool Replaces = Kind == Firmware::Formless || Kind == Firmware::NoHii;
  const bool Refuses = Kind == Firmware::FormlessWithLists;
  ASSERT_EQ(ComplementHiiServices(Machine.SystemTable()), Refuses ? EFI_ACCESS_DENIED : EFI_SUCCESS);

  auto *NowDatabase = Located<EFI_HII_DATABASE_PROTOCOL>(&gEfiHiiDatabaseProtocolGuid);
  auto *NowStrings = Located<EFI_HII_STRING_PROTOCOL>(&gEfiHiiStringProtocolGuid);
  auto *NowRouting = Located<EFI_HII_CONFIG_ROUTING_PROTOCOL>(&gEfiHiiConfigRoutingProtocolGuid);
  if (Refuses) {
    // Its lists stay where their owners put them, and nothing is added beside it.
    EXPECT_EQ(NowDatabase, Database);
    EXPECT_EQ(NowStrings, Strings);
    EXPECT_EQ(NowRouting, nullptr);
    return;
  }
  ASSERT_NE(NowDatabase, nullptr);
  ASSERT_NE(NowStrings, nullptr);
  ASSERT_NE(NowRouting, nullptr);
  // The string protocol must change exactly when the database does, since strings served from the
  // old database would not see lists in the new one.
  EXPECT_EQ(NowDatabase == Database, !Replaces);
  EXPECT_EQ(NowStrings == Strings, !Replaces);
  // Still set for AllThree alone, where the firmware's own routing must be the one found.
  if (Routing != nullptr) {
    EXPECT_EQ(NowRouting, Routing);
  }
  // One database and one string protocol remain, and the database takes forms.
  for (EFI_GUID *Guid : {&gEfiHiiDatabaseProtocolGuid, &gEfiHiiStringProtocolGuid, &gEfiHiiConfigRoutingProtocolGuid}) {
    UINTN Count = 0;
    EFI_HANDLE *Handles = nullptr;
    // Counts the handles that carry the protocol, so a replacement added beside the firmware's one
    // would give 2. The buffer comes from pool and is the caller's to free.
    ASSERT_EQ(Bs()->LocateHandleBuffer(ByProtocol, Guid, nullptr, &Count, &Handles), EFI_SUCCESS);
    EXPECT_EQ(Count, 1u);
    Bs()->FreePool(Handles);
  }
  EFI_HII_HANDLE Handle = nullptr;
  // Uses the list with forms, which the formless wrapper would refuse, so success shows that a
  // database able to hold them is in place.
  EXPECT_EQ(NowDatabase->NewPackageList(NowDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kList.Bytes),
                                        nullptr, &Handle),
            EFI_SUCCESS);
  // The probe of the firmware's database left nothing in it.
  UINTN Size = 0;
  // A size of 0 asks how much room the handles need. The answer must be one handle, for the list
  // just added; a leftover list would make it two.
  EXPECT_EQ(NowDatabase->ListPackageLists(NowDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, sizeof(EFI_HII_HANDLE));
}

// Test names may hold only letters, digits and underscores, so these are plain words in the order
// of the enum.
std::string FirmwareName(const testing::TestParamInfo<Firmware> &Info) {
  static constexpr const char *kNames[] = {"AllThree", "NoRouting", "Formless", "FormlessWithLists", "NoHii"};
  return kNames[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Firmwares, ComplementHiiTest,
                         testing::Values(Firmware::AllThree, Firmware::NoRouting, Firmware::Formless,
                                         Firmware::FormlessWithLists, Firmware::NoHii),
                         FirmwareName);

}  // namespace
