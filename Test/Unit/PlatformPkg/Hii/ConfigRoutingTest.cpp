// EFI_HII_CONFIG_ROUTING_PROTOCOL: blocks and strings both ways, alternative configurations, and routing
// to the driver that owns a storage.
#include <optional>

#include "RoutingFixture.h"

namespace HiiTest {
namespace {

using ConfigRoutingTest = HiiFixture;

// PATH=00 is a single byte, too short for a device path node. The block and string conversions
// below accept this header all the same, while routing finds no driver for it.
const std::u16string kZeroHeader = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";

// A null result becomes visible text, because building a string from a null pointer is undefined
// and an empty string would hide the difference between no result and an empty one.
std::u16string TextOr(const CHAR16 *Text) {
  return Text != nullptr ? std::u16string(Text) : u"<null>";
}

class BlockConfigTest : public ConfigRoutingTest {
 protected:
  // Runs BlockToConfig and turns Progress into an index into Request, or size_t(-1) if it was left
  // null. The subtraction is valid only because Request is taken by reference and the same buffer
  // is passed to the call.
  std::u16string ToConfig(const std::u16string &Request, const std::vector<UINT8> &Block, EFI_STATUS *Status,
                          size_t *ProgressAt) {
    CHAR16 *Config = nullptr;
    CHAR16 *Progress = nullptr;
    *Status = Routing->BlockToConfig(Routing, const_cast<CHAR16 *>(Request.c_str()), Block.data(), Block.size(),
                                     &Config, &Progress);
    *ProgressAt = Progress != nullptr ? size_t(Progress - Request.c_str()) : size_t(-1);
    // The text has to be copied out before the pool buffer behind it is released.
    const std::u16string Text = TextOr(Config);
    Bs()->FreePool(Config);
    return Text;
  }
};

TEST_F(BlockConfigTest, BlocksAndStringsRoundTrip) {
  std::vector<UINT8> Block(32);
  for (size_t Index = 0; Index < Block.size(); ++Index) {
    // Bytes run from 0xA0 to 0xBF, so each value identifies its own offset and none is zero. The
    // read-back check further down relies on both.
    Block[Index] = UINT8(0xA0 + Index);
  }
  struct Case {
    std::u16string Elements;  // the request after the header
    // Elements are separated by '|'. Digits run from the highest offset down: offset 3 with width
    // 4 covers a3 a4 a5 a6 and reads a6a5a4a3.
    std::u16string Values;    // VALUE digits of each element, in order
  };
  // Offsets and widths are hexadecimal, so 1f is the last byte of the block and a width of 20 is
  // all 32 bytes. The zero-padded row shows that numbers are echoed with their original digits.
  const std::vector<Case> Cases = {
      {u"&OFFSET=0&WIDTH=1", u"a0"},
      {u"&OFFSET=3&WIDTH=4", u"a6a5a4a3"},
      {u"&OFFSET=1f&WIDTH=1", u"bf"},
      {u"&OFFSET=0&WIDTH=0000000000000002&OFFSET=0010&WIDTH=2", u"a1a0|b1b0"},
      {u"&OFFSET=0&WIDTH=20", u"bfbebdbcbbbab9b8b7b6b5b4b3b2b1b0afaeadacabaaa9a8a7a6a5a4a3a2a1a0"},
  };
  for (const Case &C : Cases) {
    EFI_STATUS Status;
    size_t ProgressAt;
    const std::u16string Request = kZeroHeader + C.Elements;
    const std::u16string Config = ToConfig(Request, Block, &Status, &ProgressAt);
    ASSERT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(ProgressAt, Request.size());
    // The header and each element come back as they were asked for, with the value appended.
    std::u16string Expected = kZeroHeader;
    size_t ValueAt = 0;
    for (size_t At = 0; At < C.Elements.size();) {
      // Searching from At + 1 skips the marker of the current element. In the fourth row the first
      // pass finds the next element at 32 and pairs it with a1a0; the second finds none, so substr
      // runs to the end and takes b1b0.
      const size_t Next = C.Elements.find(u"&OFFSET=", At + 1);
      const size_t Bar = C.Values.find(u'|', ValueAt);
      Expected += C.Elements.substr(At, Next - At) + u"&VALUE=" + C.Values.substr(ValueAt, Bar - ValueAt);
      At = Next == std::u16string::npos ? C.Elements.size() : Next;
      ValueAt = Bar == std::u16string::npos ? C.Values.size() : Bar + 1;
    }
    EXPECT_EQ(Config, Expected);

    // Starting from zeros makes any nonzero byte one that ConfigToBlock wrote. Those must match
    // the source at the same index; bytes still zero are not compared.
    std::vector<UINT8> Back(Block.size(), 0);
    UINTN Size = Back.size();
    CHAR16 *Progress = nullptr;
    ASSERT_EQ(Routing->ConfigToBlock(Routing, const_cast<CHAR16 *>(Config.c_str()), Back.data(), &Size, &Progress),
              EFI_SUCCESS);
    EXPECT_EQ(*Progress, u'\0');
    for (size_t Index = 0; Index < Back.size(); ++Index) {
      if (Back[Index] != 0) {
        EXPECT_EQ(Back[Index], Block[Index]) << Index;
      }
    }
  }
}

TEST_F(BlockConfigTest, MalformedRequestsAreRefusedWhereTheyBreak) {
  const std::vector<UINT8> Block(16);
  struct Case {
    std::u16string Request;
    EFI_STATUS Status;
    size_t ProgressAt;
  };
  // Progress is expected at the '&' that starts the failing element. One good "&OFFSET=0&WIDTH=1"
  // is 17 characters long, hence H + 17 when the second element is at fault.
  const size_t H = kZeroHeader.size();
  const std::vector<Case> Cases = {
      {u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, 0},  // no header
      {u"GUID=0000&NAME=0000&PATH=00&OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, 0},
      {kZeroHeader, EFI_INVALID_PARAMETER, H},                 // nothing asked
      {kZeroHeader + u"&OFFSET=0", EFI_INVALID_PARAMETER, H},  // no width
      {kZeroHeader + u"&OFFSET=0&WIDTH=1&Label", EFI_INVALID_PARAMETER, H + 17},
      {kZeroHeader + u"&OFFSET=0&WIDTH=1&OFFSET=f&WIDTH=2", EFI_DEVICE_ERROR, H + 17},  // past the block
      {kZeroHeader + u"&OFFSET=ffffffffffffffff&WIDTH=2", EFI_DEVICE_ERROR, H},
  };
  for (const Case &C : Cases) {
    EFI_STATUS Status;
    size_t ProgressAt;
    // No partial text is returned, even when a valid element comes before the bad one.
    EXPECT_EQ(ToConfig(C.Request, Block, &Status, &ProgressAt), u"<null>");
    EXPECT_EQ(Status, C.Status) << std::string(C.Request.begin(), C.Request.end());
    EXPECT_EQ(ProgressAt, C.ProgressAt) << std::string(C.Request.begin(), C.Request.end());
  }
}

TEST_F(BlockConfigTest, ConfigToBlockQueriesSizeAndRefusesBadElements) {
  const std::u16string Response = kZeroHeader + u"&OFFSET=2&WIDTH=2&VALUE=beef&OFFSET=8&WIDTH=1&VALUE=1";
  UINTN Size = 0;
  CHAR16 *Progress = nullptr;
  EXPECT_EQ(Routing->ConfigToBlock(Routing, const_cast<CHAR16 *>(Response.c_str()), nullptr, &Size, &Progress),
            EFI_BUFFER_TOO_SMALL);
  // The required size is the furthest end of any element: offset 8 plus width 1.
  EXPECT_EQ(Size, 9u);
  std::vector<UINT8> Block(Size, 0);
  ASSERT_EQ(Routing->ConfigToBlock(Routing, const_cast<CHAR16 *>(Response.c_str()), Block.data(), &Size, &Progress),
            EFI_SUCCESS);
  // On success Size holds an index rather than a byte count, one less than the size reported
  // above.
  EXPECT_EQ(Size, 8u);  // the largest index written
  // The value beef is stored low byte first, ef at 2 and be at 3, and the single digit 1 fills a
  // whole byte.
  EXPECT_EQ(Block, (std::vector<UINT8>{0, 0, 0xef, 0xbe, 0, 0, 0, 0, 1}));

  // Element strings without a header, as the form browser hands them over, are taken too.
  std::u16string Bare = u"OFFSET=0&WIDTH=1&VALUE=7f";
  // Size is both input and output. The last call left 8 in it, so the capacity of 9 must be
  // restored before the next one.
  Size = Block.size();
  ASSERT_EQ(Routing->ConfigToBlock(Routing, Bare.data(), Block.data(), &Size, &Progress), EFI_SUCCESS);
  EXPECT_EQ(Block[0], 0x7f);

  struct Case {
    std::u16string Text;
    size_t ProgressAt;
  };
  const size_t H = kZeroHeader.size();
  for (const Case &C : std::vector<Case>{{kZeroHeader + u"&OFFSET=0&WIDTH=1&VALUE=123", H},  // wider than WIDTH
                                         {kZeroHeader + u"&OFFSET=0&WIDTH=1", H},
                                         {kZeroHeader + u"&OFFSET=0&WIDTH=1&VALUE=1&GUID=00", H + 25},
                                         {u"GUID=00&OFFSET=0&WIDTH=1&VALUE=1", 0}}) {
    std::vector<UINT8> Untouched(4, 0x55);
    Size = Untouched.size();
    EXPECT_EQ(Routing->ConfigToBlock(Routing, const_cast<CHAR16 *>(C.Text.c_str()), Untouched.data(), &Size, &Progress),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(size_t(Progress - C.Text.c_str()), C.ProgressAt);
    // The block must stay as it was even in the row where a valid element precedes the bad one.
    EXPECT_EQ(Untouched, std::vector<UINT8>(4, 0x55));
  }
}

TEST_F(BlockConfigTest, PicksCurrentAndAlternativeConfigurations) {
  const EFI_GUID Guid = {0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
  // GUID digits follow the bytes in memory, so Data1 0x04030201 reads 01020304. NAME spends four
  // digits on each character, 0041 for A and 0042 for B, and PATH is the raw bytes of EndPath.
  const std::u16string Header = u"GUID=0102030405060708090a0b0c0d0e0f10&NAME=00410042&PATH=7fff0400";
  // Three sections share one header. The one without ALTCFG is the current configuration; the
  // others are alternatives 1 and 2.
  const std::u16string Multi = Header + u"&OFFSET=0&WIDTH=1&VALUE=11&" + Header +
                               u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=22&" + Header +
                               u"&ALTCFG=0002&OFFSET=0&WIDTH=1&VALUE=33";
  const UINT8 EndPath[] = {0x7f, 0xff, 0x04, 0x00};
  const auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(EndPath);
  CHAR16 Name[] = u"AB";
  CHAR16 OtherName[] = u"AC";
  struct Case {
    const EFI_GUID *Guid;
    CHAR16 *Name;
    const EFI_DEVICE_PATH_PROTOCOL *Path;
    std::optional<UINT16> AltCfg;
    // A match is returned without its ALTCFG element.
    std::u16string Expected;  // empty: not found
  };
  // Null GUID, name and path match any section, so the second row selects by alternative number
  // alone. The last two rows fail on an unknown alternative and on a name that differs.
  const std::vector<Case> Cases = {
      {&Guid, Name, Path, std::nullopt, Header + u"&OFFSET=0&WIDTH=1&VALUE=11"},
      {nullptr, nullptr, nullptr, UINT16(1), Header + u"&OFFSET=0&WIDTH=1&VALUE=22"},
      {&Guid, Name, Path, UINT16(2), Header + u"&OFFSET=0&WIDTH=1&VALUE=33"},
      {&Guid, Name, Path, UINT16(3), u""},
      {&Guid, OtherName, nullptr, std::nullopt, u""},
  };
  for (const Case &C : Cases) {
    CHAR16 *Result = nullptr;
    const UINT16 AltCfg = C.AltCfg.value_or(0);
    // An absent AltCfg is passed as a null pointer, which asks for the current configuration; the
    // 0 from value_or is then never read.
    const EFI_STATUS Status = Routing->GetAltConfig(Routing, const_cast<CHAR16 *>(Multi.c_str()), C.Guid, C.Name,
                                                    C.Path, C.AltCfg ? &AltCfg : nullptr, &Result);
    EXPECT_EQ(Status, C.Expected.empty() ? EFI_NOT_FOUND : EFI_SUCCESS);
    EXPECT_EQ(TextOr(Result), C.Expected.empty() ? u"<null>" : C.Expected);
    Bs()->FreePool(Result);
  }
}

TEST_F(RoutingToDrivers, ExtractAndRouteReachTheOwnerOfThePath) {
  // The second section is a bare header with no elements. The driver is asked once per section,
  // without the '&' that joins them, and its answers are joined again in the same order.
  const std::u16string Request = Header + u"&OFFSET=0&WIDTH=1&" + Header;
  CHAR16 *Progress = nullptr;
  CHAR16 *Results = nullptr;
  ASSERT_EQ(Routing->ExtractConfig(Routing, const_cast<CHAR16 *>(Request.c_str()), &Progress, &Results), EFI_SUCCESS);
  EXPECT_EQ(Driver.Asked, (std::vector<std::u16string>{Header + u"&OFFSET=0&WIDTH=1", Header}));
  EXPECT_EQ(std::u16string(Results),
            Header + u"&OFFSET=0&WIDTH=1&OFFSET=0&WIDTH=1&VALUE=5a&" + Header + u"&OFFSET=0&WIDTH=1&VALUE=5a");
  Bs()->FreePool(Results);

  // The second section fails in the driver: Progress points into the caller's text there.
  Driver.Asked.clear();
  Driver.FailAt = 3;
  const std::u16string Configuration = Header + u"&OFFSET=0&WIDTH=1&VALUE=1&" + Header + u"&OFFSET=0&WIDTH=1&VALUE=2";
  EXPECT_EQ(Routing->RouteConfig(Routing, const_cast<CHAR16 *>(Configuration.c_str()), &Progress),
            EFI_INVALID_PARAMETER);
  // rfind locates the second section, and the 3 matches FailAt.
  EXPECT_EQ(size_t(Progress - Configuration.c_str()), Configuration.rfind(u"GUID=") + 3);
}

TEST_F(RoutingToDrivers, PathsNoDriverOwnsAreNotFound) {
  // The last request swaps the final 8 characters of Header for 7fff04, three of the four bytes of
  // an end node. Request is a copy, which gives the call a writable buffer, and Progress is
  // compared with that same buffer.
  for (std::u16string Request : {std::u16string(u"GUID=619c4d0a376e284db17f2e58c3904a1d&NAME=&PATH=7fff0400"),
                                 kZeroHeader, Header.substr(0, Header.size() - 8) + u"7fff04"}) {
    CHAR16 *Progress = nullptr;
    CHAR16 *Results = nullptr;
    const EFI_STATUS Status = Routing->ExtractConfig(Routing, Request.data(), &Progress, &Results);
    // Either status is accepted, since a path may be turned down as malformed or as having no
    // owner.
    EXPECT_TRUE(Status == EFI_NOT_FOUND || Status == EFI_INVALID_PARAMETER) << Status;
    EXPECT_EQ(Progress, Request.data());
    EXPECT_EQ(Results, nullptr);
  }
  EXPECT_TRUE(Driver.Asked.empty());
}

TEST_F(RoutingToDrivers, ExportAsksEveryStorageOfThePublishedForms) {
  CHAR16 *Results = nullptr;
  // Nothing is published yet, so this call must come before Publish.
  EXPECT_EQ(Routing->ExportConfig(Routing, &Results), EFI_NOT_FOUND);
  Publish(kList, Handle);
  ASSERT_EQ(Routing->ExportConfig(Routing, &Results), EFI_SUCCESS);
  // Export asks with the header alone and leaves the choice of elements to the driver.
  EXPECT_EQ(Driver.Asked, std::vector<std::u16string>{Header});
  EXPECT_EQ(std::u16string(Results), Header + u"&OFFSET=0&WIDTH=1&VALUE=5a");
  Bs()->FreePool(Results);
}

}  // namespace
}  // namespace HiiTest
