#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <Library/SortLib.h>
#include <Protocol/UnicodeCollation.h>

#include "TestFirmware.h"

namespace {

INTN EFIAPI CompareInts(const VOID *First, const VOID *Second) {
  const int A = *static_cast<const int *>(First);
  const int B = *static_cast<const int *>(Second);
  return A < B ? -1 : (A > B ? 1 : 0);
}

struct Record {
  UINT32 Key;
  UINT8 Payload[13];  // an odd size: the sort must move whole elements of any size
};

INTN EFIAPI CompareRecords(const VOID *First, const VOID *Second) {
  return INTN(static_cast<const Record *>(First)->Key) - INTN(static_cast<const Record *>(Second)->Key);
}

TEST(QuickSortRecurse, AgreesWithStdSort) {
  std::mt19937 Random(7);
  struct Case {
    const char *Name;
    std::vector<int> Items;
  };
  std::vector<Case> Cases = {{"one", {5}}, {"two reversed", {2, 1}}, {"all equal", std::vector<int>(50, 3)}};
  std::vector<int> Sorted(5000), Reversed(5000), Random100(100), RandomFew(3000);
  for (int Index = 0; Index < 5000; Index++) {
    Sorted[Index] = Index;
    Reversed[Index] = 5000 - Index;
  }
  for (int &Item : Random100) {
    Item = int(Random());
  }
  for (int &Item : RandomFew) {
    Item = int(Random() % 8);  // many duplicates
  }
  Cases.push_back({"sorted", Sorted});
  Cases.push_back({"reversed", Reversed});
  Cases.push_back({"random", Random100});
  Cases.push_back({"random with duplicates", RandomFew});
  for (Case &C : Cases) {
    std::vector<int> Expected = C.Items;
    std::sort(Expected.begin(), Expected.end());
    int Scratch = 0;
    QuickSortRecurse(C.Items.data(), C.Items.size(), sizeof(int), CompareInts, &Scratch);
    EXPECT_EQ(C.Items, Expected) << C.Name;
  }
}

TEST(QuickSortRecurse, MovesWholeElementsOfAnySize) {
  std::mt19937 Random(11);
  std::vector<Record> Records(300);
  for (Record &R : Records) {
    R.Key = Random() % 1000;
    std::memset(R.Payload, int(R.Key & 0xFF), sizeof(R.Payload));
  }
  Record Scratch;
  QuickSortRecurse(Records.data(), Records.size(), sizeof(Record), CompareRecords, &Scratch);
  for (size_t Index = 0; Index < Records.size(); Index++) {
    if (Index > 0) {
      EXPECT_LE(Records[Index - 1].Key, Records[Index].Key);
    }
    for (UINT8 Byte : Records[Index].Payload) {
      EXPECT_EQ(Byte, Records[Index].Key & 0xFF);
    }
  }
}

TEST(QuickSortRecurse, NothingToSortIsLeftAlone) {
  int Items[] = {3, 2, 1};
  int Scratch = 0;
  QuickSortRecurse(Items, 3, 0, CompareInts, &Scratch);
  QuickSortRecurse(Items, 0, sizeof(int), CompareInts, &Scratch);
  QuickSortRecurse(Items, 1, sizeof(int), CompareInts, &Scratch);
  EXPECT_EQ(Items[0], 3);
  EXPECT_EQ(Items[2], 1);
}

// A collation that folds ASCII letters, enough to see the compare go through the protocol.
INTN EFIAPI FoldingStriColl(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *First, CHAR16 *Second) {
  auto Fold = [](CHAR16 C) { return C >= u'a' && C <= u'z' ? CHAR16(C - 32) : C; };
  while (*First != 0 && Fold(*First) == Fold(*Second)) {
    First++;
    Second++;
  }
  return INTN(Fold(*First)) - INTN(Fold(*Second));
}

TEST(CaseInsensitiveStringCompare, SortsThroughTheCollationProtocol) {
  TestFirmware Firmware;
  EFI_UNICODE_COLLATION_PROTOCOL Collation{};
  Collation.StriColl = FoldingStriColl;
  int Handle = 0;
  Firmware.InstallProtocol(&Handle, gEfiUnicodeCollation2ProtocolGuid, &Collation);
  const CHAR16 *Names[] = {u"beta", u"ALPHA", u"Gamma", u"alpha2", u"Beta0"};
  const CHAR16 *Scratch = nullptr;
  QuickSortRecurse(Names, 5, sizeof(Names[0]), CaseInsensitiveStringCompare, &Scratch);
  std::vector<std::u16string> Got(Names, Names + 5);
  EXPECT_EQ(Got, (std::vector<std::u16string>{u"ALPHA", u"alpha2", u"beta", u"Beta0", u"Gamma"}));
}

}  // namespace
