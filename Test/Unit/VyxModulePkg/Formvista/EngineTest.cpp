// The form display engine on its own: its start, its dialogs, its pop-up protocol and RunForm with records made
// by hand, as the form browser makes them.
#include <Guid/IfrExtension.h>
#include <Library/HiiPackageBuilder.h>

#include <cstring>
#include <list>

#include "EngineRig.h"

namespace FormvistaTest {
namespace {

constexpr EFI_INPUT_KEY kEnter = {0, u'\r'};
constexpr EFI_INPUT_KEY kEsc = {SCAN_ESC, 0};
constexpr EFI_INPUT_KEY kLeft = {SCAN_LEFT, 0};
constexpr EFI_INPUT_KEY kDown = {SCAN_DOWN, 0};

// The op-code builders below write an identifier as one byte followed by a zero, so these values
// must stay under 256.
enum : EFI_STRING_ID {
  STR_LANGUAGE = 1,
  STR_HELLO,
  STR_TITLE,
  STR_BANNER,
  STR_FAR,
  STR_ITEM,
  STR_HELP,
  STR_LONG,
  STR_LONG_PROMPT
};
// STR_LONG has to overflow one page of the help column, and STR_LONG_PROMPT has to overflow one
// prompt row and contain a line end. Shortening either takes away what the paging and wrapping
// tests check.
constexpr HiiBuild::StringEntry kEnglish[] = {{STR_LANGUAGE, u"English"},
                                              {STR_HELLO, u"Hello"},
                                              {STR_TITLE, u"Main"},
                                              {STR_BANNER, u"Banner text"},
                                              {STR_FAR, u"Far banner"},
                                              {STR_ITEM, u"Item"},
                                              {STR_HELP, u"Help"},
                                              {STR_LONG,
                                               u"one two three four five six seven eight nine ten "
                                               u"eleven twelve thirteen fourteen fifteen sixteen "
                                               u"seventeen eighteen nineteen twenty twenty-one "
                                               u"twenty-two twenty-three twenty-four twenty-five "
                                               u"twenty-six twenty-seven twenty-eight twenty-nine thirty "
                                               u"thirty-one thirty-two thirty-three thirty-four "
                                               u"thirty-five thirty-six thirty-seven thirty-eight "
                                               u"thirty-nine forty forty-one forty-two forty-three end"},
                                              {STR_LONG_PROMPT, u"A prompt long enough to need\ntwo lines"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
// The generated bytes start with their total size, which Publish reads to know how much to copy.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// The records are checked by position, so a change in the order of registration fails here even if
// both keys are still registered.
TEST(FormvistaStart, InstallsItsProtocolsAndRegistersSaveBeforeDefaults) {
  EngineRig Rig({});
  ASSERT_EQ(Rig.StartStatus(), EFI_SUCCESS);
  ASSERT_NE(Rig.Display(), nullptr);
  ASSERT_NE(Rig.Popup(), nullptr);
  EXPECT_EQ(Rig.Popup()->Revision, EFI_HII_POPUP_PROTOCOL_REVISION);
  ASSERT_EQ(Rig.HotKeys().size(), 2u);
  EXPECT_EQ(Rig.HotKeys()[0].ScanCode, SCAN_F10);
  EXPECT_EQ(Rig.HotKeys()[0].Action, BROWSER_ACTION_SUBMIT);
  EXPECT_EQ(Rig.HotKeys()[0].Help, u"F10=Save");
  EXPECT_EQ(Rig.HotKeys()[1].ScanCode, SCAN_F9);
  EXPECT_EQ(Rig.HotKeys()[1].Action, BROWSER_ACTION_DEFAULT);
  EXPECT_EQ(Rig.HotKeys()[1].Help, u"F9=Reset to Defaults");
}

TEST(FormvistaStart, HotKeyHelpFollowsThePlatformLanguage) {
  // The first option keeps the browser extension, without which no hot key would be recorded. The
  // second sets the platform language before the image starts.
  EngineRig Rig({true, "fr-FR"});
  ASSERT_EQ(Rig.HotKeys().size(), 2u);
  EXPECT_EQ(Rig.HotKeys()[0].Help, u"F10=\u00C9conomiser");
  EXPECT_EQ(Rig.HotKeys()[1].Help, u"F9=Reset \u00E0 D\u00E9fauts");
}

TEST(FormvistaStart, StartsWithoutABrowserExtension) {
  // With the extension left out the engine must still start and install its display protocol; it
  // only has nowhere to register hot keys.
  EngineRig Rig({false});
  EXPECT_EQ(Rig.StartStatus(), EFI_SUCCESS);
  EXPECT_NE(Rig.Display(), nullptr);
  EXPECT_TRUE(Rig.HotKeys().empty());
}

TEST(FormvistaStart, UnloadTakesBothProtocolsAway) {
  EngineRig Rig({});
  ASSERT_EQ(Rig.Bs()->UnloadImage(Rig.Image()), EFI_SUCCESS);
  VOID *Interface = nullptr;
  EXPECT_EQ(Rig.Bs()->LocateProtocol(&gFormDisplayProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Rig.Bs()->LocateProtocol(&gEfiHiiPopupProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
}

// The first key waiting is dropped: a key typed before the question is not its answer.
TEST(FormvistaDialogs, AskSaveChangesAnswersByKey) {
  EngineRig Rig({});
  struct Case {
    EFI_INPUT_KEY Key;
    UINTN Action;
  } const Cases[] = {{{0, u'y'}, BROWSER_ACTION_SUBMIT},
                     {{0, u'Y'}, BROWSER_ACTION_SUBMIT},
                     {{0, u'n'}, BROWSER_ACTION_DISCARD},
                     {{0, u'N'}, BROWSER_ACTION_DISCARD},
                     {kEsc, BROWSER_ACTION_NONE}};
  for (const Case &Each : Cases) {
    // The leading 'y' is the key to be dropped. If it counted as the answer, the 'n' and Esc cases
    // would report a submit.
    Rig.Type({{0, u'y'}, Each.Key});
    EXPECT_EQ(Rig.Display()->AskSaveChanges(), Each.Action) << char(Each.Key.UnicodeChar);
  }
  // After the dropped 'y', the 'x' answers nothing and the dialog keeps waiting, so 'n' decides.
  Rig.Type({{0, u'y'}, {0, u'x'}, {0, u'n'}});
  EXPECT_EQ(Rig.Display()->AskSaveChanges(), BROWSER_ACTION_DISCARD);
  // The dialog's cells are still in the grid after it returns, which lets the test read its text
  // now.
  EXPECT_EQ(Rig.Row(10).find(u"Changes have not saved. Save Changes and exit?") != std::u16string::npos, true);
}

// Each part is centred on 80 columns. The box is 12 wide and starts at (80 - 12) / 2 = 34, "INFO"
// starts at (80 - 4) / 2 = 38, and "Hello" at (80 - 5) / 2 = 37 after rounding down.
TEST(FormvistaPopup, DrawsCentredAndAnswersItsButtons) {
  EngineRig Rig({});
  EFI_HII_HANDLE Strings = Rig.Publish(kStrings.Bytes);
  EFI_HII_POPUP_SELECTION Selection = EfiHiiPopupSelectionCancel;
  Rig.Type({kEnter});
  ASSERT_EQ(
      Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleInfo, EfiHiiPopupTypeOk, Strings, STR_HELLO, &Selection),
      EFI_SUCCESS);
  EXPECT_EQ(Selection, EfiHiiPopupSelectionOk);
  EXPECT_EQ(Rig.Row(8).substr(34), u"\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510");
  EXPECT_EQ(Rig.Row(9).substr(38, 4), u"INFO");
  EXPECT_EQ(Rig.Row(11).substr(37, 5), u"Hello");
  EXPECT_EQ(Rig.Row(13).substr(37, 6), u"[ Ok ]");
  EXPECT_EQ(Rig.Row(14).substr(34, 1), u"\u2514");
  EXPECT_EQ(Rig.Attribute(37, 13), 0x07);  // the selected button

  // Neither 'o' nor Esc belongs to a Yes/No pop-up, so both are passed over and 'y' answers.
  Rig.Type({{0, u'o'}, kEsc, {0, u'y'}});
  ASSERT_EQ(Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleWarning, EfiHiiPopupTypeYesNo, Strings, STR_HELLO,
                                     &Selection),
            EFI_SUCCESS);
  EXPECT_EQ(Selection, EfiHiiPopupSelectionYes);
  // Left moves the selection to Cancel, and Enter answers with whichever button is selected.
  Rig.Type({kLeft, kEnter});
  ASSERT_EQ(Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleError, EfiHiiPopupTypeOkCancel, Strings, STR_HELLO,
                                     &Selection),
            EFI_SUCCESS);
  EXPECT_EQ(Selection, EfiHiiPopupSelectionCancel);
  // No key is queued for this call. With nowhere to store an answer the pop-up must return without
  // waiting, or KeyWaited would abort the test program.
  EXPECT_EQ(Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleInfo, EfiHiiPopupTypeOk, Strings, STR_HELLO, nullptr),
            EFI_SUCCESS);

  // The three refusals are an unknown type, a null string handle and a string identifier that was
  // never published. Each must come before any drawing, so the write flag is checked once after
  // all of them.
  Rig.ForgetWrites();
  EXPECT_EQ(Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleInfo, EFI_HII_POPUP_TYPE(4), Strings, STR_HELLO,
                                     &Selection),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleInfo, EfiHiiPopupTypeOk, nullptr, STR_HELLO, &Selection),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(Rig.Popup()->CreatePopup(Rig.Popup(), EfiHiiPopupStyleInfo, EfiHiiPopupTypeOk, Strings, 99, &Selection),
            EFI_INVALID_PARAMETER);
  EXPECT_FALSE(Rig.AnyCellWritten());
}

// Form records as the browser makes them, over op-codes kept here.
class Form {
 public:
  // Zeroing leaves every optional pointer null, including the screen area. The list heads are then
  // linked to themselves, because an empty list is a head that points at itself and not one with
  // null links. A Form must not be copied, as the copy's heads would still point into the
  // original.
  explicit Form(EFI_HII_HANDLE Strings) {
    std::memset(&Data, 0, sizeof(Data));
    Data.Signature = FORM_DISPLAY_FORM_DATA_SIGNATURE;
    InitList(&Data.StatementList);
    InitList(&Data.FormSetStatementList);
    InitList(&Data.HotKeyList);
    Data.HiiHandle = Strings;
    Data.FormId = 1;
    Data.TitleId = STR_TITLE;
  }
  // Stores the op-code, makes a zeroed record that points at its bytes, and links the record at
  // the end of the given list. The stores are std::list because the engine holds raw pointers into
  // them: adding further elements never moves the earlier ones. The returned reference therefore
  // stays valid for the life of the Form, and tests compare its address with the chosen statement.
  FORM_DISPLAY_STATEMENT &Add(EFI_LIST_ENTRY *List, std::vector<UINT8> OpCode) {
    mOpCodes.push_back(std::move(OpCode));
    FORM_DISPLAY_STATEMENT &Record = mRecords.emplace_back();
    std::memset(&Record, 0, sizeof(Record));
    Record.Signature = FORM_DISPLAY_STATEMENT_SIGNATURE;
    Record.OpCode = reinterpret_cast<EFI_IFR_OP_HEADER *>(mOpCodes.back().data());
    InitList(&Record.NestedStatements);
    InitList(&Record.Options);
    Append(List, &Record.Link);
    return Record;
  }
  FORM_DISPLAY_STATEMENT &Statement(std::vector<UINT8> OpCode) { return Add(&Data.StatementList, std::move(OpCode)); }
  // An option of a one-of or ordered list, of one byte.
  void Option(FORM_DISPLAY_STATEMENT &Question, UINT8 Value) {
    // The 7 bytes are a 2-byte header, the 2-byte text identifier, the flags, the value's type and
    // a one-byte value.
    mOpCodes.push_back({EFI_IFR_ONE_OF_OPTION_OP, 7, STR_ITEM, 0, 0, EFI_IFR_TYPE_NUM_SIZE_8, Value});
    QUESTION_OPTION_RECORD &Record = mOptions.emplace_back();
    Record.Signature = QUESTION_OPTION_RECORD_SIGNATURE;
    Record.ChoiceOpCode = reinterpret_cast<EFI_IFR_ONE_OF_OPTION *>(mOpCodes.back().data());
    Append(&Question.Options, &Record.Link);
  }
  // The length byte holds the length in its low seven bits and the scope flag in the top bit, so
  // 17 | 0x80 is a 17-byte op-code that opens a scope. The question identifier is stored low byte
  // first: 0x12 becomes 0x12, 0.
  static std::vector<UINT8> OneOf(EFI_QUESTION_ID Id) {
    return {EFI_IFR_ONE_OF_OP,      17 | 0x80, STR_ITEM, 0, STR_HELP, 0, UINT8(Id), UINT8(Id >> 8), 0, 0, 0, 0, 0,
            EFI_IFR_NUMERIC_SIZE_1, 0,         0,        0};
  }
  // Thirteen bytes of header and question fields are followed by the number of containers and the
  // flags, which gives the length of 15. The containers may outnumber the options.
  static std::vector<UINT8> OrderedList(EFI_QUESTION_ID Id, UINT8 Containers) {
    return {EFI_IFR_ORDERED_LIST_OP,
            15 | 0x80,
            STR_ITEM,
            0,
            STR_HELP,
            0,
            UINT8(Id),
            UINT8(Id >> 8),
            0,
            0,
            0,
            0,
            0,
            Containers,
            0};
  }
  // Adds to the form set's own list and not to the form's. The form set op-code, the page class
  // and the banners go here.
  FORM_DISPLAY_STATEMENT &FormSetLevel(std::vector<UINT8> OpCode) {
    return Add(&Data.FormSetStatementList, std::move(OpCode));
  }

  static std::vector<UINT8> CheckBox(EFI_QUESTION_ID Id) {
    return {EFI_IFR_CHECKBOX_OP, 14, STR_ITEM, 0, STR_HELP, 0, UINT8(Id), UINT8(Id >> 8), 0, 0, 0, 0, 0, 0};
  }
  // The size flag says one byte, so minimum, maximum and step take one byte each and the length is
  // 13 + 1 + 3 = 17. A wider size would need a longer op-code.
  static std::vector<UINT8> Numeric(EFI_QUESTION_ID Id, UINT8 Minimum, UINT8 Maximum, UINT8 Step) {
    return {EFI_IFR_NUMERIC_OP,
            17,
            STR_ITEM,
            0,
            STR_HELP,
            0,
            UINT8(Id),
            UINT8(Id >> 8),
            0,
            0,
            0,
            0,
            0,
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC,
            Minimum,
            Maximum,
            Step};
  }
  // Builds a GUID op-code: 2 bytes of header, 16 of GUID and 1 for the kind make 19, and the data
  // follows. A banner with 5 data bytes is 24 long. The length field has seven bits, so the data
  // may not exceed 108 bytes.
  static std::vector<UINT8> Extension(UINT8 Kind, std::vector<UINT8> Data) {
    std::vector<UINT8> Op = {EFI_IFR_GUID_OP, UINT8(19 + Data.size())};
    const UINT8 *Guid = reinterpret_cast<const UINT8 *>(&gIfrExtensionGuid);
    Op.insert(Op.end(), Guid, Guid + 16);
    Op.push_back(Kind);
    Op.insert(Op.end(), Data.begin(), Data.end());
    return Op;
  }

  FORM_DISPLAY_FORM_DATA Data;

 private:
  static void InitList(EFI_LIST_ENTRY *Head) { Head->ForwardLink = Head->BackLink = Head; }
  // Links the entry in before the head, which is the end of a circular list. The old last entry is
  // reached through Head->BackLink, so that link has to be overwritten last.
  static void Append(EFI_LIST_ENTRY *Head, EFI_LIST_ENTRY *Entry) {
    Entry->ForwardLink = Head;
    Entry->BackLink = Head->BackLink;
    Head->BackLink->ForwardLink = Entry;
    Head->BackLink = Entry;
  }
  std::list<std::vector<UINT8>> mOpCodes;
  std::list<FORM_DISPLAY_STATEMENT> mRecords;
  std::list<QUESTION_OPTION_RECORD> mOptions;
};

// The length of 23 is a 2-byte header, a 16-byte GUID, two 2-byte text identifiers and one byte of
// flags.
std::vector<UINT8> FormSetOpCode(const EFI_GUID &Guid) {
  std::vector<UINT8> Op = {EFI_IFR_FORM_SET_OP, 23 | 0x80};
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Guid);
  Op.insert(Op.end(), Bytes, Bytes + 16);
  Op.insert(Op.end(), {STR_TITLE, 0, 0, 0, 0});
  return Op;
}

// The members are initialised in the order they are declared: publishing the strings needs the
// rig, and the page needs the string handle. Keep that order. The form set op-code goes in first,
// so whatever a test adds at form set level comes after it.
class RunFormTest : public testing::Test {
 protected:
  RunFormTest() : Rig({}), Strings(Rig.Publish(kStrings.Bytes)), Page(Strings) {
    Page.FormSetLevel(FormSetOpCode({0x1234, 0, 0, {}}));
  }
  EFI_STATUS Run() {
    // Input is cleared before each run, so a result left by an earlier run cannot satisfy a check.
    // This also forgets any value buffer, so a test frees that buffer before it runs again.
    std::memset(&Input, 0, sizeof(Input));
    return Rig.Display()->RunForm(&Page.Data, &Input);
  }
  EngineRig Rig;
  EFI_HII_HANDLE Strings;
  Form Page;
  FORM_DISPLAY_USER_INPUT Input;
};

TEST_F(RunFormTest, RefusesScreenAreasTheConsoleCannotHold) {
  // The fields are left, right, top and bottom. The first two areas reach past 80 columns and 25
  // rows. The others fit the console but are too small for a form: 12 - 10 = 2 columns wide, and
  // 24 - 10 = 14 rows high.
  SCREEN_AREA Areas[] = {{0, 81, 0, 25}, {0, 80, 0, 26}, {10, 12, 0, 25}, {0, 80, 10, 24}};
  for (SCREEN_AREA &Area : Areas) {
    Page.Data.ScreenArea = &Area;
    Rig.ForgetWrites();
    EXPECT_EQ(Run(), EFI_INVALID_PARAMETER);
    EXPECT_FALSE(Rig.AnyCellWritten());
  }
}

TEST_F(RunFormTest, AnEmptyFormLeavesOnEscWithNothingChosen) {
  // With no entry to move to or choose, the first three keys must do nothing. If one of them ended
  // the form, the action or the chosen statement would differ.
  Rig.Type({kDown, kEnter, {0, u'x'}, kEsc});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.Action, BROWSER_ACTION_FORM_EXIT);
  EXPECT_EQ(Input.ChosenStatement, nullptr);
  EXPECT_EQ(Rig.Row(1).substr(37, 4), u"Main");
}

TEST_F(RunFormTest, ExtensionOpCodesAreNotDrawnAndAToggleIsANewValue) {
  Page.Statement(Form::Extension(IFR_EXTEND_OP_LABEL, {1, 0}));
  FORM_DISPLAY_STATEMENT &Box = Page.Statement(Form::CheckBox(0x10));
  Rig.Type({{0, u' '}});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.Action, 0u);
  EXPECT_EQ(Input.ChosenStatement, &Box);
  // The zeroed record holds an unchecked box, so one toggle gives TRUE.
  EXPECT_EQ(Input.NewValue.Value.b, TRUE);
  EXPECT_EQ(Rig.Row(4).substr(3, 4), u"Item");  // the first row of entries: the label took none
}

// A step that would pass the maximum stops at it first: 250 + 10 is 260, so the value becomes 255.
// The second run starts from the stored 255 and wraps to the minimum.
TEST_F(RunFormTest, APlusStepReturnsAtOnceAndUpdatesTheStoredValue) {
  FORM_DISPLAY_STATEMENT &Number = Page.Statement(Form::Numeric(0x11, 0, 255, 10));
  Number.StoredValue.Type = EFI_IFR_TYPE_NUM_SIZE_8;
  Number.StoredValue.Value.u8 = 250;
  Rig.Type({{0, u'+'}});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.NewValue.Value.u8, 255);
  EXPECT_EQ(Number.StoredValue.Value.u8, 255);
  Rig.Type({{0, u'+'}});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.NewValue.Value.u8, 0);  // past the maximum it wraps
}

// A maximum of 0 with a minimum of 0 is the size's range: a one-byte question takes 255 and refuses 256.
TEST_F(RunFormTest, AMaximumOfZeroIsTheWholeRangeOfTheSize) {
  FORM_DISPLAY_STATEMENT &Number = Page.Statement(Form::Numeric(0x11, 0, 0, 0));
  Number.StoredValue.Type = EFI_IFR_TYPE_NUM_SIZE_8;
  Rig.Type({kEnter});
  // The digits 2 and 5 make 25. A 6 would make 256 and a 9 would make 259, both over 255, so both
  // are refused and Enter confirms 25.
  Rig.Type(u"2569\r");
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.NewValue.Value.u8, 25);
  Rig.Type({kEnter});
  Rig.Type(u"255\r");
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.NewValue.Value.u8, 255);
}

TEST_F(RunFormTest, AModalFormIgnoresEsc) {
  Page.Data.Attribute = HII_FORM_MODAL;
  FORM_DISPLAY_STATEMENT &Box = Page.Statement(Form::CheckBox(0x10));
  // If Esc left the form, the run would end with the form exit action and never reach Enter, which
  // toggles the box.
  Rig.Type({kEsc, kEnter});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.Action, 0u);
  EXPECT_EQ(Input.ChosenStatement, &Box);
}

TEST_F(RunFormTest, TheFrontPageShowsItsBannerAndNoFooterBox) {
  Page.FormSetLevel(Form::Extension(IFR_EXTEND_OP_BANNER, {STR_FAR, 0, 1, 0, 2}));  // before the class: ignored
  Page.FormSetLevel(Form::Extension(IFR_EXTEND_OP_CLASS, {IFR_CLASS_FRONT_PAGE, 0}));
  Page.FormSetLevel(Form::Extension(IFR_EXTEND_OP_BANNER, {STR_BANNER, 0, 2, 0, 1}));
  Page.FormSetLevel(Form::Extension(IFR_EXTEND_OP_BANNER, {STR_BANNER, 0, 9, 0, 1}));  // no such line
  Page.FormSetLevel(Form::Extension(IFR_EXTEND_OP_BANNER, {STR_BANNER, 0, 1, 0, 7}));  // no such alignment
  Page.Statement(Form::CheckBox(0x10));
  Rig.Type({kEsc, kEnter});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.Action, 0u);  // Esc does not leave the front page
  EXPECT_EQ(Rig.Row(2), std::u16string(26, u' ') + u"Banner text");
  EXPECT_EQ(Rig.Row(1), u"");
  EXPECT_EQ(Rig.Attribute(0, 0), 0x71);
  EXPECT_EQ(Rig.Row(7).substr(3, 4), u"Item");
  EXPECT_EQ(Rig.Row(20), u"");  // no footer box
  EXPECT_EQ(Rig.Row(22).find(u"Esc"), std::u16string::npos);
}

// A value that names no option is repaired after a dialog: a one-of takes its first option, an ordered list
// its options in their order; the browser's list of options keeps its order.
TEST_F(RunFormTest, ValuesThatNameNoOptionAreRepaired) {
  // The stored 4 matches neither 3 nor 5, so the run returns the first option, 3, as the new
  // value.
  FORM_DISPLAY_STATEMENT &Choice = Page.Statement(Form::OneOf(0x12));
  Page.Option(Choice, 3);
  Page.Option(Choice, 5);
  Choice.StoredValue.Type = EFI_IFR_TYPE_NUM_SIZE_8;
  Choice.StoredValue.Value.u8 = 4;
  Rig.Type({{0, u'x'}, kEnter});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.ChosenStatement, &Choice);
  EXPECT_EQ(Input.NewValue.Value.u8, 3);
  EXPECT_NE(Rig.Row(10).find(u"Question value mismatch with Option value!"), std::u16string::npos);

  // The one-of now names a real option, which leaves the ordered list as the only question to
  // repair in the second run.
  Choice.StoredValue.Value.u8 = 5;
  FORM_DISPLAY_STATEMENT &Order = Page.Statement(Form::OrderedList(0x13, 3));
  Page.Option(Order, 7);
  Page.Option(Order, 8);
  // The 8 is an option but the 9 is not, and that one mismatch replaces the whole order: the
  // result is 7, 8 and a zero for the third container. The 8 does not keep its first place.
  UINT8 Elements[3] = {8, 9, 0};
  Order.StoredValue.Type = EFI_IFR_TYPE_BUFFER;
  Order.StoredValue.Buffer = Elements;
  Order.StoredValue.BufferLen = sizeof(Elements);
  Rig.Type({kEnter});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Input.ChosenStatement, &Order);
  ASSERT_NE(Input.NewValue.Buffer, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Input.NewValue.Buffer, Input.NewValue.Buffer + 3), (std::vector<UINT8>{7, 8, 0}));
  // The new value's buffer comes from pool and belongs to the caller.
  Rig.Bs()->FreePool(Input.NewValue.Buffer);
  // The list links point at the Link member inside each record, so its offset is subtracted to get
  // back to the record. The first option must still be 7.
  EXPECT_EQ(reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Order.Options.ForwardLink) -
                                                       OFFSET_OF(QUESTION_OPTION_RECORD, Link))
                ->ChoiceOpCode->Value.u8,
            7);
}

// Prompts break at their column's width and at line ends; the next entry starts below.
TEST_F(RunFormTest, LongPromptsTakeSeveralRows) {
  std::vector<UINT8> Box = Form::CheckBox(0x10);
  // Bytes 2 and 3 hold the prompt's identifier, low byte first, so replacing byte 2 is enough for
  // small identifiers.
  Box[2] = STR_LONG_PROMPT;
  Page.Statement(Box);
  Page.Statement(Form::CheckBox(0x11));
  Rig.Type({kEsc});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  // The prompt column is 27 wide. "A prompt long enough to" takes 23 and another " need" would
  // make 28, so the word moves to the next row. The line end then starts a third row, and the next
  // entry follows on row 7.
  EXPECT_EQ(Rig.Row(4).substr(3, 27), u"A prompt long enough to    ");
  EXPECT_EQ(Rig.Row(4).substr(30, 3), u"[ ]");
  EXPECT_EQ(Rig.Row(5).substr(3), u"need");
  EXPECT_EQ(Rig.Row(6).substr(3), u"two lines");
  EXPECT_EQ(Rig.Row(7).substr(3, 4), u"Item");
  EXPECT_EQ(Rig.Attribute(3, 5), 0x07);  // the highlight covers the whole prompt
}

TEST_F(RunFormTest, LongHelpIsPaged) {
  std::vector<UINT8> Box = Form::CheckBox(0x10);
  // Byte 4 is the low byte of the help identifier.
  Box[4] = STR_LONG;
  Page.Statement(Box);
  Rig.Type({{0, u'd'}, {0, u'D'}, kEsc});  // the second 'd' is on the last page: it stays there
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Rig.Row(4).substr(68), u"More (U/u)");
  EXPECT_EQ(Rig.Row(18).find(u"More"), std::u16string::npos);
  EXPECT_EQ(Rig.Attribute(68, 4), 0x7E);
  // A new run starts again at the first page of the help, so only the mark for further text is
  // shown.
  Rig.Type({kEsc});
  ASSERT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Rig.Row(4).substr(57), u"one two three four");
  EXPECT_EQ(Rig.Row(18).substr(68), u"More (D/d)");
}

}  // namespace
}  // namespace FormvistaTest
