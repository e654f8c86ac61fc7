/*
 * Runs the HII helpers against an in-memory database and string protocol whose answers a test can
 * change. The fixture installs these fakes in the firmware double and then runs the services
 * constructor, which points the library's globals at them. The protocol callbacks work on the
 * current fixture's data through one global pointer, so it has to be set before a helper is
 * called. Tests compare what a helper returns with what the fakes recorded, and the teardown
 * expects the firmware double to hold nothing live, so strings a helper returns must be freed by
 * the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <Library/HiiLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

#include "AssertionCapture.h"
#include "FakeMachine.h"
#include "PoolString.h"

namespace {

// A database that keeps the lists it is given, and a string protocol that answers from a table.
struct FakeHii {
  EFI_HII_DATABASE_PROTOCOL Database{};
  EFI_HII_STRING_PROTOCOL Strings{};
  EFI_HII_CONFIG_ROUTING_PROTOCOL Routing{};
  std::vector<std::vector<UINT8>> Lists;
  std::vector<EFI_HANDLE> Removed;
  EFI_STATUS NewStatus = EFI_SUCCESS;
  std::string Languages = "en-US;fr-FR";
  std::map<std::string, std::map<EFI_STRING_ID, std::u16string>> Texts;
};

// The callbacks ignore the protocol pointer they are given and use this instead, so only one
// fixture can be active at a time.
FakeHii *Hii = nullptr;

EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL *, const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE,
                                 EFI_HII_HANDLE *Handle) {
  // The list's total length follows its 16-byte GUID. Copying it out avoids assuming that the list
  // is aligned for a UINT32.
  UINT32 Length = 0;
  std::memcpy(&Length, reinterpret_cast<const UINT8 *>(List) + sizeof(EFI_GUID), sizeof(Length));
  const auto *Bytes = reinterpret_cast<const UINT8 *>(List);
  // The list is recorded before NewStatus is looked at, so a refused list is counted too. The
  // handle is the count after this insertion, which makes the first one 1 and keeps an accepted
  // list from getting a null handle.
  Hii->Lists.emplace_back(Bytes, Bytes + Length);
  *Handle = EFI_ERROR(Hii->NewStatus) ? nullptr : reinterpret_cast<EFI_HII_HANDLE>(Hii->Lists.size());
  return Hii->NewStatus;
}

EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE Handle) {
  Hii->Removed.push_back(Handle);
  // Handle 1 is what the first accepted list would get, so a test can remove it successfully
  // without publishing anything.
  return Handle == reinterpret_cast<EFI_HII_HANDLE>(1) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, CHAR8 *Languages, UINTN *Size) {
  const UINTN Needed = Hii->Languages.size() + 1;
  // A short buffer gets the needed size back, terminator included, so that the caller can allocate
  // and ask again. The default languages need 11 + 1 = 12 bytes.
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Languages, Hii->Languages.c_str(), Needed);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL *, const CHAR8 *Language, EFI_HII_HANDLE, EFI_STRING_ID Id,
                            EFI_STRING String, UINTN *Size, EFI_FONT_INFO **) {
  // The language is checked before the id, and the two misses give different errors.
  auto InLanguage = Hii->Texts.find(Language);
  if (InLanguage == Hii->Texts.end()) {
    return EFI_INVALID_LANGUAGE;
  }
  auto Text = InLanguage->second.find(Id);
  if (Text == InLanguage->second.end()) {
    return EFI_NOT_FOUND;
  }
  // Size counts bytes, not characters: "Hello" needs (5 + 1) * 2 = 12.
  const UINTN Needed = (Text->second.size() + 1) * sizeof(CHAR16);
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(String, Text->second.c_str(), Needed);
  return EFI_SUCCESS;
}

class HiiLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Firmware.Reset();
    Hii = &Fake;
    Fake.Database.NewPackageList = NewPackageList;
    Fake.Database.RemovePackageList = RemovePackageList;
    Fake.Strings.GetLanguages = GetLanguages;
    Fake.Strings.GetString = GetString;
    Firmware.InstallProtocol(&Handle, gEfiHiiDatabaseProtocolGuid, &Fake.Database);
    Firmware.InstallProtocol(&Handle, gEfiHiiStringProtocolGuid, &Fake.Strings);
    Firmware.InstallProtocol(&Handle, gEfiHiiConfigRoutingProtocolGuid, &Fake.Routing);
    // The constructor looks the protocols up, so it has to run after all three are installed.
    ASSERT_EQ(UefiHiiServicesLibConstructor(&Handle, &Firmware.SystemTable), EFI_SUCCESS);
    Fake.Texts["en-US"] = {{1, u"Hello"}};
    Fake.Texts["fr-FR"] = {{1, u"Bonjour"}};
  }
  void TearDown() override {
    EXPECT_EQ(Firmware.Live.size(), 0u);
    Hii = nullptr;
  }

  FakeMachine &Firmware = FakeMachine::Get();
  FakeHii Fake;
  // Only its address is used, as the handle that carries the protocols and as the constructor's
  // first argument.
  int Handle = 0;
};

constexpr EFI_GUID ListGuid = {0x01234567, 0x89AB, 0xCDEF, {0, 1, 2, 3, 4, 5, 6, 7}};
// A blob starts with a little-endian 32-bit length that includes its own four bytes: 7 leaves
// three bytes of payload, 5 leaves one and 4 leaves none.
constexpr UINT8 BlobA[] = {7, 0, 0, 0, 0xA1, 0xA2, 0xA3};
constexpr UINT8 BlobB[] = {5, 0, 0, 0, 0xB1};
constexpr UINT8 EmptyBlob[] = {4, 0, 0, 0};

TEST_F(HiiLibTest, PublishJoinsTheBlobsIntoOnePackageList) {
  // The null pointer ends the list of blobs; the empty blob before it must not end the list early.
  EFI_HII_HANDLE Published =
      HiiPublishPackageList(&ListGuid, nullptr, BlobA, EmptyBlob, BlobB + 0, static_cast<const UINT8 *>(nullptr));
  EXPECT_NE(Published, nullptr);
  ASSERT_EQ(Fake.Lists.size(), 1u);
  std::vector<UINT8> Expected(reinterpret_cast<const UINT8 *>(&ListGuid),
                              reinterpret_cast<const UINT8 *>(&ListGuid) + sizeof(ListGuid));
  // The blobs' own length fields are dropped and an end package of type 0xDF is added: 16 for the
  // GUID + 4 for the length + 3 + 0 + 1 of payload + 4 for the end package = 28.
  Expected.insert(Expected.end(), {28, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xB1, 0x04, 0x00, 0x00, 0xDF});
  EXPECT_EQ(Fake.Lists[0], Expected);
}

TEST_F(HiiLibTest, NothingToPublishAddsNothing) {
  EXPECT_EQ(HiiPublishPackageList(&ListGuid, nullptr, static_cast<const UINT8 *>(nullptr)), nullptr);
  EXPECT_EQ(HiiPublishPackageList(&ListGuid, nullptr, EmptyBlob, static_cast<const UINT8 *>(nullptr)), nullptr);
  EXPECT_TRUE(Fake.Lists.empty());

  // A length of 2 cannot even cover the four-byte length field, so publishing asserts before the
  // database sees a list.
  constexpr UINT8 Short[] = {2, 0, 0, 0};
  EXPECT_ASSERTION_UNWINDS(HiiPublishPackageList(&ListGuid, nullptr, Short, static_cast<const UINT8 *>(nullptr)),
                           "Length >= BlobLengthSize");
  EXPECT_TRUE(Fake.Lists.empty());
}

TEST_F(HiiLibTest, ADatabaseRefusalGivesNoHandle) {
  Fake.NewStatus = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(HiiPublishPackageList(&ListGuid, nullptr, BlobA, static_cast<const UINT8 *>(nullptr)), nullptr);
  Fake.NewStatus = EFI_SUCCESS;
  Firmware.FailAllocations = true;
  EXPECT_EQ(HiiPublishPackageList(&ListGuid, nullptr, BlobA, static_cast<const UINT8 *>(nullptr)), nullptr);
  // The one recorded list comes from the refused call. With allocations failing, the second call
  // never reached the database.
  EXPECT_EQ(Fake.Lists.size(), 1u);
}

TEST_F(HiiLibTest, UnpublishRemovesTheListAndAssertsOnFailure) {
  HiiUnpublishPackageList(reinterpret_cast<EFI_HII_HANDLE>(1));
  // Capture starts after the removal that succeeds, so the single expression belongs to handle 2.
  AssertionCapture Capture;
  HiiUnpublishPackageList(reinterpret_cast<EFI_HII_HANDLE>(2));
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"!EFI_ERROR (Status)"});
  EXPECT_EQ(Fake.Removed.size(), 2u);
}

TEST_F(HiiLibTest, ServicesConstructorNeedsTheThreeRequiredProtocols) {
  EXPECT_EQ(gHiiFont, nullptr) << "optional protocols may be missing";
  EXPECT_EQ(gHiiImage, nullptr);
  int Font = 0;
  Firmware.InstallProtocol(&Handle, gEfiHiiFontProtocolGuid, &Font);
  ASSERT_EQ(UefiHiiServicesLibConstructor(&Handle, &Firmware.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(static_cast<VOID *>(gHiiFont), &Font);

  // Only the string protocol returns after the reset. The database and routing lookups each
  // assert, yet the constructor still goes on to find the string protocol.
  Firmware.Reset();
  Firmware.InstallProtocol(&Handle, gEfiHiiStringProtocolGuid, &Fake.Strings);
  AssertionCapture Capture;
  EXPECT_EQ(UefiHiiServicesLibConstructor(&Handle, &Firmware.SystemTable), EFI_NOT_FOUND);
  EXPECT_EQ(Capture.Expressions(), (std::vector<std::string>{"!EFI_ERROR (Status)", "!EFI_ERROR (Status)"}));
  EXPECT_EQ(gHiiDatabase, nullptr);
  EXPECT_EQ(gHiiString, &Fake.Strings);
}

TEST_F(HiiLibTest, LanguageListIsTheHandlesLanguages) {
  CHAR8 *Languages = HiiGetLanguageList(&Fake);
  ASSERT_NE(Languages, nullptr);
  EXPECT_STREQ(Languages, "en-US;fr-FR");
  PoolFree(Languages);
}

TEST_F(HiiLibTest, LookupPrefersRequestedThenPlatformThenFirstLanguage) {
  // A request for "en" matches en-US by prefix and beats the platform language. A request for
  // de-DE matches nothing, so the platform's fr-FR decides; de-DE as the platform language matches
  // nothing either, which leaves the first listed language, en-US.
  struct Case {
    const char *Name;
    const CHAR8 *Requested;
    const char *PlatformLang;  // nullptr: no variable
    std::u16string Expected;
  } const Cases[] = {
      {"nothing asked, no platform language", nullptr, nullptr, u"Hello"},
      {"platform language", nullptr, "fr-FR", u"Bonjour"},
      {"platform language by prefix", nullptr, "fr", u"Bonjour"},
      {"requested wins", "en", "fr-FR", u"Hello"},
      {"unknown requested falls back", "de-DE", "fr-FR", u"Bonjour"},
      {"unknown platform language", nullptr, "de-DE", u"Hello"},
  };
  for (const Case &C : Cases) {
    if (C.PlatformLang != nullptr) {
      // The variable's data holds no terminator: the lookup must not read past it.
      const std::string Value = C.PlatformLang;
      Firmware.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, std::vector<UINT8>(Value.begin(), Value.end()));
    } else {
      Firmware.SetVariable(u"Other", gEfiGlobalVariableGuid, {});
    }
    EXPECT_EQ(TakePoolString(HiiLookupString(&Fake, 1, C.Requested)), C.Expected) << C.Name;
    // Emptying the value keeps one row's platform language from reaching the next.
    Firmware.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, {});
  }
}

TEST_F(HiiLibTest, LookupOfAMissingStringIsNothing) {
  EXPECT_EQ(HiiLookupString(&Fake, 2, nullptr), nullptr);
  // The only listed language has no entry in Texts, so GetString answers EFI_INVALID_LANGUAGE and
  // the lookup gives null.
  Fake.Languages = "de-DE";
  EXPECT_EQ(HiiLookupString(&Fake, 1, nullptr), nullptr) << "no string in the chosen language";
  EXPECT_ASSERTION_UNWINDS(HiiLookupString(&Fake, 0, nullptr), "StringId != 0");
}

}  // namespace
