// A machine with the HII services installed, and the packages the tests publish, made by the builders.
#pragma once

#include <HiiServices.h>
#include <Library/HiiPackageBuilder.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Machine.h"
#include "HiiDump.h"

namespace HiiTest {

// Sets up a machine with the HII services and supplies the sample packages and helpers that the
// tests share. The packages are built at compile time, so a test can compare exported bytes with
// them directly. SetUp installs the services and looks up three protocols on one handle, after
// which the helpers wrap the usual two-step calls: ask for the size, then read into a buffer of
// that size.
enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_TITLE, STR_HELP, STR_ONLY_ENGLISH };

inline constexpr EFI_GUID kListGuid = {0x3d6c1a52, 0x8f0e, 0x4b7a, {0x91, 0x2c, 0x55, 0x0e, 0x7d, 0xa4, 0x16, 0x3b}};
inline constexpr EFI_GUID kFormSetGuid = {0x7b1f4e2a, 0x2c9d, 0x4f31, {0xa8, 0x5e, 0x0c, 0x93, 0x6d, 0x12, 0xe4, 0x70}};
inline constexpr EFI_GUID kStoreGuid = {0x0a4d9c61, 0x6e37, 0x4d28, {0xb1, 0x7f, 0x2e, 0x58, 0xc3, 0x90, 0x4a, 0x1d}};

inline constexpr HiiBuild::StringEntry kEnglishStrings[] = {
    {STR_LANGUAGE, u"English"}, {STR_TITLE, u"Title"}, {STR_HELP, u"Help"}, {STR_ONLY_ENGLISH, u"Only"}};
inline constexpr HiiBuild::StringTable kEnglish{"en-US", STR_LANGUAGE, kEnglishStrings};
// French has no STR_ONLY_ENGLISH, so asking for that string shows what happens when one language
// of a list lacks an id.
inline constexpr HiiBuild::StringEntry kFrenchStrings[] = {
    {STR_LANGUAGE, u"Fran\u00e7ais"}, {STR_TITLE, u"Titre"}, {STR_HELP, u"Aide"}};
inline constexpr HiiBuild::StringTable kFrench{"fr-FR", STR_LANGUAGE, kFrenchStrings};
inline constexpr HiiBuild::StringEntry kPlainEnglishStrings[] = {{STR_LANGUAGE, u"en"}, {STR_TITLE, u"Plain"}};
// Not part of kList. Its tag "en" is a prefix of "en-US", which makes it usable for telling exact
// and partial language matches apart.
inline constexpr HiiBuild::StringTable kPlainEnglish{"en", STR_LANGUAGE, kPlainEnglishStrings};
inline constexpr auto kStrings = HiiBuild::StringPackages<kEnglish, kFrench>();

// The first End closes the form and the second the form set; the check box opens no scope here. It
// uses offset 0 of the 8-byte store with id 1.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSetGuid, STR_TITLE, STR_HELP);
  W.VarStore(kStoreGuid, 1, 8, "Data");
  W.Form(1, STR_TITLE);
  W.CheckBox({STR_TITLE, STR_HELP, 0x100, 1, 0});
  W.End();
  W.End();
}
inline constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();
inline constexpr auto kList = HiiBuild::PackageList<kListGuid, kForms, kStrings>();

class HiiFixture : public testing::Test {
 protected:
  void SetUp() override {
    EFI_HANDLE Handle = nullptr;
    // The assertions matter here: a fatal failure in SetUp keeps the test body from running with
    // null protocol pointers.
    ASSERT_EQ(HiiServicesInstall(Machine.SystemTable(), &Handle), EFI_SUCCESS);
    ASSERT_EQ(Bs()->HandleProtocol(Handle, &gEfiHiiDatabaseProtocolGuid, reinterpret_cast<VOID **>(&Database)),
              EFI_SUCCESS);
    ASSERT_EQ(Bs()->HandleProtocol(Handle, &gEfiHiiStringProtocolGuid, reinterpret_cast<VOID **>(&Strings)),
              EFI_SUCCESS);
    ASSERT_EQ(Bs()->HandleProtocol(Handle, &gEfiHiiConfigRoutingProtocolGuid, reinterpret_cast<VOID **>(&Routing)),
              EFI_SUCCESS);
  }

  EFI_BOOT_SERVICES *Bs() { return Machine.BootServices(); }

  // Accepts any built blob with a Bytes member. No size is passed on, since the list header
  // carries its own length. The check is EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  template <typename Bytes>
  EFI_HII_HANDLE Publish(const Bytes &List, EFI_HANDLE Driver = nullptr) {
    EFI_HII_HANDLE Handle = nullptr;
    EXPECT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.Bytes),
                                       Driver, &Handle),
              EFI_SUCCESS);
    return Handle;
  }

  // The exported bytes (size query first, as callers do).
  std::vector<UINT8> Export(EFI_HII_HANDLE Handle) {
    UINTN Size = 0;
    EXPECT_EQ(Database->ExportPackageLists(Database, Handle, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<UINT8> Bytes(Size);
    EXPECT_EQ(Database->ExportPackageLists(Database, Handle, &Size,
                                           reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data())),
              EFI_SUCCESS);
    // The read must report the same size as the query did, so the vector has no unused tail.
    EXPECT_EQ(Size, Bytes.size());
    return Bytes;
  }

  std::string Dump(EFI_HII_HANDLE Handle) {
    const std::vector<UINT8> Bytes = Export(Handle);
    return HiiDump::PackageLists(Bytes.data(), Bytes.size());
  }

  // The text of a string, or the failing status as text.
  std::u16string Get(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const char *Language, EFI_STATUS *Status = nullptr) {
    UINTN Size = 0;
    EFI_STATUS Result = Strings->GetString(Strings, Language, Handle, Id, nullptr, &Size, nullptr);
    std::u16string Text;
    if (Result == EFI_BUFFER_TOO_SMALL) {
      // Size is in bytes and includes the NUL: "Title" needs 12, which gives 6 characters here and
      // 5 once the NUL is cut off below.
      Text.resize(Size / sizeof(CHAR16));
      Result = Strings->GetString(Strings, Language, Handle, Id, Text.data(), &Size, nullptr);
      Text.resize(Text.empty() ? 0 : Text.size() - 1);
    }
    // Lets a test tell which failure lies behind the "<error>" text.
    if (Status != nullptr) {
      *Status = Result;
    }
    return Result == EFI_SUCCESS ? Text : u"<error>";
  }

  // A fixture object is created for each test, so nothing published in one test is visible in the
  // next.
  hostfw::Machine Machine;
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  EFI_HII_STRING_PROTOCOL *Strings = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = nullptr;
};

inline std::vector<UINT8> Bytes(const UINT8 *Data, UINTN Size) {
  return std::vector<UINT8>(Data, Data + Size);
}

}  // namespace HiiTest
