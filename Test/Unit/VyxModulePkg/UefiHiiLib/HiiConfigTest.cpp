// Configuration headers of the bound storage, the browser exchange and the search of form sets by class.
#include <string>

#include <Library/HiiConfigLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FormBrowser2.h>

#include "HiiMachine.h"
#include "PoolString.h"

namespace {

// Checks how configuration headers are built and matched, how values travel to and from a form
// browser, and how a form set is found by its class. The library is bound to one storage by
// gHiiConfigVarStoreGuid and gHiiConfigVarStoreName, and this constant is the header expected for
// that pair. A fake browser, installed as a protocol, records what it is sent and returns what the
// test has set. The form sets are built at compile time and published to the HII database before
// they are searched.
const std::u16string kOwnHeader = u"GUID=c7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740061&PATH=";

using HiiConfigTest = HiiMachineTest;

TEST_F(HiiConfigTest, ExchangeWithoutABrowserGivesNothing) {
  EXPECT_EQ(HiiExchangeBrowserResults(nullptr), nullptr);
  // With no browser installed even a given text yields null, whereas with one the text itself
  // comes back.
  EXPECT_EQ(HiiExchangeBrowserResults(u"OFFSET=0&WIDTH=1&VALUE=00"), nullptr);
}

TEST_F(HiiConfigTest, HeaderOfTheStorage) {
  // The GUID is written byte by byte as it lies in memory, so 0x642237c7 starts with c7. Each
  // character of the name takes four digits, 'B' being 0042. Without a handle PATH stays empty.
  EXPECT_EQ(TakePoolString(HiiBuildConfigHeader(nullptr)), kOwnHeader);

  // A vendor node and the end: the PATH part is their bytes in lower-case hex.
  const UINT8 Path[] = {0x01, 0x04, 0x14, 0x00, 0xEE, 0x99, 0x6D, 0x8E, 0x31, 0x75, 0xF8, 0x48,
                        0x87, 0x45, 0x7F, 0x61, 0x44, 0x46, 0x8F, 0xF2, 0x7F, 0xFF, 0x04, 0x00};
  EFI_HANDLE WithPath = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&WithPath, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                          const_cast<UINT8 *>(Path)),
            EFI_SUCCESS);
  // The 24 bytes of the path, end node included, become 48 digits.
  EXPECT_EQ(TakePoolString(HiiBuildConfigHeader(WithPath)), kOwnHeader +
                                                                u"010414"
                                                                u"00ee996d8e3175f84887457f6144468ff27fff0400");

  EFI_HANDLE WithoutPath = nullptr;
  // Any interface brings a handle into being; this one exists only so that there is a handle
  // without a device path.
  static int Other = 0;
  ASSERT_EQ(gBS->InstallProtocolInterface(&WithoutPath, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE, &Other),
            EFI_SUCCESS);
  // A handle without a path is a failure, unlike the null handle above, which gives an empty PATH.
  EXPECT_EQ(HiiBuildConfigHeader(WithoutPath), nullptr);
}

// PATH and whatever follows it play no part in the match. The two near misses differ from the
// header in a single digit, one in the name and one in the GUID.
TEST_F(HiiConfigTest, RequestsAreOursByGuidAndNameOnly) {
  struct Case {
    std::u16string Request;
    bool Ours;
  } const Cases[] = {
      {kOwnHeader + u"0104&OFFSET=0&WIDTH=2", true},
      {kOwnHeader, true},
      {u"GUID=c7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740062&PATH=00", false},
      {u"GUID=d7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740061&PATH=00", false},
      {u"OFFSET=0&WIDTH=2", false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(HiiConfigHeaderMatches(C.Request.c_str()), C.Ours) << std::string(C.Request.begin(), C.Request.end());
  }
}

// Only the text between the markers counts: the first row differs before and after it and is still
// equal. The prefix rows come in both orders, so a compare that stops at the end of either side
// fails one of them.
TEST_F(HiiConfigTest, SectionsCompareFromStartToStop) {
  struct Case {
    const CHAR16 *First;
    const CHAR16 *Second;
    bool Equal;
  } const Cases[] = {
      {u"A=1&NAME=ab&PATH=1", u"X=2&NAME=ab&PATH=2", true},
      {u"NAME=ab&PATH=", u"PATH=&NAME=ab", false},     // no stop marker after the start
      {u"A=1&PATH=", u"A=1&NAME=ab&PATH=", false},     // no start marker
      {u"&NAME=ab&PATH=", u"&NAME=abc&PATH=", false},  // one a prefix of the other
      {u"&NAME=abc&PATH=", u"&NAME=ab&PATH=", false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(HiiConfigSectionEquals(C.First, C.Second, u"&NAME=", u"&PATH="), C.Equal);
  }
}

// Values is what the browser holds for the driver, and Sent the last text the driver gave it.
struct FakeBrowser {
  EFI_FORM_BROWSER2_PROTOCOL Protocol{};
  std::u16string Values;
  std::u16string Sent;
};
FakeBrowser gBrowser;

// Serves both directions: Retrieve chooses whether the browser's values are asked for or new ones
// are handed over.
EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *, UINTN *Size, EFI_STRING Data, BOOLEAN Retrieve,
                                  const EFI_GUID *, const CHAR16 *Name) {
  // Answers only for the bound storage name, so an exchange under another name would fail the
  // test.
  if (std::u16string(Name) != u"BmmData") {
    return EFI_NOT_FOUND;
  }
  if (!Retrieve) {
    gBrowser.Sent = Data;
    return EFI_SUCCESS;
  }
  // In bytes and with the NUL: the 33 characters used below need 68.
  const UINTN Needed = (gBrowser.Values.size() + 1) * sizeof(CHAR16);
  // Succeeds without touching the buffer, so the empty text the test expects has to come from the
  // library.
  if (gBrowser.Values.empty()) {
    return EFI_SUCCESS;
  }
  // Reports the size needed, so that the caller can come back with a larger buffer.
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(gBrowser.Values.begin(), gBrowser.Values.end(), Data);
  Data[gBrowser.Values.size()] = 0;
  return EFI_SUCCESS;
}

TEST_F(HiiConfigTest, ExchangeWithTheBrowser) {
  gBrowser.Protocol.BrowserCallback = BrowserCallback;
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(
      gBS->InstallProtocolInterface(&Handle, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE, &gBrowser.Protocol),
      EFI_SUCCESS);
  EXPECT_EQ(TakePoolString(HiiExchangeBrowserResults(nullptr)), u"");
  gBrowser.Values = u"OFFSET=0000&WIDTH=0002&VALUE=0005";
  EXPECT_EQ(TakePoolString(HiiExchangeBrowserResults(nullptr)), gBrowser.Values);
  const CHAR16 *Text = u"OFFSET=0002&WIDTH=0001&VALUE=01";
  // The same pointer comes back, not a copy, so it must not be freed as pool memory.
  EXPECT_EQ(HiiExchangeBrowserResults(Text), Text);
  EXPECT_EQ(gBrowser.Sent, Text);
}

// The two classes differ in their last byte only, so a shortened compare would confuse them.
constexpr EFI_GUID kClass = {0x5b9d6e21, 0x7a3c, 0x4c55, {0x9e, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
constexpr EFI_GUID kOtherClass = {0x5b9d6e21, 0x7a3c, 0x4c55, {0x9e, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07}};
constexpr EFI_GUID kFirst = {0x7c0e2a44, 0x1111, 0x4a4a, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr EFI_GUID kSecond = {0x7c0e2a44, 0x1111, 0x4a4a, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr EFI_GUID kNone = {0x7c0e2a44, 0x1111, 0x4a4a, {0x80, 0, 0, 0, 0, 0, 0, 3}};
// The class searched for stands second, so a search looking only at the first class of a form set
// would miss this one.
constexpr EFI_GUID kClasses[] = {kOtherClass, kClass};
constexpr void EmitFirst(HiiBuild::FormWriter &W) {
  W.FormSet(kFirst, 11, 12, kClass);
  W.End();
}
// A form set without a class of its own, placed between the two that carry kClass.
constexpr void EmitNone(HiiBuild::FormWriter &W) {
  W.FormSet(kNone, 15, 16);
  W.End();
}
constexpr void EmitSecond(HiiBuild::FormWriter &W) {
  W.FormSet(kSecond, 13, 14, kClasses);
  W.End();
}
constexpr auto kFirstForms = HiiBuild::FormPackage<EmitFirst>();
constexpr auto kNoneForms = HiiBuild::FormPackage<EmitNone>();
constexpr auto kSecondForms = HiiBuild::FormPackage<EmitSecond>();
constexpr auto kClassList = HiiBuild::PackageList<kFirst, kFirstForms, kNoneForms, kSecondForms>();

TEST_F(HiiConfigTest, TheLastFormSetOfTheClassAnswers) {
  EFI_HII_HANDLE Handle = Publish(kClassList.Bytes);
  EFI_STRING_ID Title = 0;
  EFI_STRING_ID Help = 0;
  EFI_GUID Guid{};
  ASSERT_TRUE(HiiFindFormSetByClass(Handle, &kClass, &Title, &Help, &Guid));
  // The first form set has the class too, with 11 and 12; these numbers belong to the last one in
  // the list.
  EXPECT_EQ(Title, 13);
  EXPECT_EQ(Help, 14);
  EXPECT_EQ(std::memcmp(&Guid, &kSecond, sizeof(Guid)), 0);
  constexpr EFI_GUID Absent = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_FALSE(HiiFindFormSetByClass(Handle, &Absent, &Title, &Help, &Guid));
}

TEST_F(HiiConfigTest, EveryHandleIsListed) {
  EFI_HII_HANDLE First = Publish(kClassList.Bytes);
  EFI_HII_HANDLE *Handles = HiiListPackageListHandles();
  ASSERT_NE(Handles, nullptr);
  std::vector<EFI_HII_HANDLE> Listed;
  // The list ends with a null handle. Other handles may be in it, so the test looks for its own
  // instead of comparing the whole list.
  for (EFI_HII_HANDLE *Handle = Handles; *Handle != nullptr; ++Handle) {
    Listed.push_back(*Handle);
  }
  EXPECT_NE(std::find(Listed.begin(), Listed.end(), First), Listed.end());
  PoolFree(Handles);
}

}  // namespace
