// The shell's handle numbers: the firmware's order from 1, later handles numbered on first sight, numbers of
// vanished handles never given again.
#include <vector>

#include <Library/UefiBootServicesTableLib.h>

#include "HandleParsingFixture.h"

namespace {

using HandleIndicesTest = HandleParsingFixture;

EFI_GUID kMarker = {0x5a5a5a5a, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
int gInterface = 0;

EFI_HANDLE NewHandle() {
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, &kMarker, EFI_NATIVE_INTERFACE, &gInterface), EFI_SUCCESS);
  return Handle;
}

TEST_F(HandleIndicesTest, NumbersStayWithTheirHandles) {
  UINTN Count = 0;
  EFI_HANDLE *All = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &All), EFI_SUCCESS);
  const std::vector<EFI_HANDLE> Existing(All, All + Count);
  PoolFree(All);

  // Asked twice, in either direction, the numbers are the firmware's order from 1.
  for (int Round = 0; Round < 2; ++Round) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      EXPECT_EQ(HandleParsingHandleFromIndex(Index + 1), Existing[Index]);
      EXPECT_EQ(HandleParsingIndexOfHandle(Existing[Index]), Index + 1);
    }
  }
  EXPECT_EQ(HandleParsingHandleFromIndex(0), nullptr);
  EXPECT_EQ(HandleParsingHandleFromIndex(Count + 1), nullptr);
  EXPECT_EQ(HandleParsingIndexOfHandle(nullptr), 0u);

  // A later handle gets the next number when first shown, and keeps it.
  EFI_HANDLE Later = NewHandle();
  EXPECT_EQ(HandleParsingHandleFromIndex(Count + 1), nullptr);
  EXPECT_EQ(HandleParsingIndexOfHandle(Later), Count + 1);
  EXPECT_EQ(HandleParsingIndexOfHandle(Later), Count + 1);
  EXPECT_EQ(HandleParsingHandleFromIndex(Count + 1), Later);

  // Once it is gone its number maps to nothing and is not given again.
  ASSERT_EQ(gBS->UninstallProtocolInterface(Later, &kMarker, &gInterface), EFI_SUCCESS);
  EXPECT_EQ(HandleParsingHandleFromIndex(Count + 1), nullptr);
  EXPECT_EQ(HandleParsingIndexOfHandle(Later), 0u);
  EFI_HANDLE Next = NewHandle();
  EXPECT_EQ(HandleParsingIndexOfHandle(Next), Count + 2);
  EXPECT_EQ(HandleParsingHandleFromIndex(Count + 1), nullptr);
  EXPECT_EQ(HandleParsingIndexOfHandle(Existing[0]), 1u);
}

}  // namespace
