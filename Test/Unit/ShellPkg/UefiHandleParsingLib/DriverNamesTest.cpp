// The language a name is asked in, and the names drivers give themselves through either protocol version.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>

#include "ComponentNames.h"
#include "HandleParsingFixture.h"

namespace {

// Checks how a language is chosen from a driver's list and how a driver's name is then found
// through its component name protocols. Picked and Text turn results that may be NULL into strings
// a table can compare. Install builds driver handles with the protocols a case needs, and the name
// lookup is then run on each handle. ForgetPlatformLanguage comes last in each test that uses it,
// since the cases before it rely on the platform language being set.
class DriverNamesTest : public HandleParsingFixture {
 protected:
  static void ForgetPlatformLanguage() {
    // In UEFI, setting a variable with no data deletes it, so later lookups find no platform
    // language at all.
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid, 0, 0, nullptr),
              EFI_SUCCESS);
  }
  static EFI_HANDLE Install(std::vector<std::pair<EFI_GUID *, void *>> Protocols) {
    EFI_HANDLE Handle = nullptr;
    // The first pass finds Handle NULL and creates the handle; later passes add their protocol to
    // that same handle.
    for (const auto &[Guid, Interface] : Protocols) {
      EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface), EFI_SUCCESS);
    }
    return Handle;
  }
};

std::string Picked(const CHAR8 *Supported, const CHAR8 *Language) {
  CHAR8 *Best = HandleParsingPickLanguage(Supported, Language);
  if (Best == nullptr) {
    return "(none)";
  }
  // The text is copied before the pool buffer it came from is freed.
  std::string Text = Best;
  PoolFree(Best);
  return Text;
}

std::u16string Text(const CHAR16 *Name) {
  return Name == nullptr ? u"(none)" : Name;
}

TEST_F(DriverNamesTest, TheCallersThenThePlatformsThenTheDriversFirstLanguage) {
  // The platform language is en-US.
  const std::vector<std::tuple<const char *, const char *, std::string>> Cases = {
      {"en-US;fr-FR", "fr-FR", "fr-FR"}, {"en-US;fr-FR", nullptr, "en-US"}, {"fr-FR;en-US", nullptr, "en-US"},
      {"fr-FR;de-DE", nullptr, "fr-FR"}, {"fr-FR;de-DE", "de", "de-DE"},    {"fr-FR;de-DE", "it-IT", "fr-FR"},
      {"", nullptr, "(none)"},           {nullptr, "en-US", "(none)"},
  };
  // The list "fr-FR;en-US" without a caller's language gives en-US, although fr-FR stands first.
  // "de" finds de-DE without an exact match. it-IT matches nothing and en-US is not offered, so
  // the first entry, fr-FR, is left.
  for (const auto &[Supported, Language, Expected] : Cases) {
    EXPECT_EQ(Picked(Supported, Language), Expected) << (Supported == nullptr ? "NULL" : Supported);
  }
  ForgetPlatformLanguage();
  EXPECT_EQ(Picked("de-DE;en-US", nullptr), "de-DE");
}

TEST_F(DriverNamesTest, NewerProtocolFirstOlderOneWhenItFails) {
  ComponentNames English("fr-FR;en-US", {{"en-US", u"Widget"}, {"fr-FR", u"Bidule"}});
  ComponentNames Refusing("en-US", {});
  ComponentNames Older("en-US", {{"en-US", u"Old widget"}});
  const EFI_HANDLE Both = Install(
      {{&gEfiComponentName2ProtocolGuid, English.Version2()}, {&gEfiComponentNameProtocolGuid, Older.Version1()}});
  const EFI_HANDLE OnlyOlder = Install({{&gEfiComponentNameProtocolGuid, Older.Version1()}});
  const EFI_HANDLE NewerRefuses = Install(
      {{&gEfiComponentName2ProtocolGuid, Refusing.Version2()}, {&gEfiComponentNameProtocolGuid, Older.Version1()}});
  // The interface is no real driver binding, so looking for a name must not call through it.
  const EFI_HANDLE Nameless = Install({{&gEfiDriverBindingProtocolGuid, &English}});
  const std::vector<std::tuple<EFI_HANDLE, const char *, std::u16string>> Cases = {
      {Both, nullptr, u"Widget"},
      {Both, "fr-FR", u"Bidule"},
      {Both, "fr", u"Bidule"},
      {OnlyOlder, nullptr, u"Old widget"},
      {NewerRefuses, nullptr, u"Old widget"},
      {Nameless, nullptr, u"(none)"},
  };
  for (const auto &[Driver, Language, Expected] : Cases) {
    EXPECT_EQ(Text(HandleParsingDriverName(Driver, Language)), Expected);
  }
  // Without a platform language the driver's first language is asked for.
  ForgetPlatformLanguage();
  // English lists fr-FR before en-US, so the answer changes from Widget to Bidule.
  EXPECT_EQ(Text(HandleParsingDriverName(Both, nullptr)), u"Bidule");
  EXPECT_EQ(English.AskedLanguage, "fr-FR");
}

}  // namespace
