#include <Library/BaseMemoryLib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AssertionCapture.h"
#include "FakeMachine.h"
#include "MemoryRoutineChecks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MemoryRoutines, MatchTheReferenceOverLengthsAlignmentsAndOverlap) {
  EXPECT_THAT(MemoryChecks::RunAll(), IsEmpty());
}

TEST(MemoryWrappers, EdgeResults) {
  const UINT8 Left[] = {0x00, 0x01};
  const UINT8 Right[] = {0x00, 0xFF};
  EXPECT_EQ(CompareMem(Left, Right, 2), -254);
  EXPECT_EQ(CompareMem(Right, Left, 2), 254);
  EXPECT_EQ(CompareMem(Left, Left, 2), 0);
  // Length 0 and equal pointers do nothing and assert nothing.
  EXPECT_EQ(CompareMem(nullptr, nullptr, 0), 0);
  EXPECT_EQ(CopyMem(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(SetMem(nullptr, 0, 1), nullptr);
  EXPECT_EQ(ZeroMem(nullptr, 0), nullptr);

  UINT16 Items[4] = {0, 0, 0, 0x7777};
  EXPECT_EQ(SetMem16(Items, 6, 0x1234), Items);
  EXPECT_THAT(Items, ElementsAre(0x1234, 0x1234, 0x1234, 0x7777));
}

TEST(MemoryWrappers, GuidsCompareAllSixteenBytes) {
  constexpr EFI_GUID A = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  EFI_GUID B = A;
  EXPECT_TRUE(GuidEquals(&A, &B));
  B.Data4[7] ^= 1;
  EXPECT_FALSE(GuidEquals(&A, &B));
  EXPECT_EQ(GuidCopy(&B, &A), &B);
  EXPECT_TRUE(GuidEquals(&A, &B));
  constexpr EFI_GUID Zero = {};
  EXPECT_TRUE(InternalMemGuidEquals(&Zero, nullptr));
  EXPECT_FALSE(InternalMemGuidEquals(&A, nullptr));
}

TEST(MemoryWrappers, ArgumentAssertions) {
  FakeMachine::Get().Reset();
  alignas(2) UINT8 Buffer[8] = {};
  const auto Top = reinterpret_cast<VOID *>(~UINTN(0) - 2);
  struct Case {
    const char *Name;
    void (*Run)(UINT8 *, VOID *);
    std::vector<std::string> Expressions;
  };
  const Case Cases[] = {
      {"SetMem16 odd address",
       [](UINT8 *B, VOID *) { SetMem16(B + 1, 2, 0); },
       {"(((UINTN)Buffer) & (sizeof (Value) - 1)) == 0"}},
      {"SetMem16 odd length", [](UINT8 *B, VOID *) { SetMem16(B, 3, 0); }, {"(Length & (sizeof (Value) - 1)) == 0"}},
      {"CopyMem wraps the destination", [](UINT8 *B, VOID *T) { CopyMem(T, B, 0); }, {}},
      {"CompareMem with NULL", [](UINT8 *B, VOID *) { CompareMem(nullptr, B, 0); }, {}},
  };
  for (const Case &Each : Cases) {
    AssertionCapture Capture;
    Each.Run(Buffer, Top);
    EXPECT_EQ(Capture.Expressions(), Each.Expressions) << Each.Name;
  }
  // Each check on its own stops the call before it touches memory.
  struct Stop {
    const char *Text;
    void (*Run)(UINT8 *, UINT8 *);
  };
  const Stop Stops[] = {
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)DestinationBuffer)",
       [](UINT8 *B, UINT8 *T) { CopyMem(T, B, 8); }},
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)SourceBuffer)", [](UINT8 *B, UINT8 *T) { CopyMem(B, T, 8); }},
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer)", [](UINT8 *, UINT8 *T) { SetMem(T, 8, 0); }},
      {"Buffer != ((void *) 0)", [](UINT8 *, UINT8 *) { SetMem16(nullptr, 2, 0); }},
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer)", [](UINT8 *, UINT8 *T) { SetMem16(T - 1, 8, 0); }},
      {"Buffer != ((void *) 0)", [](UINT8 *, UINT8 *) { ZeroMem(nullptr, 1); }},
      {"Length <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)Buffer + 1)", [](UINT8 *, UINT8 *T) { ZeroMem(T, 8); }},
      {"DestinationBuffer != ((void *) 0)", [](UINT8 *B, UINT8 *) { CompareMem(nullptr, B, 1); }},
      {"SourceBuffer != ((void *) 0)", [](UINT8 *B, UINT8 *) { CompareMem(B, nullptr, 1); }},
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)DestinationBuffer)",
       [](UINT8 *B, UINT8 *T) { CompareMem(T, B, 8); }},
      {"(Length - 1) <= (0xFFFFFFFFFFFFFFFFULL - (UINTN)SourceBuffer)",
       [](UINT8 *B, UINT8 *T) { CompareMem(B, T, 8); }},
      {"Guid2 != ((void *) 0)", [](UINT8 *B, UINT8 *) { GuidEquals(reinterpret_cast<EFI_GUID *>(B), nullptr); }},
  };
  for (const Stop &Each : Stops) {
    EXPECT_ASSERTION_UNWINDS(Each.Run(Buffer, static_cast<UINT8 *>(Top)), Each.Text);
  }
}

}  // namespace
