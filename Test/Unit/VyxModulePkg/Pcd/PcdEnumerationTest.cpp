// Token and token-space enumeration, and the information records.
#include <gtest/gtest.h>

#include <Library/MemoryAllocationLib.h>

#include <sstream>

#include "PcdServiceRig.h"
#include "FakeMachine.h"
#include "PcdTestGuids.h"
#include "Service.h"

namespace {

// Walks tokens and token spaces to their end and queries information records, with and without an
// earlier phase's database. Walk begins with token 0, feeds each answer back in, and expects the
// end to be EFI_NOT_FOUND with the token back at 0. ExpectInfo compares one information record and
// frees its name. The expected numbers rest on the platform description: the earlier phase has
// tokens 1 to 5, of which 4 and 5 are Ex tokens, and the driver has 6 to 12, with Ex tokens from
// 10.
std::vector<UINTN> Walk(PcdServiceRig &Rig, const EFI_GUID *Guid) {
  std::vector<UINTN> Tokens;
  UINTN Token = 0;
  EFI_STATUS Status;
  while ((Status = Rig.Pcd->GetNextToken(Guid, &Token)) == EFI_SUCCESS) {
    Tokens.push_back(Token);
  }
  EXPECT_EQ(Status, EFI_NOT_FOUND);
  EXPECT_EQ(Token, 0u);
  return Tokens;
}

TEST(PcdEnumeration, PlainTokensSkipTheEarlierPhasesExTokens) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  EXPECT_EQ(Walk(Rig, nullptr), (std::vector<UINTN>{1, 2, 3, 6, 7, 8, 9}));
  // An Ex token's number is no valid starting point for the plain walk, even though plain tokens
  // with higher numbers exist.
  UINTN ExToken = 4;
  EXPECT_EQ(Rig.Pcd->GetNextToken(nullptr, &ExToken), EFI_NOT_FOUND);
}

TEST(PcdEnumeration, ExTokensRunOnFromTheEarlierPhaseIntoTheDriver) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // The first token comes from the earlier phase's database and the second from the driver's, in
  // one unbroken walk.
  EXPECT_EQ(Walk(Rig, &SpaceA), (std::vector<UINTN>{0x100, 0x101}));
  EXPECT_EQ(Walk(Rig, &SpaceB), (std::vector<UINTN>{0x200, 0x201, 0x202}));
  UINTN Token = 0;
  // This GUID is in the driver's GUID table but has no tokens, so it doesn't count as a token
  // space.
  EXPECT_EQ(Rig.EfiPcd->GetNextToken(&VarGuid, &Token), EFI_NOT_FOUND);
}

TEST(PcdEnumeration, TokenSpacesAreVisitedOnceEarlierPhaseFirst) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  const EFI_GUID *Space = nullptr;
  std::vector<std::string> Seen;
  EFI_STATUS Status;
  while ((Status = Rig.Pcd->GetNextTokenSpace(&Space)) == EFI_SUCCESS) {
    Seen.push_back(GuidKey(*Space));
  }
  EXPECT_EQ(Status, EFI_NOT_FOUND);
  EXPECT_EQ(Space, nullptr);
  // Both databases have tokens in both spaces, so the merged list must drop the repeats.
  EXPECT_EQ(Seen, (std::vector<std::string>{GuidKey(SpaceA), GuidKey(SpaceB)}));
  Space = &VarGuid;
  EXPECT_EQ(Rig.EfiPcd->GetNextTokenSpace(&Space), EFI_NOT_FOUND);
}

TEST(PcdEnumeration, TokenSpacesWithoutPoolAnswerOutOfResources) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  FakeMachine::Get().FailAllocations = true;
  // Loading has already run with a working pool, so the buffer is made again here while
  // allocations fail.
  PcdCreateTokenSpaceBuffer();  // as if the pool had run out at start-up
  const EFI_GUID *Space = nullptr;
  // EXPECT rather than ASSERT lets the test go on to the line that turns allocations back on.
  EXPECT_EQ(Rig.Pcd->GetNextTokenSpace(&Space), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Space, nullptr);
  FakeMachine::Get().FailAllocations = false;
  // Nothing is reloaded in between: the call itself must try the allocation again.
  EXPECT_EQ(Rig.Pcd->GetNextTokenSpace(&Space), EFI_SUCCESS);
  EXPECT_EQ(GuidKey(*Space), GuidKey(SpaceA));
}

TEST(PcdEnumeration, WithoutAHobEveryTokenIsTheDrivers) {
  // The driver's tokens of the platform alone: numbered from 1 when no earlier phase hands a database over.
  std::istringstream Lines(PlatformTokens());
  std::string Description;
  for (std::string Line; std::getline(Lines, Line);) {
    // rfind with position 0 matches only at the start of the line. The newline is put back because
    // getline removes it.
    Description += Line.rfind("token pei", 0) == 0 ? "" : Line + "\n";
  }
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(pcdgen::BuildImages(pcdgen::ParseDescription(Description)), false), EFI_SUCCESS);
  EXPECT_EQ(Walk(Rig, nullptr), (std::vector<UINTN>{1, 2, 3, 4}));
  // Token 1 here holds the value that token 6 has when the earlier phase's five tokens come first.
  EXPECT_EQ(Rig.Pcd->Get32(1), 0x66666666u);
  EXPECT_EQ(Walk(Rig, &SpaceA), (std::vector<UINTN>{0x101}));
}

struct Expected {
  EFI_PCD_TYPE Type;
  UINTN Size;
  const char *Name;
};

// The name is a pool copy that belongs to the caller, so it is freed here. A failed ASSERT leaves
// this helper only; the calling loop goes on with its next case.
void ExpectInfo(EFI_STATUS Status, EFI_PCD_INFO &Info, const Expected &Want) {
  ASSERT_EQ(Status, EFI_SUCCESS) << (Want.Name ? Want.Name : "");
  EXPECT_EQ(Info.PcdType, Want.Type);
  EXPECT_EQ(Info.PcdSize, Want.Size);
  if (Want.Name == nullptr) {
    EXPECT_EQ(Info.PcdName, nullptr);
  } else {
    ASSERT_NE(Info.PcdName, nullptr);
    EXPECT_STREQ(Info.PcdName, Want.Name);
    PoolFree(Info.PcdName);
  }
}

TEST(PcdInfo, TypesSizesAndNames) {
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(), EFI_SUCCESS);
  // Token 0 asks about the token space itself: the size is 0, and the name is the space's own, or
  // null for the plain tokens, which have none.
  const struct {
    UINTN Token;
    Expected Want;
  } ByNumber[] = {
      {0, {EFI_PCD_TYPE_8, 0, nullptr}},
      {1, {EFI_PCD_TYPE_8, 1, "gSpaceA.PeiByte"}},
      {2, {EFI_PCD_TYPE_16, 2, "gSpaceA.PeiWord"}},
      {3, {EFI_PCD_TYPE_BOOL, 1, "gSpaceA.PeiFlag"}},
      {6, {EFI_PCD_TYPE_32, 4, "gSpaceA.DxeLong"}},
      {7, {EFI_PCD_TYPE_64, 8, "gSpaceA.DxeZero"}},
      {8, {EFI_PCD_TYPE_PTR, 4, "gSpaceA.DxeBuffer"}},
  };
  for (const auto &Case : ByNumber) {
    // A fresh, zeroed record for each case, so that a name freed in the last one can't be seen
    // again.
    EFI_PCD_INFO Info = {};
    ExpectInfo(Rig.Info->GetInfo(Case.Token, &Info), Info, Case.Want);
  }
  const struct {
    const EFI_GUID *Space;
    UINTN Token;
    Expected Want;
  } ByGuid[] = {
      {&SpaceB, 0, {EFI_PCD_TYPE_8, 0, "gSpaceB"}},
      {&SpaceB, 0x200, {EFI_PCD_TYPE_64, 8, "gSpaceB.PeiExQuad"}},
      {&SpaceB, 0x202, {EFI_PCD_TYPE_PTR, 3, "gSpaceB.DxeExHiiText"}},
      {&SpaceA, 0x101, {EFI_PCD_TYPE_16, 2, "gSpaceA.DxeExWord"}},
  };
  for (const auto &Case : ByGuid) {
    EFI_PCD_INFO Info = {};
    ExpectInfo(Rig.EfiInfo->GetInfo(Case.Space, Case.Token, &Info), Info, Case.Want);
  }
  EFI_PCD_INFO Info = {};
  EXPECT_EQ(Rig.Info->GetInfo(4, &Info), EFI_NOT_FOUND);  // an Ex token of the earlier phase
  // Number 10 is the driver's first Ex token (5 + 4 + 1), refused here just like the earlier
  // phase's.
  EXPECT_EQ(Rig.Info->GetInfo(10, &Info), EFI_NOT_FOUND);
  EXPECT_EQ(Rig.Info->GetInfoByGuid(&SpaceA, 0x999, &Info), EFI_NOT_FOUND);
  EXPECT_EQ(Rig.Info->GetInfoByGuid(&VarGuid, 0, &Info), EFI_NOT_FOUND);
}

TEST(PcdInfo, ADatabaseWithoutNamesAnswersNoName) {
  std::string Description = PlatformTokens();
  // The 7 is the length of the searched text with both newlines. If the description had no such
  // line, find would return npos and replace would throw.
  Description.replace(Description.find("\nnames\n"), 7, "\n");
  PcdServiceRig Rig;
  ASSERT_EQ(Rig.Load(Description), EFI_SUCCESS);
  EFI_PCD_INFO Info = {};
  ExpectInfo(Rig.Info->GetInfo(6, &Info), Info, {EFI_PCD_TYPE_32, 4, nullptr});
  ExpectInfo(Rig.EfiInfo->GetInfo(&SpaceB, 0, &Info), Info, {EFI_PCD_TYPE_8, 0, nullptr});
}

}  // namespace
