// Set-notifications: registration, order against the store, cancellation during a set.
#include <gtest/gtest.h>

#include "PcdServiceRig.h"
#include "PcdTestGuids.h"

namespace {

// Registers callbacks on a loaded PCD service, sets tokens, and checks which callbacks ran, with
// what arguments and in what order relative to the store. The callbacks have no context argument,
// so they report through the global mCalls and reach the service through PcdServiceRig::Current().
// Each test therefore starts with an empty mCalls and a freshly loaded rig.
struct Call {
  const EFI_GUID *Guid;
  UINTN Token;
  UINT32 Value;
  UINTN Size;
  UINT32 StoredDuringCall;
};

std::vector<Call> mCalls;

UINT32 Stored(UINTN Token) {
  return PcdServiceRig::Current().Pcd->Get32(Token);
}

VOID EFIAPI Record(const EFI_GUID *Guid, UINTN Token, VOID *Data, UINTN Size) {
  UINT32 Value = 0;
  // At most 4 bytes are copied into a zeroed Value, so a 2-byte set reads as its plain number and
  // a longer one doesn't overrun it.
  std::memcpy(&Value, Data, Size < 4 ? Size : 4);
  // The stored value is read back for plain tokens only: Get32 takes a token number, and with a
  // GUID the Token is an Ex number from another numbering.
  mCalls.push_back({Guid, Token, Value, Size, Guid == nullptr ? Stored(Token) : 0});
}

// A second function with the same effect as Record, so that both can be registered on one token;
// registering the same function again adds nothing.
VOID EFIAPI RecordAgain(const EFI_GUID *Guid, UINTN Token, VOID *Data, UINTN Size) {
  Record(Guid, Token, Data, Size);
}

VOID EFIAPI CancelSelf(const EFI_GUID *Guid, UINTN Token, VOID *Data, UINTN Size) {
  Record(Guid, Token, Data, Size);
  EXPECT_EQ(PcdServiceRig::Current().Pcd->CancelCallback(Guid, Token, CancelSelf), EFI_SUCCESS);
}

VOID EFIAPI CancelNext(const EFI_GUID *Guid, UINTN Token, VOID *Data, UINTN Size) {
  Record(Guid, Token, Data, Size);
  // The result is left unchecked because on a second set RecordAgain is already gone and
  // cancelling it is refused.
  PcdServiceRig::Current().Pcd->CancelCallback(Guid, Token, RecordAgain);
}

class PcdCallbacks : public testing::Test {
 protected:
  void SetUp() override {
    // mCalls outlives the test object, so calls left by an earlier test would spoil the counts.
    mCalls.clear();
    ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  }
  PcdServiceRig Rig;
};

TEST_F(PcdCallbacks, PlainSetsCallBeforeTheStoreWithTheTokenNumber) {
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, Record), EFI_SUCCESS);
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, Record), EFI_SUCCESS);  // once only
  EXPECT_EQ(Rig.Pcd->Set32(6, 0x1234), EFI_SUCCESS);
  ASSERT_EQ(mCalls.size(), 1u);
  EXPECT_EQ(mCalls[0].Guid, nullptr);
  EXPECT_EQ(mCalls[0].Token, 6u);
  EXPECT_EQ(mCalls[0].Value, 0x1234u);
  EXPECT_EQ(mCalls[0].Size, 4u);
  EXPECT_EQ(mCalls[0].StoredDuringCall, 0x66666666u);  // called before the value is stored
  // Token 6 is a UINT32, so a 16-bit set is refused, and refused before any callback hears of it.
  EXPECT_EQ(Rig.Pcd->Set16(6, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mCalls.size(), 1u);
}

TEST_F(PcdCallbacks, ExSetsCallWithTheTokenSpaceOnlyWhenTheSizeFits) {
  ASSERT_EQ(Rig.EfiPcd->CallbackOnSet(&SpaceA, 0x101, Record), EFI_SUCCESS);
  EXPECT_EQ(Rig.EfiPcd->Set16(&SpaceA, 0x101, 0x77), EFI_SUCCESS);
  ASSERT_EQ(mCalls.size(), 1u);
  // This compares addresses, not GUID contents.
  EXPECT_EQ(mCalls[0].Guid, &SpaceA);
  EXPECT_EQ(mCalls[0].Token, 0x101u);
  EXPECT_EQ(mCalls[0].Value, 0x77u);
  EXPECT_EQ(Rig.EfiPcd->Set32(&SpaceA, 0x101, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mCalls.size(), 1u);
}

TEST_F(PcdCallbacks, CancellingTwiceOrANullCallbackIsRefused) {
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, Record), EFI_SUCCESS);
  EXPECT_EQ(Rig.Pcd->CancelCallback(nullptr, 6, Record), EFI_SUCCESS);
  EXPECT_EQ(Rig.Pcd->CancelCallback(nullptr, 6, Record), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.Pcd->CancelCallback(nullptr, 6, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.Pcd->Set32(6, 2), EFI_SUCCESS);
  EXPECT_TRUE(mCalls.empty());
}

TEST_F(PcdCallbacks, ACallbackMayCancelItselfOrTheNextOneDuringASet) {
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, CancelSelf), EFI_SUCCESS);
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, CancelNext), EFI_SUCCESS);
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, RecordAgain), EFI_SUCCESS);
  // Record stands behind the cancelled entry to show that the walk over the list still reaches
  // what follows a removal.
  ASSERT_EQ(Rig.Pcd->CallbackOnSet(nullptr, 6, Record), EFI_SUCCESS);
  EXPECT_EQ(Rig.Pcd->Set32(6, 5), EFI_SUCCESS);
  // CancelSelf, CancelNext, then Record: RecordAgain was cancelled before its turn.
  EXPECT_EQ(mCalls.size(), 3u);
  mCalls.clear();
  EXPECT_EQ(Rig.Pcd->Set32(6, 6), EFI_SUCCESS);
  EXPECT_EQ(mCalls.size(), 2u);  // CancelNext and Record remain
}

}  // namespace
