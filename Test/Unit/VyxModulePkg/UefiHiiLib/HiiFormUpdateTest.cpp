// Splicing op-codes into published forms between labels, and listing the form sets of a handle, on the
// platform's HII database: what the database holds afterwards is read back by exporting it.
#include <cstdio>
#include <string>

#include <Guid/IfrExtension.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>

#include "HiiMachine.h"

namespace {

// Publishes small form packages, lets the library splice op-codes in at labels, and exports the
// list to see what the database then holds. The constexpr functions build the packages at compile
// time, Update makes one change through the library, and Forms turns each exported forms package
// into a line of words by way of Describe. Tests compare these lines with the expected ones, so a
// change in the wrong form or package shows as well. Op-code buffers belong to whoever allocated
// them and are freed after the update.
constexpr EFI_GUID kSetA = {0x3a1c0b55, 0x1e2f, 0x4f0a, {0x8b, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
constexpr EFI_GUID kSetB = {0x3a1c0b55, 0x1e2f, 0x4f0a, {0x8b, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
constexpr EFI_GUID kListGuid = {0x3a1c0b55, 0x1e2f, 0x4f0a, {0x8b, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
constexpr EFI_GUID kOtherListGuid = {0x3a1c0b55, 0x1e2f, 0x4f0a, {0x8b, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04}};
// Start and end of the region to fill. The forms share these numbers, so a label is only unique
// together with its form set and form.
constexpr UINT16 kStart = 0x1000, kEnd = 0x1001;
// gIfrExtensionGuid, as constant data for the form builder.
constexpr EFI_GUID kLabelGuid = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// Start and end directly behind each other: a region that is still empty.
constexpr void Labels(HiiBuild::FormWriter &W) {
  W.Label(kLabelGuid, kStart);
  W.Label(kLabelGuid, kEnd);
}
// Form 1 has a text between its labels, which shows whether a region is replaced, and form 2 has
// an empty region under the same label numbers. The last End closes the form set, the ones before
// it the forms.
constexpr void EmitFormsA(HiiBuild::FormWriter &W) {
  W.FormSet(kSetA, 1, 2);
  W.Form(1, 1);
  W.Subtitle(3);
  W.Label(kLabelGuid, kStart);
  W.Text(9);
  W.Label(kLabelGuid, kEnd);
  W.End();
  W.Form(2, 1);
  Labels(W);
  W.End();
  W.End();
}
constexpr void EmitFormsB(HiiBuild::FormWriter &W) {
  W.FormSet(kSetB, 1, 2);
  W.Form(1, 1);
  Labels(W);
  W.End();
  W.End();
}
// A region that never ends, for the case of a missing end label.
constexpr void EmitStartOnly(HiiBuild::FormWriter &W) {
  W.FormSet(kSetB, 1, 2);
  W.Form(1, 1);
  W.Label(kLabelGuid, kStart);
  W.End();
  W.End();
}
constexpr HiiBuild::StringEntry kEnglish[] = {{1, u"Title"}, {2, u"Help"}, {3, u"Sub"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", 1, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();
constexpr auto kFormsA = HiiBuild::FormPackage<EmitFormsA>();
constexpr auto kFormsB = HiiBuild::FormPackage<EmitFormsB>();
constexpr auto kStartOnly = HiiBuild::FormPackage<EmitStartOnly>();
// The strings stand between the two forms packages, so an update has to carry over a package of
// another type in the middle of the list.
constexpr auto kList = HiiBuild::PackageList<kListGuid, kFormsA, kStrings, kFormsB>();
constexpr auto kListWithoutEnd = HiiBuild::PackageList<kOtherListGuid, kStartOnly>();
constexpr auto kStringsOnly = HiiBuild::PackageList<kOtherListGuid, kStrings>();

// The op-codes of a forms package in short: forms and labels by number, texts and actions by prompt.
std::string Describe(const std::vector<UINT8> &Package) {
  std::string Text;
  char Word[32];
  // The first four bytes are the package header. At least two more are needed for an op-code and
  // its length.
  for (std::size_t Offset = 4; Offset + 2 <= Package.size();) {
    const UINT8 *Op = Package.data() + Offset;
    // The top bit of the length byte says that the op-code opens a scope; the length is in the
    // lower seven, so 0x82 means 2.
    const std::size_t Length = Op[1] & 0x7F;
    const auto U16At = [Op](std::size_t At) { return unsigned(Op[At] | (Op[At + 1] << 8)); };
    switch (Op[0]) {
      case EFI_IFR_FORM_OP:
        std::snprintf(Word, sizeof(Word), "form%u", U16At(2));
        break;
      case EFI_IFR_GUID_OP:
        // The label number follows the two header bytes, the 16 of the GUID and one for the
        // extended op-code, hence offset 19.
        std::snprintf(Word, sizeof(Word), "label%X", U16At(19));
        break;
      case EFI_IFR_TEXT_OP:
        std::snprintf(Word, sizeof(Word), "text%u", U16At(2));
        break;
      case EFI_IFR_ACTION_OP:
        std::snprintf(Word, sizeof(Word), "action%u", U16At(2));
        break;
      case EFI_IFR_FORM_SET_OP:
        std::snprintf(Word, sizeof(Word), "set");
        break;
      case EFI_IFR_SUBTITLE_OP:
        std::snprintf(Word, sizeof(Word), "sub");
        break;
      case EFI_IFR_END_OP:
        std::snprintf(Word, sizeof(Word), "end");
        break;
      default:
        std::snprintf(Word, sizeof(Word), "%02X", Op[0]);
    }
    Text += (Text.empty() ? "" : " ") + std::string(Word);
    // A length of 0 would keep the loop in place for ever, so it jumps to the end of the package
    // instead.
    Offset += Length == 0 ? Package.size() : Length;
  }
  return Text;
}

class HiiFormUpdateTest : public HiiMachineTest {
 protected:
  void SetUp() override {
    HiiMachineTest::SetUp();
    // Every test publishes the list afresh, so each starts from the forms in kFormsBefore.
    Handle = Publish(kList.Bytes);
    ASSERT_NE(Handle, nullptr);
    Start = LabelBuffer(kStart);
    End = LabelBuffer(kEnd);
  }
  void TearDown() override {
    HiiOpCodeHandleFree(Start);
    HiiOpCodeHandleFree(End);
  }

  // Gives a new buffer with one label in it, which the caller has to free. The label is completed
  // at once, before anything else is appended to the buffer.
  static VOID *LabelBuffer(UINT16 Number) {
    VOID *Buffer = HiiOpCodeHandleAllocate();
    auto *Label = reinterpret_cast<IFR_EXTENSION_LABEL *>(HiiAppendLabelOpCode(Buffer));
    Label->ExtendOpCode = IFR_EXTEND_OP_LABEL;
    Label->Number = Number;
    return Buffer;
  }
  // The forms packages of the handle, described.
  std::vector<std::string> Forms() {
    std::vector<std::string> Described;
    for (const auto &Package : Packages(Export(Handle))) {
      // The fourth byte of a package is its type, behind three bytes of length.
      if (Package[3] == EFI_HII_PACKAGE_FORMS) {
        Described.push_back(Describe(Package));
      }
    }
    return Described;
  }
  // Splices one action for each prompt into the given form. A null form set leaves the choice of
  // form set open, and without the end label the call inserts and removes nothing.
  EFI_STATUS Update(const EFI_GUID *FormSet, EFI_FORM_ID Form, std::initializer_list<EFI_STRING_ID> Actions,
                    bool WithEnd = true) {
    // The content begins with the start label itself; its number tells the library where to
    // insert.
    VOID *Content = LabelBuffer(kStart);
    for (EFI_STRING_ID Prompt : Actions) {
      // The actions share one question number. Describe shows the prompt, so that is what tells
      // them apart.
      HiiAppendActionOpCode(Content, 0x100, Prompt, 0);
    }
    const EFI_STATUS Status = HiiUpdateFormAtLabels(Handle, FormSet, Form, Content, WithEnd ? End : nullptr);
    HiiOpCodeHandleFree(Content);
    return Status;
  }

  EFI_HII_HANDLE Handle = nullptr;
  VOID *Start = nullptr;
  VOID *End = nullptr;
};

// What Describe gives for kFormsA and kFormsB before any update.
const std::string kFormsBefore[] = {"set form1 sub label1000 text9 label1001 end form2 label1000 label1001 end end",
                                    "set form1 label1000 label1001 end end"};

// The first update removes text9 and the second the two actions of the first, so nothing piles up
// when a region is filled again.
TEST_F(HiiFormUpdateTest, ARegionIsReplacedEachTime) {
  ASSERT_EQ(Update(&kSetA, 1, {20, 21}), EFI_SUCCESS);
  ASSERT_EQ(Update(&kSetA, 1, {22}), EFI_SUCCESS);
  EXPECT_EQ(Forms(),
            (std::vector<std::string>{
                "set form1 sub label1000 action22 label1001 end form2 label1000 label1001 end end", kFormsBefore[1]}));
}

// New op-codes go directly behind the start label, so the later action 31 stands before 30, and
// nothing already in the form is removed.
TEST_F(HiiFormUpdateTest, WithoutAnEndLabelTheInsertionsAccumulate) {
  ASSERT_EQ(Update(&kSetA, 2, {30}, false), EFI_SUCCESS);
  ASSERT_EQ(Update(&kSetA, 2, {31}, false), EFI_SUCCESS);
  EXPECT_EQ(Forms()[0],
            "set form1 sub label1000 text9 label1001 end form2 label1000 action31 action30 label1001 end end");
}

TEST_F(HiiFormUpdateTest, OnlyTheNamedFormOfTheNamedFormSetChanges) {
  ASSERT_EQ(Update(&kSetB, 1, {40}), EFI_SUCCESS);
  EXPECT_EQ(Forms(), (std::vector<std::string>{kFormsBefore[0], "set form1 label1000 action40 label1001 end end"}));
  // Form 2 exists in kSetA only. Finding it there must not count when kSetB was asked for.
  EXPECT_EQ(Update(&kSetB, 2, {41}), EFI_NOT_FOUND);
}

TEST_F(HiiFormUpdateTest, WithoutAFormSetEveryFormSetWithTheFormChanges) {
  // Both packages take an insertion; the new list must be sized for both.
  ASSERT_EQ(Update(nullptr, 1, {50, 51, 52, 53}), EFI_SUCCESS);
  // Form 1 changes in both packages, while form 2 of the first keeps its empty region.
  EXPECT_EQ(Forms(), (std::vector<std::string>{
                         "set form1 sub label1000 action50 action51 action52 action53 label1001 end form2 label1000 "
                         "label1001 end end",
                         "set form1 label1000 action50 action51 action52 action53 label1001 end end"}));
}

TEST_F(HiiFormUpdateTest, OtherPackagesStayByteForByte) {
  const auto Before = Packages(Export(Handle));
  ASSERT_EQ(Update(&kSetA, 1, {60}), EFI_SUCCESS);
  const auto After = Packages(Export(Handle));
  ASSERT_EQ(After.size(), Before.size());
  for (std::size_t Index = 0; Index < After.size(); ++Index) {
    // Forms packages are expected to change; the others must come through with the same bytes and
    // at the same index.
    if (Before[Index][3] != EFI_HII_PACKAGE_FORMS) {
      EXPECT_EQ(After[Index], Before[Index]) << "package " << Index;
    }
  }
}

// The start label is there, so the failure comes only after a place to insert has been found. The
// exported list must still be identical.
TEST_F(HiiFormUpdateTest, AMissingEndLabelLeavesTheListAlone) {
  EFI_HII_HANDLE Other = Publish(kListWithoutEnd.Bytes);
  const auto Before = Export(Other);
  VOID *Content = LabelBuffer(kStart);
  HiiAppendActionOpCode(Content, 1, 70, 0);
  EXPECT_EQ(HiiUpdateFormAtLabels(Other, &kSetB, 1, Content, End), EFI_NOT_FOUND);
  EXPECT_EQ(Export(Other), Before);
  HiiOpCodeHandleFree(Content);
}

TEST_F(HiiFormUpdateTest, FormSetsAreListedInPackageOrder) {
  EFI_IFR_FORM_SET *FormSets = nullptr;
  UINTN Size = 0;
  ASSERT_EQ(HiiListFormSetOpCodes(Handle, &FormSets, &Size), EFI_SUCCESS);
  // The size is in bytes: two fixed-size op-codes, one behind the other.
  ASSERT_EQ(Size, 2 * sizeof(EFI_IFR_FORM_SET));
  EXPECT_EQ(std::memcmp(&FormSets[0].Guid, &kSetA, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(&FormSets[1].Guid, &kSetB, sizeof(EFI_GUID)), 0);
  PoolFree(FormSets);

  EFI_HII_HANDLE Strings = Publish(kStringsOnly.Bytes);
  EXPECT_EQ(HiiListFormSetOpCodes(Strings, &FormSets, &Size), EFI_NOT_FOUND);
  // Both outputs still held the values of the first call, so null and 0 show that a failed call
  // clears them.
  EXPECT_EQ(FormSets, nullptr);
  EXPECT_EQ(Size, 0u);
}

}  // namespace

namespace {

// A forms package of another driver with an op-code of length 0 and one that runs past the package end.
std::vector<UINT8> DamagedList() {
  // The list header has 20 bytes, a GUID and a 32-bit length; a single non-zero byte is enough to
  // tell this GUID from an empty one.
  std::vector<UINT8> List(20, 0);
  List[0] = 0x77;
  // Twelve bytes in all: the header, a form set op-code of length 0, a form of length 2 with its
  // scope bit set, and a GUID op-code at offset 8 that claims 64 bytes where 4 are left.
  const std::vector<UINT8> Package = {12, 0, 0, EFI_HII_PACKAGE_FORMS, 0x0E, 0x00, 0x01, 0x82, 0x5F, 0x40, 0, 0};
  List.insert(List.end(), Package.begin(), Package.end());
  List.insert(List.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  // Filled in last, when the size is final: 20 + 12 + 4 = 36, which fits into the lowest byte of
  // the length.
  List[16] = UINT8(List.size());
  return List;
}

TEST_F(HiiFormUpdateTest, DamagedFormsAreWalkedNoFurtherThanTheyReach) {
  const std::vector<UINT8> List = DamagedList();
  EFI_HII_HANDLE Damaged = nullptr;
  if (gHiiDatabase->NewPackageList(gHiiDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                   nullptr, &Damaged) != EFI_SUCCESS) {
    // A database may check packages itself and turn the list down. The library's walk then has
    // nothing to work on, so the test is skipped, not failed.
    GTEST_SKIP() << "the database refuses the damaged list";
  }
  EFI_IFR_FORM_SET *FormSets = nullptr;
  UINTN Size = 0;
  // The package does start with a form set op-code, but one of length 0 must not be listed, and
  // the walk has to come to an end.
  EXPECT_EQ(HiiListFormSetOpCodes(Damaged, &FormSets, &Size), EFI_NOT_FOUND);
  VOID *Content = LabelBuffer(kStart);
  // No form set is named, so the form's number alone could match; the damaged package must still
  // yield no place to insert.
  EXPECT_EQ(HiiUpdateFormAtLabels(Damaged, nullptr, 1, Content, End), EFI_NOT_FOUND);
  HiiOpCodeHandleFree(Content);
}

}  // namespace
