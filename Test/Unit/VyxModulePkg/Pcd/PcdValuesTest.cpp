// Gets, sets and sizes through the protocols, for every type and kind of token.
#include <gtest/gtest.h>

#include "AssertionCapture.h"
#include "PcdServiceRig.h"
#include "PcdTestGuids.h"

namespace {

// Reads and writes one token of Width bytes through the typed members of PCD_PROTOCOL.
UINT64 GetByNumber(PCD_PROTOCOL *Pcd, UINTN Token, UINTN Width) {
  // A width other than 1, 2 or 4 is read as 64 bits. The result is widened to UINT64, so one table
  // can hold the expected values of each type.
  switch (Width) {
    case 1:
      return Pcd->Get8(Token);
    case 2:
      return Pcd->Get16(Token);
    case 4:
      return Pcd->Get32(Token);
    default:
      return Pcd->Get64(Token);
  }
}

EFI_STATUS SetByNumber(PCD_PROTOCOL *Pcd, UINTN Token, UINTN Width, UINT64 Value) {
  // The casts keep the low bytes of Value, so table entries must fit the width they are listed
  // with.
  switch (Width) {
    case 1:
      return Pcd->Set8(Token, UINT8(Value));
    case 2:
      return Pcd->Set16(Token, UINT16(Value));
    case 4:
      return Pcd->Set32(Token, UINT32(Value));
    default:
      return Pcd->Set64(Token, Value);
  }
}

// The same choice by width for tokens named by token space and number, as the members of
// EFI_PCD_PROTOCOL take them.
UINT64 GetByGuid(EFI_PCD_PROTOCOL *Pcd, const EFI_GUID *Guid, UINTN Token, UINTN Width) {
  switch (Width) {
    case 1:
      return Pcd->Get8(Guid, Token);
    case 2:
      return Pcd->Get16(Guid, Token);
    case 4:
      return Pcd->Get32(Guid, Token);
    default:
      return Pcd->Get64(Guid, Token);
  }
}

EFI_STATUS SetByGuid(EFI_PCD_PROTOCOL *Pcd, const EFI_GUID *Guid, UINTN Token, UINTN Width, UINT64 Value) {
  switch (Width) {
    case 1:
      return Pcd->Set8(Guid, Token, UINT8(Value));
    case 2:
      return Pcd->Set16(Guid, Token, UINT16(Value));
    case 4:
      return Pcd->Set32(Guid, Token, UINT32(Value));
    default:
      return Pcd->Set64(Guid, Token, Value);
  }
}

TEST(PcdValues, EveryTypeByNumber) {
  const struct {
    UINTN Token;
    UINTN Width;
    UINT64 Default;
    UINT64 New;
  } Table[] = {
      {1, 1, 0x11, 0xA1},              // earlier phase, UINT8
      {2, 2, 0x2222, 0xA2A2},          // earlier phase, UINT16
      {6, 4, 0x66666666, 0xA6A6A6A6},  // driver, UINT32
      {7, 8, 0, 0xA7A7A7A7A7A7A7A7},   // driver, UINT64 in the zero-initialised part
  };
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // Default, size, write and read back run in this order on one rig, so the default has to be read
  // before the token's own write replaces it.
  for (const auto &Case : Table) {
    EXPECT_EQ(GetByNumber(Rig.Pcd, Case.Token, Case.Width), Case.Default) << Case.Token;
    EXPECT_EQ(Rig.Pcd->GetSize(Case.Token), Case.Width);
    EXPECT_EQ(SetByNumber(Rig.Pcd, Case.Token, Case.Width, Case.New), EFI_SUCCESS);
    EXPECT_EQ(GetByNumber(Rig.Pcd, Case.Token, Case.Width), Case.New) << Case.Token;
  }
  // Booleans have members of their own and are checked apart from the table, whose helpers choose
  // by width and would take the UINT8 members for one byte.
  EXPECT_EQ(Rig.Pcd->GetBool(3), TRUE);
  EXPECT_EQ(Rig.Pcd->SetBool(3, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Rig.Pcd->GetBool(3), FALSE);
  // Any raise of the task priority during these calls must have been paired with a restore.
  EXPECT_EQ(Rig.Tpl, TPL_APPLICATION);
}

TEST(PcdValues, EveryTypeByGuidThroughBothProtocols) {
  const struct {
    const EFI_GUID *Space;
    UINTN ExToken;
    UINTN Width;
    UINT64 Default;
  } Table[] = {
      {&SpaceA, 0x100, 4, 0x44444444},          // earlier phase
      {&SpaceB, 0x200, 8, 0x5555555555555555},  // earlier phase
      {&SpaceA, 0x101, 2, 0x8888},              // driver
  };
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  for (const auto &Case : Table) {
    EXPECT_EQ(GetByGuid(Rig.EfiPcd, Case.Space, Case.ExToken, Case.Width), Case.Default) << Case.ExToken;
    EXPECT_EQ(Rig.EfiPcd->GetSize(Case.Space, Case.ExToken), Case.Width);
    EXPECT_EQ(Rig.Pcd->GetSizeByGuid(Case.Space, Case.ExToken), Case.Width);
    // 0x42 fits the narrowest width in the table, 2 bytes, and differs from each default, so the
    // read back shows that the write took effect.
    EXPECT_EQ(SetByGuid(Rig.EfiPcd, Case.Space, Case.ExToken, Case.Width, 0x42), EFI_SUCCESS);
    EXPECT_EQ(GetByGuid(Rig.EfiPcd, Case.Space, Case.ExToken, Case.Width), 0x42u);
  }
  // Values written through one protocol are read through the other, in both directions, which
  // shows that both work on the same data.
  EXPECT_EQ(Rig.Pcd->Get32ByGuid(&SpaceA, 0x100), 0x42u);
  EXPECT_EQ(Rig.Pcd->Set16ByGuid(&SpaceA, 0x101, 0x1234), EFI_SUCCESS);
  EXPECT_EQ(Rig.EfiPcd->Get16(&SpaceA, 0x101), 0x1234);
}

TEST(PcdValues, ASetOfTheWrongSizeChangesNothing) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // The width must match exactly: 2 bytes for a UINT32 token are refused, and so are 8 bytes for a
  // UINT16 token below.
  EXPECT_EQ(Rig.Pcd->Set16(6, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.Pcd->Get32(6), 0x66666666u);
  EXPECT_EQ(Rig.EfiPcd->Set64(&SpaceA, 0x101, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.EfiPcd->Get16(&SpaceA, 0x101), 0x8888);
}

TEST(PcdValues, BufferTokensKeepTheirMaximum) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  const UINTN Buffer = 8;  // ptr:12 {01 02 03 04}
  EXPECT_EQ(Rig.Pcd->GetSize(Buffer), 4u);
  EXPECT_EQ(std::memcmp(Rig.Pcd->GetPtr(Buffer), "\x01\x02\x03\x04", 4), 0);
  UINT8 Sixteen[16] = {};
  UINTN Size = sizeof(Sixteen);
  EXPECT_EQ(Rig.Pcd->SetPtr(Buffer, &Size, Sixteen), EFI_INVALID_PARAMETER);
  // A refused set hands back the maximum through Size: 16 bytes were offered and 12 is the limit.
  // The current length stays 4.
  EXPECT_EQ(Size, 12u);
  EXPECT_EQ(Rig.Pcd->GetSize(Buffer), 4u);
  UINT8 Eight[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  // Size has to be set again, as the refused call left 12 in it. Eight lies between the current
  // length of 4 and the maximum of 12, and becomes the new current length.
  Size = sizeof(Eight);
  EXPECT_EQ(Rig.Pcd->SetPtr(Buffer, &Size, Eight), EFI_SUCCESS);
  EXPECT_EQ(Rig.Pcd->GetSize(Buffer), 8u);
  EXPECT_EQ(std::memcmp(Rig.Pcd->GetPtr(Buffer), Eight, 8), 0);

  const UINTN Text = 9;  // ptr:16 u"abc" in the string table
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(Rig.Pcd->GetPtr(Text))), u"abc");
  // Three characters and the terminator at 2 bytes each make 8.
  EXPECT_EQ(Rig.Pcd->GetSize(Text), 8u);
  const char16_t Hello[] = u"hello";
  Size = sizeof(Hello);
  EXPECT_EQ(Rig.Pcd->SetPtr(Text, &Size, const_cast<char16_t *>(Hello)), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(Rig.Pcd->GetPtr(Text))), u"hello");
  const char16_t TooLong[] = u"123456789";
  // Nine characters and the terminator take 20 bytes, over the maximum of 16, whereas "hello" took
  // 12.
  Size = sizeof(TooLong);
  EXPECT_EQ(Rig.Pcd->SetPtr(Text, &Size, const_cast<char16_t *>(TooLong)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Size, 16u);
}

// Looks into the rig's store directly and not through the service, so a test sees the bytes that
// were really written. A variable that does not exist gives an empty vector.
std::vector<uint8_t> SetupVariable(PcdServiceRig &Rig) {
  auto Found = Rig.Variables.find({u"Setup", GuidKey(VarGuid)});
  return Found == Rig.Variables.end() ? std::vector<uint8_t>{} : Found->second.Data;
}

TEST(PcdValues, VariableTokensReadTheVariableOnceItExists) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // No variable exists yet, so the token's default is the answer.
  EXPECT_EQ(Rig.EfiPcd->Get32(&SpaceB, 0x201), 0x9999u);
  // The variable holds the UINT32 at offset 4 and the text at offset 8.
  Rig.Variables[{u"Setup", GuidKey(VarGuid)}] = {7, {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 'o', 'k', 0}};
  // The bytes 78 56 34 12 at offset 4 are read in little-endian order.
  EXPECT_EQ(Rig.EfiPcd->Get32(&SpaceB, 0x201), 0x12345678u);
  EXPECT_STREQ(static_cast<const char *>(Rig.EfiPcd->GetPtr(&SpaceB, 0x202)), "ok");
  // A variable too short for the token leaves the value as it was.
  Rig.Variables[{u"Setup", GuidKey(VarGuid)}] = {7, {1, 2, 3, 4, 5}};
  // The token needs bytes 4 to 7 and the variable ends after byte 4. The answer is the value read
  // last, not the default 0x9999, so a successful read also updates the value that the service
  // holds.
  EXPECT_EQ(Rig.EfiPcd->Get32(&SpaceB, 0x201), 0x12345678u);
}

TEST(PcdValues, ASetCreatesTheVariableFromEveryDefault) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  EXPECT_EQ(Rig.EfiPcd->Set32(&SpaceB, 0x201, 0xCAFEF00D), EFI_SUCCESS);
  // Both tokens of "Setup": the new UINT32 at 4, the text's default "hi" at 8; the token's own attributes.
  EXPECT_EQ(SetupVariable(Rig), (std::vector<uint8_t>{0, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA, 'h', 'i', 0}));
  EXPECT_EQ((Rig.Variables[{u"Setup", GuidKey(VarGuid)}].Attributes), 3u);
  EXPECT_EQ(Rig.EfiPcd->Get32(&SpaceB, 0x201), 0xCAFEF00Du);
  // The text token names no attributes: it keeps the variable's own, and the variable grows.
  UINTN Size = 5;
  // The count includes the terminator. The text starts at offset 8, so the variable grows from 11
  // to 8 + 5 = 13 bytes, and the UINT32 set before must survive the rewrite.
  EXPECT_EQ(Rig.EfiPcd->SetPtr(&SpaceB, 0x202, &Size, const_cast<char *>("long")), EFI_SUCCESS);
  EXPECT_EQ(SetupVariable(Rig), (std::vector<uint8_t>{0, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA, 'l', 'o', 'n', 'g', 0}));
  EXPECT_EQ((Rig.Variables[{u"Setup", GuidKey(VarGuid)}].Attributes), 3u);
}

TEST(PcdValues, ANewVariableOfATokenWithoutAttributesGetsTheDefaultOnes) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  UINTN Size = 3;
  EXPECT_EQ(Rig.EfiPcd->SetPtr(&SpaceB, 0x202, &Size, const_cast<char *>("ok")), EFI_SUCCESS);
  // Setting the text alone fills in the other token's default: 0x9999 as a UINT32 is stored as 99
  // 99 00 00.
  EXPECT_EQ(SetupVariable(Rig), (std::vector<uint8_t>{0, 0, 0, 0, 0x99, 0x99, 0, 0, 'o', 'k', 0}));
  EXPECT_EQ((Rig.Variables[{u"Setup", GuidKey(VarGuid)}].Attributes), 7u);
}

TEST(PcdValues, AFailedVariableWriteIsTheAnswer) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  Rig.SetVariableStatus = EFI_WRITE_PROTECTED;
  EXPECT_EQ(Rig.EfiPcd->Set32(&SpaceB, 0x201, 1), EFI_WRITE_PROTECTED);
  EXPECT_TRUE(SetupVariable(Rig).empty());
  // The failed write must not leave the new value behind in the service, or this read would answer
  // 1.
  EXPECT_EQ(Rig.EfiPcd->Get32(&SpaceB, 0x201), 0x9999u);
}

TEST(PcdValues, ProgrammingErrorsAreAssertionsThatReadNothing) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // Created after the load, so the list holds the assertions of the calls below. It also lets the
  // test go on after each of them and check what the call returned.
  AssertionCapture Capture;
  EXPECT_EQ(Rig.Pcd->Get64(1), 0u);  // a UINT8 token: eight bytes would run past its datum
  EXPECT_EQ(Rig.Pcd->Get8(13), 0u);  // one past the last token
  EXPECT_EQ(Rig.Pcd->Set8(13, 1), EFI_INVALID_PARAMETER);
  // The whole list is compared: one assertion for each call, in call order. The get and the set of
  // token 13 fail the same check, hence the repeated text.
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{"(GetSize == DxePcdGetSize (TokenNumber + 1)) || (GetSize == 0)",
                                      "TokenNumber + 1 < mPcdTotalTokenCount + 1",
                                      "TokenNumber + 1 < mPcdTotalTokenCount + 1"}));
  // The paths that end in an assertion must also leave the task priority level as they found it.
  EXPECT_EQ(Rig.Tpl, TPL_APPLICATION);
}

}  // namespace
