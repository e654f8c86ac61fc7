// The form set: every question kind on the main form over a buffer storage, a long form over an EFI
// variable, a modal form and a form whose counter refreshes itself.
#include <Library/HiiPackageBuilder.h>

#include "FormsDriverData.h"

namespace {

// Ids begin at 1 because 0 means no string. The last one is 36, so each fits in one byte, which
// the hand-written opcodes below rely on when they give an id as its low byte followed by 0.
enum : EFI_STRING_ID {
  STR_LANGUAGE = 1,
  STR_TITLE,
  STR_HELP,
  STR_SUBTITLE,
  STR_CHECK,
  STR_CHECK_HELP,
  STR_NUMBER,
  STR_NUMBER_HELP,
  STR_SIGNED,
  STR_HEX,
  STR_CHOICE,
  STR_FIRST,
  STR_SECOND,
  STR_THIRD,
  STR_ORDER,
  STR_NAME,
  STR_PASSWORD,
  STR_DATE,
  STR_TIME,
  STR_GATED,
  STR_TEXT,
  STR_TEXT_TWO,
  STR_ACTION,
  STR_RESET,
  STR_LONG,
  STR_MODAL,
  STR_REFRESH,
  STR_ITEM,
  STR_MODAL_CHECK,
  STR_CLOSE,
  STR_COUNTER,
  STR_STANDARD,
  STR_HIDDEN,
  STR_NO_SEVEN,
  STR_UNUSUAL,
  STR_NO_NINE
};

// Has an entry for each id of the enumeration; a new id needs its text here too, or its prompt
// refers to a string that does not exist.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"},
    {STR_TITLE, u"Forms Test"},
    {STR_HELP, u"A form set with every kind of question."},
    {STR_SUBTITLE, u"Questions"},
    {STR_CHECK, u"Check box"},
    {STR_CHECK_HELP, u"Space or Enter turns it on and off; while it is on, the gated number is greyed out."},
    {STR_NUMBER, u"Number"},
    {STR_NUMBER_HELP, u"From 10 to 500 in steps of 10."},
    {STR_SIGNED, u"Signed"},
    {STR_HEX, u"Hexadecimal"},
    {STR_CHOICE, u"Choice"},
    {STR_FIRST, u"First"},
    {STR_SECOND, u"Second"},
    {STR_THIRD, u"Third"},
    {STR_ORDER, u"Order"},
    {STR_NAME, u"Name"},
    {STR_PASSWORD, u"Password"},
    {STR_DATE, u"Date"},
    {STR_TIME, u"Time"},
    {STR_GATED, u"Gated number"},
    {STR_TEXT, u"Text"},
    {STR_TEXT_TWO, u"Second text"},
    {STR_ACTION, u"Action"},
    {STR_RESET, u"Reset to defaults"},
    {STR_LONG, u"Long form"},
    {STR_MODAL, u"Modal form"},
    {STR_REFRESH, u"Refreshing form"},
    {STR_ITEM, u"Item"},
    {STR_MODAL_CHECK, u"Modal check box"},
    {STR_CLOSE, u"Close"},
    {STR_COUNTER, u"Counter"},
    {STR_STANDARD, u"Standard"},
    {STR_HIDDEN, u"Never shown"},
    {STR_NO_SEVEN, u"Seven is not allowed"},
    {STR_UNUSUAL, u"An unusual value"},
    {STR_NO_NINE, u"Nine cannot be saved"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// Narrows an offset to the 16 bits a question holds. The record's last field, ModalCheck, lies at
// 50, so nothing is cut off.
constexpr UINT16 Offset(UINTN Field) {
  return UINT16(Field);
}

// Writes the form set as a stream of opcodes, in which the order of calls is the nesting: a form,
// a condition or a question with a scope stays open until its own End. A missing or extra End
// shifts everything after it into the wrong scope.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormsDriverFormSetGuid, STR_TITLE, STR_HELP);
  W.DefaultStore(STR_STANDARD, EFI_HII_DEFAULT_CLASS_STANDARD);
  // Store 1 stands for the driver's record and is reached through its configuration access; the
  // size has to be that of the structure the driver converts.
  W.VarStore(kFormsDriverFormSetGuid, 1, sizeof(FormsDriverData), "FormsData");
  // Store 2 is an EFI variable with one byte for each item of the long form. PrintStorage reads it
  // back under the same name and GUID.
  W.VarStoreEfi(2, kFormsDriverVariableGuid, 7, kLongFormItems, "FormsLong");

  W.Form(FORM_MAIN, STR_TITLE);
  W.Subtitle(STR_SUBTITLE);
  W.CheckBox({STR_CHECK, STR_CHECK_HELP, QID_CHECK, 1, Offset(OFFSET_OF(FormsDriverData, Check))});
  W.Numeric({STR_NUMBER, STR_NUMBER_HELP, QID_NUMBER, 1, Offset(OFFSET_OF(FormsDriverData, Number))},
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 10, 500, 10, true);
  // Stands inside the number's scope, which is why the numeric was left open; the End after it
  // closes the question.
  W.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 100);
  W.End();
  // Checks: 7 is refused, 0x1a2c draws a warning that counts down, and a gated number of 9 cannot be saved.
  W.Numeric({STR_SIGNED, STR_HELP, QID_SIGNED, 1, Offset(OFFSET_OF(FormsDriverData, Signed))},
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_INT_DEC, UINT8(-10), 10, 1, true);
  // The opcode's payload is the message's string id, low byte first.
  const UINT8 NoSeven[] = {STR_NO_SEVEN, 0};
  // Nested in the signed number, so the check belongs to that question. The first End below closes
  // the check and its expression, the second the number.
  W.Op(EFI_IFR_INCONSISTENT_IF_OP, NoSeven, sizeof(NoSeven), true);
  W.EqIdVal(QID_SIGNED, 7);
  W.End();
  W.End();
  W.Numeric({STR_HEX, STR_HELP, QID_HEX, 1, Offset(OFFSET_OF(FormsDriverData, Hex))},
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_HEX, 0, 0xFFFF, 0, true);
  // The message id in two bytes, then a timeout of 3 seconds.
  const UINT8 Unusual[] = {STR_UNUSUAL, 0, 3};
  W.Op(EFI_IFR_WARNING_IF_OP, Unusual, sizeof(Unusual), true);
  W.EqIdVal(QID_HEX, 0x1a2c);
  W.End();
  W.End();
  // First is marked as the default and has the value 1, which is also what the record starts with.
  W.OneOf({STR_CHOICE, STR_HELP, QID_CHOICE, 1, Offset(OFFSET_OF(FormsDriverData, Choice))}, EFI_IFR_NUMERIC_SIZE_1, 0,
          0);
  W.OneOfOption(STR_FIRST, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(STR_SECOND, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.OneOfOption(STR_THIRD, 0, EFI_IFR_TYPE_NUM_SIZE_8, 3);
  W.End();
  // Three entries of one byte each, which fill Order exactly.
  W.OrderedList({STR_ORDER, STR_HELP, QID_ORDER, 1, Offset(OFFSET_OF(FormsDriverData, Order))}, 3);
  W.OneOfOption(STR_FIRST, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(STR_SECOND, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.OneOfOption(STR_THIRD, 0, EFI_IFR_TYPE_NUM_SIZE_8, 3);
  W.End();
  // At most 7 characters, so that the terminator still fits in the eight of Name; the same holds
  // for the password below.
  W.String({STR_NAME, STR_HELP, QID_NAME, 1, Offset(OFFSET_OF(FormsDriverData, Name))}, 2, 7);
  W.Password({STR_PASSWORD, STR_HELP, QID_PASSWORD, 1, Offset(OFFSET_OF(FormsDriverData, Password))}, 3, 7);
  // A date opcode's payload byte by byte: prompt, help, question id, store id, offset, question
  // flags and date flags, the two-byte values low byte first. QID_DATE is 0x109 and becomes 0x09,
  // 0x01. The offset's high byte is a fixed 0, so the field has to stay below offset 256; it is at
  // 43.
  const UINT8 Date[] = {STR_DATE,
                        0,
                        STR_HELP,
                        0,
                        UINT8(QID_DATE),
                        UINT8(QID_DATE >> 8),
                        1,
                        0,
                        UINT8(OFFSET_OF(FormsDriverData, Date)),
                        0,
                        0,
                        QF_DATE_STORAGE_NORMAL};
  W.Op(EFI_IFR_DATE_OP, Date, sizeof(Date));
  const UINT8 Time[] = {STR_TIME,
                        0,
                        STR_HELP,
                        0,
                        UINT8(QID_TIME),
                        UINT8(QID_TIME >> 8),
                        1,
                        0,
                        UINT8(OFFSET_OF(FormsDriverData, Time)),
                        0,
                        0,
                        QF_TIME_STORAGE_NORMAL};
  W.Op(EFI_IFR_TIME_OP, Time, sizeof(Time));
  // The condition comes first and the question it governs follows in the same scope. The three
  // Ends after it close the save check, the number and this condition, in that order.
  W.GrayOutIf();
  W.EqIdVal(QID_CHECK, 1);
  W.Numeric({STR_GATED, STR_HELP, QID_GATED, 1, Offset(OFFSET_OF(FormsDriverData, Gated))},
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 0, 0, true);
  const UINT8 NoNine[] = {STR_NO_NINE, 0};
  // Tested when the form is submitted, whereas the check on the signed number applies when a value
  // is entered.
  W.Op(EFI_IFR_NO_SUBMIT_IF_OP, NoNine, sizeof(NoNine), true);
  W.EqIdVal(QID_GATED, 9);
  W.End();
  W.End();
  W.End();
  // The condition is constantly true, so the text is in the package but does not appear.
  W.SuppressIf();
  W.True();
  W.Text(STR_HIDDEN);
  W.End();
  W.Text(STR_TEXT, STR_HELP, STR_TEXT_TWO);
  // Has no store behind it; the callback flag makes the browser call the driver, which raises the
  // stored gated number by one.
  W.Action({STR_ACTION, STR_HELP, QID_ACTION, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  // Prompt, help and the default class to reset to, where 0 is the standard class.
  const UINT8 Reset[] = {STR_RESET, 0, STR_HELP, 0, 0, 0};
  W.Op(EFI_IFR_RESET_BUTTON_OP, Reset, sizeof(Reset));
  W.Ref({STR_LONG, STR_HELP, QID_LONG}, FORM_LONG);
  W.Ref({STR_MODAL, STR_HELP, QID_MODAL}, FORM_MODAL);
  W.Ref({STR_REFRESH, STR_HELP, QID_REFRESH_FORM}, FORM_REFRESH);
  W.End();

  W.Form(FORM_LONG, STR_LONG);
  // Item is both the offset in the variable and the distance from QID_ITEM_FIRST, so the ids run
  // from 0x200 to 0x21D and the defaults from 1 to 30, within the limit of 99.
  for (UINT16 Item = 0; Item < kLongFormItems; ++Item) {
    W.Numeric({STR_ITEM, STR_HELP, EFI_QUESTION_ID(QID_ITEM_FIRST + Item), 2, Item},
              EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 99, 1, true);
    W.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, Item + 1);
    W.End();
  }
  W.End();

  W.Form(FORM_MODAL, STR_MODAL);
  // A modal form is not left in the ordinary way, so the Close action below, through its callback,
  // is the way out.
  W.Op(EFI_IFR_MODAL_TAG_OP, nullptr, 0);
  W.CheckBox({STR_MODAL_CHECK, STR_HELP, QID_MODAL_CHECK, 1, Offset(OFFSET_OF(FormsDriverData, ModalCheck))});
  W.Action({STR_CLOSE, STR_HELP, QID_MODAL_CLOSE, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();

  W.Form(FORM_REFRESH, STR_REFRESH);
  // Without a store, the value comes from the driver's callback, so the callback flag is needed;
  // read-only keeps the user from editing it.
  W.Numeric({STR_COUNTER, STR_HELP, QID_COUNTER, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK | EFI_IFR_FLAG_READ_ONLY},
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 0, 0, 0, true);
  // One second between refreshes. The opcode lies in the counter's scope and so applies to that
  // question.
  const UINT8 Interval[] = {1};
  W.Op(EFI_IFR_REFRESH_OP, Interval, sizeof(Interval));
  W.End();
  W.End();

  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// These two functions give other sources access to blobs that are private to this one. The bytes
// are constant data of the image, so callers must not free them.
const UINT8 *FormsDriverStrings() {
  return kStrings.Bytes;
}
const UINT8 *FormsDriverForms() {
  return kForms.Bytes;
}
