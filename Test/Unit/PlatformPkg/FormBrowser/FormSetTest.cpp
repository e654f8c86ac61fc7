// The browser's IFR parser on form sets written with the package builders and on broken ones.
#include <Library/HiiPackageBuilder.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Core/Machine.h"
#include "FormSet.h"
#include "Values.h"

namespace {

using Emitter = std::function<void(HiiBuild::FormWriter &)>;

constexpr EFI_GUID kSetGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Emit runs twice: first into a writer without a buffer, which only measures, then into a vector
// of just that size. It must emit the same op-codes both times, or the second pass would not fit.
std::vector<UINT8> Ifr(const Emitter &Emit) {
  HiiBuild::ByteWriter Count;
  HiiBuild::FormWriter Sizing(Count);
  Emit(Sizing);
  std::vector<UINT8> Bytes(Count.Size());
  HiiBuild::ByteWriter Out(Bytes.data());
  HiiBuild::FormWriter Writing(Out);
  Emit(Writing);
  return Bytes;
}

// A package list holding one forms package with these op-codes.
std::vector<UINT8> ListOf(const std::vector<UINT8> &OpCodes) {
  // The list header is a 16-byte GUID, left zero here, and a 4-byte length that is filled in at
  // the end.
  std::vector<UINT8> List(20);
  // A package header is one 32-bit value: the length in the low 24 bits, counting these four bytes
  // too, and the type in the top eight.
  const UINT32 Package = UINT32(4 + OpCodes.size()) | (UINT32(EFI_HII_PACKAGE_FORMS) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&Package), reinterpret_cast<const UINT8 *>(&Package) + 4);
  List.insert(List.end(), OpCodes.begin(), OpCodes.end());
  const UINT32 End = 4 | (UINT32(EFI_HII_PACKAGE_END) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&End), reinterpret_cast<const UINT8 *>(&End) + 4);
  // The length covers the header and the end package as well, so it can only be written once
  // everything is appended.
  const UINT32 Length = UINT32(List.size());
  std::memcpy(List.data() + 16, &Length, 4);
  return List;
}

// A question's braces give prompt, help, question id, storage id and offset. In the 32 bytes of
// storage 1 the check box is at 0, the one-of at 1, the numeric at 2, the ordered list at 4, and
// the string and the password both at 8.
void EveryKind(HiiBuild::FormWriter &W) {
  W.FormSet(kSetGuid, 2, 3);
  W.DefaultStore(4, 0);
  W.VarStore(kSetGuid, 1, 32, "Data");
  W.Form(1, 2);
  W.Subtitle(5);
  W.CheckBox({5, 3, 0x10, 1, 0}, EFI_IFR_CHECKBOX_DEFAULT);
  // The last argument keeps the numeric's scope open, so that the default after it belongs to it;
  // the next End closes it.
  W.Numeric({5, 3, 0x11, 1, 2}, EFI_IFR_NUMERIC_SIZE_2, 10, 500, 10, true);
  W.Default(0, EFI_IFR_TYPE_NUM_SIZE_16, 100);
  W.End();
  // The condition holds when question 0x10, the check box, is 1, and then hides the one-of. Of the
  // two Ends after the options, the first closes the one-of and the second this scope.
  W.SuppressIf();
  W.EqIdVal(0x10, 1);
  W.OneOf({5, 3, 0x12, 1, 1}, EFI_IFR_NUMERIC_SIZE_1, 0, 0);
  W.OneOfOption(6, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(7, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.End();
  W.End();
  W.OrderedList({5, 3, 0x13, 1, 4}, 3);
  W.OneOfOption(6, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(7, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.End();
  W.String({5, 3, 0x14, 1, 8}, 0, 8);
  W.Password({5, 3, 0x15, 1, 8}, 0, 8);
  W.Ref({5, 3, 0x16}, 2);
  W.End();
  W.Form(2, 2);
  W.Text(5, 3, 6);
  W.End();
  W.End();
}

class FormSetParse : public testing::Test {
 protected:
  void SetUp() override { Browser::gBrowserBs = Machine.BootServices(); }
  // Runs before the fixture's machine is destroyed, and also after tests whose parse was refused,
  // so it must cope with an empty form set.
  void TearDown() override { Browser::ReleaseFormSet(&Set); }

  EFI_STATUS Parse(const std::vector<UINT8> &OpCodes, const EFI_GUID *Guid = &kSetGuid) {
    // The list is gone when this returns, while the tests go on reading Set, so the parsed form
    // set must not point into it.
    const std::vector<UINT8> List = ListOf(OpCodes);
    return Browser::ParseFormSet(List.data(), List.size(), Guid, &Set);
  }

  hostfw::Machine Machine;
  Browser::FormSet Set{};
};

TEST_F(FormSetParse, ReadsEveryQuestionKindWithItsStoragePlace) {
  ASSERT_EQ(Parse(Ifr(EveryKind)), EFI_SUCCESS);
  ASSERT_EQ(Set.Forms.Count(), 2u);
  // Subtitle, check box, numeric, one-of, ordered list, string, password and reference make eight;
  // the condition and the options are not statements.
  EXPECT_EQ(Set.Forms[0].StatementCount, 8u);
  EXPECT_EQ(Set.Forms[1].StatementCount, 1u);
  ASSERT_EQ(Set.Storages.Count(), 1u);
  EXPECT_EQ(Set.Storages[0].Size, 32);
  const Browser::Statement *Numeric = Browser::FindQuestion(Set, 0x11);
  ASSERT_NE(Numeric, nullptr);
  EXPECT_EQ(Numeric->Offset, 2);
  EXPECT_EQ(Numeric->Width, 2);
  const Browser::Statement *Order = Browser::FindQuestion(Set, 0x13);
  ASSERT_NE(Order, nullptr);
  // The width follows the list's maximum of 3 one-byte entries, not the two options it has.
  EXPECT_EQ(Order->Width, 3);
  EXPECT_EQ(Order->OptionCount, 2u);
  // Up to 8 characters of two bytes each.
  EXPECT_EQ(Browser::FindQuestion(Set, 0x14)->Width, 16);
  const Browser::Statement *Choice = Browser::FindQuestion(Set, 0x12);
  ASSERT_NE(Choice, nullptr);
  EXPECT_EQ(Choice->When.Count, 1);
  // Defaults: the numeric's, the one-of option's, and none for the check box (its flags carry it).
  EXPECT_EQ(Set.Defaults.Count(), 2u);
}

TEST_F(FormSetParse, ConditionsFollowTheQuestionsTheyName) {
  ASSERT_EQ(Parse(Ifr(EveryKind)), EFI_SUCCESS);
  // Parsing loads no values, so the test supplies the buffers. Zeroed, they leave the check box
  // off and the condition false.
  Set.Storages[0].Edit = static_cast<UINT8 *>(Browser::AllocateZero(32));
  Set.Storages[0].Saved = static_cast<UINT8 *>(Browser::AllocateZero(32));
  const Browser::Statement *Choice = Browser::FindQuestion(Set, 0x12);
  EXPECT_FALSE(Browser::IsHidden(Set, Choice->When));
  Set.Storages[0].Edit[0] = 1;  // the check box
  EXPECT_TRUE(Browser::IsHidden(Set, Choice->When));
  // The one-of is hidden at this point, and its default is still expected to be applied.
  EXPECT_TRUE(Browser::ApplyDefaults(Set, 0, Browser::kNone));
  EXPECT_EQ(Set.Storages[0].Edit[1], 1);  // the option marked default
  EXPECT_EQ(Set.Storages[0].Edit[2], 100);
}

TEST_F(FormSetParse, AnotherFormSetIsNotFound) {
  // The package itself is well formed, so the answer is that the set was not found, not that the
  // input is invalid.
  const EFI_GUID Other = {0x99, 0, 0, {}};
  EXPECT_EQ(Parse(Ifr(EveryKind), &Other), EFI_NOT_FOUND);
}

// Each broken package is refused as a whole, and nothing is kept of it.
TEST_F(FormSetParse, RefusesBrokenPackages) {
  const std::vector<UINT8> Good = Ifr(EveryKind);
  struct Case {
    const char *What;
    std::function<std::vector<UINT8>()> Make;
  };
  const Case Cases[] = {
      {"truncated op-code", [&] { return std::vector<UINT8>(Good.begin(), Good.begin() + 30); }},
      {"op-code shorter than its header",
       [&] {
         // The form set op-code takes 23 bytes, so the default store starts at byte 23 with its
         // length in the next one. A length of 1 is less than the two-byte header.
         auto Bytes = Good;
         Bytes[23 + 1] = 1;  // the default store's length
         return Bytes;
       }},
      {"op-code longer than the package",
       [&] {
         auto Bytes = Good;
         // The second byte of an op-code holds the length in its low seven bits and the scope flag
         // in the top one, so this claims 127 bytes and keeps the scope open.
         Bytes[1] = 0x7F | 0x80;
         return Bytes;
       }},
      {"unknown op-code",
       [&] {
         auto Bytes = Good;
         Bytes[23] = 0x70;
         return Bytes;
       }},
      {"scope left open", [&] { return std::vector<UINT8>(Good.begin(), Good.end() - 2); }},
      {"numeric too short for its size",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           // Eleven bytes of question header, then a flag asking for 8-byte values. Minimum,
           // maximum and step would then need 24 bytes, and only three follow.
           const UINT8 Numeric[] = {5, 0, 3, 0, 0x11, 0, 0, 0, 0, 0, 0, EFI_IFR_NUMERIC_SIZE_8, 0, 0, 0};
           W.Op(EFI_IFR_NUMERIC_OP, Numeric, sizeof(Numeric));
           W.End();
           W.End();
         });
       }},
      {"value beyond its storage",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.VarStore(kSetGuid, 1, 4, "Data");
           W.Form(1, 2);
           // Two bytes at offset 3 cover bytes 3 and 4, while the storage of 4 ends with byte 3.
           W.Numeric({5, 3, 0x11, 1, 3}, EFI_IFR_NUMERIC_SIZE_2, 0, 10);
           W.End();
           W.End();
         });
       }},
      {"storage that does not exist",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           // Names storage 7 in a form set that declares none.
           W.CheckBox({5, 3, 0x10, 7, 0});
           W.End();
           W.End();
         });
       }},
      {"storage name without its end",
       [] {
         auto Bytes = Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.VarStore(kSetGuid, 1, 4, "D");
           W.Form(1, 2);
           W.End();
           W.End();
         });
         // After the form set's 23 bytes come the storage's 22 fixed bytes and the letter D, which
         // puts the terminator at byte 46.
         Bytes[23 + 23] = 'E';  // the name's NUL
         return Bytes;
       }},
      {"option outside a question",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           W.OneOfOption(6, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
           W.End();
           W.End();
         });
       }},
      {"one-of without options",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           // The one-of opens a scope, so three Ends balance the package and the missing options
           // are its only fault.
           W.OneOf({5, 3, 0x12}, EFI_IFR_NUMERIC_SIZE_1, 0, 0);
           W.End();
           W.End();
           W.End();
         });
       }},
      {"two forms with one id",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           W.End();
           W.Form(1, 2);
           W.End();
           W.End();
         });
       }},
      {"conditions nested beyond the limit",
       [] {
         return Ifr([](HiiBuild::FormWriter &W) {
           W.FormSet(kSetGuid, 2, 3);
           W.Form(1, 2);
           // Each level has a complete condition, and the second loop closes all 40 scopes, so
           // only the depth can be refused.
           for (int Depth = 0; Depth < 40; ++Depth) {
             W.SuppressIf();
             W.False();
           }
           for (int Depth = 0; Depth < 40; ++Depth) {
             W.End();
           }
           W.End();
           W.End();
         });
       }},
  };
  // All cases parse into the same Set, so each one relies on the refusal before it having left
  // nothing there.
  for (const Case &Each : Cases) {
    EXPECT_EQ(Parse(Each.Make()), EFI_INVALID_PARAMETER) << Each.What;
    EXPECT_EQ(Set.Ifr, nullptr) << Each.What;
  }
}

TEST_F(FormSetParse, RefusesPackageListsWithWrongLengths) {
  std::vector<UINT8> List = ListOf(Ifr(EveryKind));
  // 19 bytes is one short of the list header, so its length field is cut off.
  EXPECT_EQ(Browser::ParseFormSet(List.data(), 19, &kSetGuid, &Set), EFI_INVALID_PARAMETER);
  const UINT32 TooLong = UINT32(List.size() + 1);
  std::memcpy(List.data() + 16, &TooLong, 4);
  EXPECT_EQ(Browser::ParseFormSet(List.data(), List.size(), &kSetGuid, &Set), EFI_INVALID_PARAMETER);
  std::vector<UINT8> Package = ListOf(Ifr(EveryKind));
  // The package's length becomes 0xFFFF, or 65535, while the list's own length stays right, so
  // this reaches the check of the package against the list.
  Package[20] = 0xFF;  // the forms package claims more than the list holds
  Package[21] = 0xFF;
  EXPECT_EQ(Browser::ParseFormSet(Package.data(), Package.size(), &kSetGuid, &Set), EFI_INVALID_PARAMETER);
}

}  // namespace
