// Parsing and checking the IFR of a form set. Every length is checked against the op-code's kind and the
// package before a field is read, so a bad package is refused and never read out of bounds.
#include <Guid/IfrExtension.h>

#include "FormSet.h"

namespace Browser {
namespace {

// Scopes that may be open at once, the form set's own included; Visit refuses deeper nesting
// instead of writing past mScopes.
constexpr UINTN kMaxDepth = 32;
constexpr UINT8 kLastOpCode = EFI_IFR_MATCH2_OP;

// Bytes a value of this type takes in an option or default op-code. Zero marks a type with no size
// known here, which LeastLength turns into a refusal.
UINTN ValueSizeOf(UINT8 Type) {
  switch (Type) {
    case EFI_IFR_TYPE_NUM_SIZE_8:
    case EFI_IFR_TYPE_BOOLEAN:
      return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16:
    case EFI_IFR_TYPE_STRING:
    case EFI_IFR_TYPE_ACTION:
      return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32:
    case EFI_IFR_TYPE_DATE:
      return 4;
    case EFI_IFR_TYPE_TIME:
      return 3;
    case EFI_IFR_TYPE_NUM_SIZE_64:
      return 8;
    case EFI_IFR_TYPE_REF:
      return sizeof(EFI_HII_REF);
    default:
      return 0;
  }
}

// The op-codes that may make up an expression. EFI_IFR_VALUE_OP is not among them: it introduces
// an expression, which Visit handles separately.
bool IsExpression(UINT8 Op) {
  return (Op >= EFI_IFR_EQ_ID_VAL_OP && Op <= EFI_IFR_NOT_OP) || (Op >= EFI_IFR_TO_LOWER_OP && Op <= EFI_IFR_MAP_OP) ||
         (Op >= EFI_IFR_MATCH_OP && Op <= EFI_IFR_GET_OP) || (Op >= EFI_IFR_EQUAL_OP && Op <= EFI_IFR_SPAN_OP) ||
         Op == EFI_IFR_CATENATE_OP || Op == EFI_IFR_SECURITY_OP || Op == EFI_IFR_MATCH2_OP || Op == EFI_IFR_READ_OP ||
         Op == EFI_IFR_WRITE_OP || Op == EFI_IFR_SET_OP;
}

// These kinds share the question header: question id at byte 6, storage id at 8, place in the
// storage at 10 and flags at 12. LeastLength demands at least 13 bytes for each of them, which
// AddStatement relies on.
bool IsQuestion(UINT8 Op) {
  switch (Op) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return true;
    default:
      return false;
  }
}

// Reads low byte first, one byte at a time, because op-code fields need not be aligned: bytes 34
// 12 (hex) give 0x1234.
UINT16 Read16(const UINT8 *At) {
  return UINT16(At[0] | At[1] << 8);
}

// The least length of each op-code kind this browser reads fields of, given what the op-code says of itself.
UINTN LeastLength(const UINT8 *Op, UINTN Length) {
  // Some kinds have a length that depends on a field. That field is read only once Length is known
  // to cover it; a shorter op-code gets a minimum it cannot meet.
  switch (Op[0]) {
    case EFI_IFR_FORM_OP:
    case EFI_IFR_DEFAULTSTORE_OP:
    case EFI_IFR_EQ_ID_VAL_OP:
    case EFI_IFR_EQ_ID_ID_OP:
      return 6;
    case EFI_IFR_SUBTITLE_OP:
      return 7;
    case EFI_IFR_TEXT_OP:
    case EFI_IFR_RESET_BUTTON_OP:
      return 8;
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      // Minimum, maximum and step follow the 14 fixed bytes, each as wide as the size bits say: 17
      // bytes in all for 8-bit values, 20 for 16-bit and 38 for 64-bit.
      return Length < 14 ? 14 : 14 + 3 * (UINTN(1) << (Op[13] & EFI_IFR_NUMERIC_SIZE));
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      return 14;
    case EFI_IFR_PASSWORD_OP:
      return 17;
    case EFI_IFR_ONE_OF_OPTION_OP: {
      const UINTN Size = Length < 6 ? 1 : ValueSizeOf(Op[5]);
      // An op-code's length has only seven bits, so none can reach the all-ones minimum and a type
      // without a size is refused. A 16-bit option needs 6 + 2 = 8 bytes.
      return Size == 0 ? ~UINTN(0) : 6 + Size;
    }
    case EFI_IFR_DEFAULT_OP: {
      const UINTN Size = Length < 5 ? 1 : ValueSizeOf(Op[4]);
      return Size == 0 ? ~UINTN(0) : 5 + Size;
    }
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
      return 13;
    case EFI_IFR_FORM_SET_OP:
      // The low two bits of byte 22 count the class GUIDs after the fixed part, so one GUID makes
      // 39 bytes.
      return Length < 23 ? 23 : 23 + 16 * UINTN(Op[22] & 3);
    case EFI_IFR_NO_SUBMIT_IF_OP:
    case EFI_IFR_INCONSISTENT_IF_OP:
    case EFI_IFR_UINT16_OP:
    case EFI_IFR_QUESTION_REF1_OP:
      return 4;
    case EFI_IFR_WARNING_IF_OP:
      return 5;
    case EFI_IFR_EQ_ID_VAL_LIST_OP:
      // The count at byte 4 is followed by that many 16-bit values: three of them need 12 bytes.
      return Length < 6 ? 6 : 6 + 2 * UINTN(Read16(Op + 4));
    case EFI_IFR_STRING_OP:
      return 16;
    case EFI_IFR_ORDERED_LIST_OP:
      return 15;
    case EFI_IFR_REFRESH_OP:
    case EFI_IFR_UINT8_OP:
      return 3;
    case EFI_IFR_VARSTORE_OP:
      // The extra byte ensures that the name AddStorage looks for has some room.
      return sizeof(EFI_IFR_VARSTORE) + 1;
    case EFI_IFR_VARSTORE_EFI_OP:
      return sizeof(EFI_IFR_VARSTORE_EFI) + 1;
    case EFI_IFR_VARSTORE_NAME_VALUE_OP:
      return sizeof(EFI_IFR_VARSTORE_NAME_VALUE);
    case EFI_IFR_GUID_OP:
      return sizeof(EFI_IFR_GUID);
    case EFI_IFR_UINT32_OP:
      return 6;
    case EFI_IFR_UINT64_OP:
      return 10;
    default:
      return 2;
  }
}

// One entry in the stack of open scopes, pushed by a scoped op-code and popped by its END.
struct Scope {
  UINT8 OpCode;
  UINT32 Statement;  // index of the question whose scope this is, or kNone
  // Closing this scope also removes the last entry of mConditions.
  bool Condition;
};

// Walks the op-codes once, in order, and fills the form set as it goes. Run checks an op-code's
// length and hands it to Visit, which keeps the stacks and passes statements and storages on to
// the Add methods.
class Parser {
 public:
  explicit Parser(FormSet &Set) : mSet(Set) {}
  EFI_STATUS Run();

 private:
  EFI_STATUS Visit(UINT32 Offset, const UINT8 *Op, UINTN Length);
  EFI_STATUS AddStatement(UINT32 Offset, const UINT8 *Op, UINTN Length);
  EFI_STATUS AddStorage(const UINT8 *Op, UINTN Length);
  EFI_STATUS PlaceQuestion(Statement &Item, const UINT8 *Op);
  EFI_STATUS CloseQuestion(UINT32 Index);
  UINT32 InnermostQuestion() const;

  FormSet &mSet;
  Scope mScopes[kMaxDepth];
  UINTN mDepth = 0;
  // Conditions open at this point, outermost first; statements and options take a copy.
  Conditions mConditions{};
  // Set after an op-code that an expression may follow; cleared by the first op-code that does not
  // belong to it.
  bool mInExpression = false;
  // Open scopes of expression op-codes. They are counted here and get no entry in mScopes.
  UINTN mExpressionDepth = 0;
  // Index of the open form, -1 between forms.
  INTN mForm = -1;
};

// Looks from the innermost scope outwards, so an option under a suppress-if inside a one-of still
// finds the one-of.
UINT32 Parser::InnermostQuestion() const {
  for (UINTN Index = mDepth; Index > 0; --Index) {
    if (mScopes[Index - 1].Statement != kNone) {
      return mScopes[Index - 1].Statement;
    }
  }
  return kNone;
}

EFI_STATUS Parser::AddStorage(const UINT8 *Op, UINTN Length) {
  Storage Item{};
  const CHAR8 *Name = nullptr;
  UINTN NameRoom = 0;
  // The two op-codes order their fields differently: here the GUID comes before the id, while in
  // the EFI variable kind the id comes first and attributes stand before the size.
  if (Op[0] == EFI_IFR_VARSTORE_OP) {
    Item.Kind = StorageKind::Buffer;
    Copy(&Item.Guid, Op + 2, sizeof(EFI_GUID));
    Item.Id = Read16(Op + 18);
    Item.Size = Read16(Op + 20);
    Name = reinterpret_cast<const CHAR8 *>(Op + sizeof(EFI_IFR_VARSTORE));
    NameRoom = Length - sizeof(EFI_IFR_VARSTORE);
  } else if (Op[0] == EFI_IFR_VARSTORE_EFI_OP) {
    Item.Kind = StorageKind::Efi;
    Item.Id = Read16(Op + 2);
    Copy(&Item.Guid, Op + 4, sizeof(EFI_GUID));
    Copy(&Item.Attributes, Op + 20, sizeof(UINT32));
    Item.Size = Read16(Op + 24);
    Name = reinterpret_cast<const CHAR8 *>(Op + sizeof(EFI_IFR_VARSTORE_EFI));
    NameRoom = Length - sizeof(EFI_IFR_VARSTORE_EFI);
  } else {
    Item.Kind = StorageKind::NameValue;
    Item.Id = Read16(Op + 2);
    Copy(&Item.Guid, Op + 4, sizeof(EFI_GUID));
  }
  // Id 0 is how a question says it has no storage, so no storage may use it. Duplicates are
  // refused because PlaceQuestion takes the first match.
  if (Item.Id == 0) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < mSet.Storages.Count(); ++Index) {
    if (mSet.Storages[Index].Id == Item.Id) {
      return EFI_INVALID_PARAMETER;
    }
  }
  if (Name != nullptr) {
    UINTN Index = 0;
    for (; Index < NameRoom && Name[Index] != '\0'; ++Index) {
      // Leaves the last of the 64 places untouched; Item starts zeroed, so a name of up to 63
      // characters is always terminated.
      if (Index + 1 >= sizeof(Item.Name) / sizeof(CHAR16)) {
        return EFI_INVALID_PARAMETER;
      }
      // Going through UINT8 prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
      Item.Name[Index] = CHAR16(UINT8(Name[Index]));
    }
    if (Index == NameRoom || Index == 0) {  // no NUL inside the op-code, or no name
      return EFI_INVALID_PARAMETER;
    }
  }
  // A name/value storage starts at size 0 and grows with its questions; the other kinds must state
  // a size.
  return Item.Kind != StorageKind::NameValue && Item.Size == 0 ? EFI_INVALID_PARAMETER
         : mSet.Storages.Append(Item)                          ? EFI_SUCCESS
                                                               : EFI_OUT_OF_RESOURCES;
}

// Ties a question to its storage. Item.Width must be set already, except for ordered lists. The
// field at byte 10 is a byte offset, or the string id of the name in a name/value storage.
EFI_STATUS Parser::PlaceQuestion(Statement &Item, const UINT8 *Op) {
  const EFI_VARSTORE_ID StoreId = Read16(Op + 8);
  const UINT16 Place = Read16(Op + 10);
  if (StoreId == 0) {
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < mSet.Storages.Count(); ++Index) {
    Storage &Store = mSet.Storages[Index];
    if (Store.Id != StoreId) {
      continue;
    }
    Item.Storage = UINT16(Index);
    if (Store.Kind == StorageKind::NameValue) {
      // Name/value questions are laid end to end in the value block: widths 2 and 40 get offsets 0
      // and 2, and the size becomes 42. The sum must fit the 16-bit Size.
      if (UINTN(Store.Size) + Item.Width > 0xFFFF) {
        return EFI_INVALID_PARAMETER;
      }
      Item.Offset = Store.Size;
      Store.Size = UINT16(Store.Size + Item.Width);
      return mSet.NamedValues.Append({UINT16(Index), Place, Item.Offset, Item.Width}) ? EFI_SUCCESS
                                                                                      : EFI_OUT_OF_RESOURCES;
    }
    // The bounds test below adds in UINTN, so offset 0xFFFF with width 2 gives 0x10001 and is
    // refused instead of wrapping to 1.
    Item.Offset = Place;
    // Ordered lists learn their width from their options; they are checked when their scope closes.
    return Item.Kind == EFI_IFR_ORDERED_LIST_OP || UINTN(Place) + Item.Width <= Store.Size ? EFI_SUCCESS
                                                                                           : EFI_INVALID_PARAMETER;
  }
  // The question names a storage that has not been declared before it.
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS Parser::AddStatement(UINT32 Offset, const UINT8 *Op, UINTN Length) {
  if (mForm < 0) {
    return EFI_INVALID_PARAMETER;
  }
  Statement Item{};
  Item.OpCode = Offset;
  Item.Form = UINT16(mForm);
  Item.Kind = Op[0];
  Item.Storage = kNoStorage;
  // A snapshot: conditions that open or close later do not affect this statement.
  Item.When = mConditions;
  if (IsQuestion(Op[0])) {
    Item.QuestionId = Read16(Op + 6);
    Item.Flags = Op[12];
  }
  switch (Op[0]) {
    case EFI_IFR_CHECKBOX_OP:
      Item.ValueType = EFI_IFR_TYPE_BOOLEAN;
      Item.Width = 1;
      break;
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_ONE_OF_OP:
      Item.ValueType = UINT8(Op[13] & EFI_IFR_NUMERIC_SIZE);
      // The size bits 0 to 3 double as the numeric value type and as the power of two of the
      // width: 1, 2, 4 or 8 bytes.
      Item.Width = UINT16(1 << Item.ValueType);
      break;
    case EFI_IFR_DATE_OP:
      Item.ValueType = EFI_IFR_TYPE_DATE;
      Item.Width = 4;
      break;
    case EFI_IFR_TIME_OP:
      Item.ValueType = EFI_IFR_TYPE_TIME;
      Item.Width = 3;
      break;
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP: {
      // Strings keep their limits in single bytes, passwords in 16-bit fields. The ceiling of
      // 0x7FFF characters keeps the width within 16 bits: twice that is 0xFFFE, while 0x8000 would
      // wrap to 0.
      const UINTN Max = Op[0] == EFI_IFR_STRING_OP ? Op[14] : Read16(Op + 15);
      const UINTN Min = Op[0] == EFI_IFR_STRING_OP ? Op[13] : Read16(Op + 13);
      if (Max == 0 || Min > Max || Max > 0x7FFF) {
        return EFI_INVALID_PARAMETER;
      }
      Item.ValueType = EFI_IFR_TYPE_STRING;
      Item.Width = UINT16(2 * Max);
      break;
    }
    case EFI_IFR_ORDERED_LIST_OP:
      if (Op[13] == 0) {
        return EFI_INVALID_PARAMETER;
      }
      // The width stays 0 until CloseQuestion, when the options have shown how wide an element is.
      Item.ValueType = EFI_IFR_TYPE_BUFFER;
      break;
    case EFI_IFR_ACTION_OP:
      // Width stays 0, so the storage fields of an action are not looked at; the same goes for
      // references.
      Item.ValueType = EFI_IFR_TYPE_ACTION;
      break;
    case EFI_IFR_REF_OP:
      // References come in five layouts, each extending the last: the bare header, then a form id,
      // a question id, a form-set GUID and a device path string id (13 + 2 + 2 + 16 + 2 = 35).
      if (Length != 13 && Length != 15 && Length != 17 && Length != 33 && Length != 35) {
        return EFI_INVALID_PARAMETER;
      }
      Item.ValueType = EFI_IFR_TYPE_REF;
      break;
    default:
      break;
  }
  if (IsQuestion(Op[0]) && (Item.Width != 0 || Item.Kind == EFI_IFR_ORDERED_LIST_OP)) {
    const EFI_STATUS Status = PlaceQuestion(Item, Op);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (!mSet.Statements.Append(Item)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Only one form is open at a time, so its statements lie next to each other and the first index
  // with this count describes them all.
  ++mSet.Forms[UINTN(mForm)].StatementCount;
  return EFI_SUCCESS;
}

// Makes the checks that need the question's options, so it runs when the question's scope ends, or
// at once if it has none.
EFI_STATUS Parser::CloseQuestion(UINT32 Index) {
  Statement &Item = mSet.Statements[Index];
  if (Item.Kind == EFI_IFR_ONE_OF_OP && Item.OptionCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Item.Kind != EFI_IFR_ORDERED_LIST_OP) {
    return EFI_SUCCESS;
  }
  if (Item.OptionCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The first option's type, at byte 5 of its op-code, sets the element size of the whole list.
  // Only the numeric types 0 to 3 pass, as the type is used as a shift below.
  const UINT8 Type = mSet.Ifr[mSet.Options[Item.FirstOption].OpCode + 5];
  if (Type > EFI_IFR_TYPE_NUM_SIZE_64) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 Containers = mSet.Ifr[Item.OpCode + 13];
  // Five containers of 16-bit values make 5 << 1 = 10 bytes. The largest case, 255 << 3 = 2040,
  // fits in 16 bits.
  Item.Width = UINT16(Containers << Type);
  if (Item.Storage == kNoStorage) {
    return EFI_SUCCESS;
  }
  Storage &Store = mSet.Storages[Item.Storage];
  // PlaceQuestion reserved no bytes for the list in the value block, because its width was still
  // 0.
  if (Store.Kind == StorageKind::NameValue) {
    return EFI_INVALID_PARAMETER;
  }
  return UINTN(Item.Offset) + Item.Width <= Store.Size ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// Handles one op-code in two steps: first its meaning, by kind and by whether an expression is
// being read, then the scope it opens or closes. The order matters, as the second step needs the
// question or condition the first one found.
EFI_STATUS Parser::Visit(UINT32 Offset, const UINT8 *Op, UINTN Length) {
  const UINT8 Kind = Op[0];
  const bool Scoped = (Op[1] & 0x80) != 0;
  UINT32 OpensQuestion = kNone;
  bool OpensCondition = false;

  if (mInExpression && IsExpression(Kind)) {
    if (Scoped) {
      ++mExpressionDepth;
    }
  } else if (mExpressionDepth > 0 && Kind != EFI_IFR_END_OP) {
    // inside a scoped expression op-code: its operands
  } else {
    mInExpression = false;
    switch (Kind) {
      case EFI_IFR_END_OP:
        break;
      case EFI_IFR_FORM_SET_OP:
        // The form-set op-code may stand only at the start, so form sets cannot nest.
        if (Offset != 0) {
          return EFI_INVALID_PARAMETER;
        }
        break;
      case EFI_IFR_FORM_OP:
      case EFI_IFR_FORM_MAP_OP: {
        // Depth 1 means directly inside the form set; a form within another form or under a
        // condition is refused.
        if (mDepth != 1 || mForm >= 0) {
          return EFI_INVALID_PARAMETER;
        }
        Form Item{};
        Item.Id = Read16(Op + 2);
        Item.Title = Kind == EFI_IFR_FORM_OP ? Read16(Op + 4) : 0;
        Item.FirstStatement = UINT32(mSet.Statements.Count());
        // The form must open a scope because only the closing of that scope resets mForm.
        if (Item.Id == 0 || FindForm(mSet, Item.Id) != nullptr || !Scoped) {
          return EFI_INVALID_PARAMETER;
        }
        if (!mSet.Forms.Append(Item)) {
          return EFI_OUT_OF_RESOURCES;
        }
        mForm = INTN(mSet.Forms.Count() - 1);
        break;
      }
      case EFI_IFR_MODAL_TAG_OP:
        if (mForm < 0) {
          return EFI_INVALID_PARAMETER;
        }
        mSet.Forms[UINTN(mForm)].Modal = true;
        break;
      case EFI_IFR_VARSTORE_OP:
      case EFI_IFR_VARSTORE_EFI_OP:
      case EFI_IFR_VARSTORE_NAME_VALUE_OP: {
        // Storages are declared outside forms, and PlaceQuestion sees only those declared before
        // the question.
        if (mForm >= 0) {
          return EFI_INVALID_PARAMETER;
        }
        const EFI_STATUS Status = AddStorage(Op, Length);
        if (EFI_ERROR(Status)) {
          return Status;
        }
        break;
      }
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP:
      case EFI_IFR_DISABLE_IF_OP:
        // A condition is taken off again when its scope closes, so one without a scope would never
        // end.
        if (!Scoped || mConditions.Count == kMaxConditions) {
          return EFI_INVALID_PARAMETER;
        }
        // The expression starts right after this op-code: at offset 100 with length 2, the stored
        // offset is 102.
        mConditions.Items[mConditions.Count++] = {Kind == EFI_IFR_SUPPRESS_IF_OP   ? ConditionKind::Suppress
                                                  : Kind == EFI_IFR_GRAY_OUT_IF_OP ? ConditionKind::GrayOut
                                                                                   : ConditionKind::Disable,
                                                  Offset + UINT32(Length)};
        OpensCondition = true;
        mInExpression = true;
        break;
      case EFI_IFR_NO_SUBMIT_IF_OP:
      case EFI_IFR_INCONSISTENT_IF_OP:
      case EFI_IFR_WARNING_IF_OP: {
        const UINT32 Owner = InnermostQuestion();
        if (Owner == kNone) {
          return EFI_INVALID_PARAMETER;
        }
        Statement &Question = mSet.Statements[Owner];
        if (Question.CheckCount == kMaxChecks) {
          return EFI_INVALID_PARAMETER;
        }
        // Keeps the check's own offset rather than its expression's, so the kind of check can
        // still be read from the IFR.
        Question.Checks[Question.CheckCount++] = Offset;
        mInExpression = true;
        break;
      }
      case EFI_IFR_VALUE_OP:
      case EFI_IFR_READ_OP:
      case EFI_IFR_WRITE_OP:
        mInExpression = true;
        break;
      case EFI_IFR_ONE_OF_OPTION_OP: {
        const UINT32 Owner = InnermostQuestion();
        if (Owner == kNone) {
          return EFI_INVALID_PARAMETER;
        }
        Statement &Question = mSet.Statements[Owner];
        if (Question.Kind != EFI_IFR_ONE_OF_OP && Question.Kind != EFI_IFR_ORDERED_LIST_OP) {
          return EFI_INVALID_PARAMETER;
        }
        // Questions cannot nest, so a question's options are stored next to each other from this
        // index on.
        if (Question.OptionCount == 0) {
          Question.FirstOption = UINT32(mSet.Options.Count());
        }
        // An option's conditions are those opened inside its question.
        Option Item{};
        Item.OpCode = Offset;
        // The whole stack is copied, so conditions around the question itself are included.
        Item.When = mConditions;
        ++Question.OptionCount;
        if (!mSet.Options.Append(Item)) {
          return EFI_OUT_OF_RESOURCES;
        }
        const UINT8 Flags = Op[4];
        const UINT8 Type = Op[5];
        UINT64 Value = 0;
        // Value starts at zero and the bytes are copied low first, so narrower numbers come out
        // right. Of a reference only the first 8 bytes are kept.
        Copy(&Value, Op + 6, ValueSizeOf(Type) > 8 ? 8 : ValueSizeOf(Type));
        // The plain default flag gives default id 0 and the manufacturing flag id 1; an option
        // with both flags yields two entries.
        for (UINT16 Id = 0; Id < 2; ++Id) {
          if ((Flags & (Id == 0 ? EFI_IFR_OPTION_DEFAULT : EFI_IFR_OPTION_DEFAULT_MFG)) != 0 &&
              !mSet.Defaults.Append({Owner, Id, Type, Value})) {
            return EFI_OUT_OF_RESOURCES;
          }
        }
        break;
      }
      case EFI_IFR_DEFAULT_OP: {
        const UINT32 Owner = InnermostQuestion();
        if (Owner == kNone) {
          return EFI_INVALID_PARAMETER;
        }
        const UINT8 Type = Op[4];
        UINT64 Value = 0;
        Copy(&Value, Op + 5, ValueSizeOf(Type) > 8 ? 8 : ValueSizeOf(Type));
        if (!mSet.Defaults.Append({Owner, Read16(Op + 2), Type, Value})) {
          return EFI_OUT_OF_RESOURCES;
        }
        if (Scoped) {
          mInExpression = true;  // a default given by an expression
        }
        break;
      }
      case EFI_IFR_REFRESH_OP: {
        const UINT32 Owner = InnermostQuestion();
        // A refresh op-code outside a question is accepted but has no effect.
        if (Owner != kNone) {
          mSet.Statements[Owner].Refresh = Op[2];
        }
        break;
      }
      case EFI_IFR_GUID_OP:
        // Directly in the form set the op-code is kept as an extension; inside a question it is
        // passed over.
        if (mForm < 0 && mDepth == 1 && !mSet.Extensions.Append(Offset)) {
          return EFI_OUT_OF_RESOURCES;
        }
        // One among a form's statements (a banner of the front page, say) reaches the display engine with them.
        if (mForm >= 0 && InnermostQuestion() == kNone) {
          const EFI_STATUS Status = AddStatement(Offset, Op, Length);
          if (EFI_ERROR(Status)) {
            return Status;
          }
        }
        break;
      case EFI_IFR_SUBTITLE_OP:
      case EFI_IFR_TEXT_OP:
      case EFI_IFR_RESET_BUTTON_OP:
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_CHECKBOX_OP:
      case EFI_IFR_NUMERIC_OP:
      case EFI_IFR_PASSWORD_OP:
      case EFI_IFR_ACTION_OP:
      case EFI_IFR_REF_OP:
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP:
      case EFI_IFR_STRING_OP:
      case EFI_IFR_ORDERED_LIST_OP: {
        if (InnermostQuestion() != kNone) {
          return EFI_INVALID_PARAMETER;  // a question inside a question
        }
        const EFI_STATUS Status = AddStatement(Offset, Op, Length);
        if (EFI_ERROR(Status)) {
          return Status;
        }
        if (IsQuestion(Kind)) {
          // Remembered for the scope pushed below, which lets options, defaults and checks find
          // their question.
          OpensQuestion = UINT32(mSet.Statements.Count() - 1);
        }
        break;
      }
      // Other kinds are accepted without keeping anything, though a scoped one still takes part in
      // the scope stack.
      default:
        if (IsExpression(Kind) && mExpressionDepth == 0) {
          return EFI_INVALID_PARAMETER;  // an expression where none is expected
        }
        break;
    }
  }

  if (Kind == EFI_IFR_END_OP) {
    if (mDepth == 0) {
      return EFI_INVALID_PARAMETER;
    }
    // An expression's scopes lie inside the op-code scope around them, so an END closes those
    // first.
    if (mExpressionDepth > 0) {
      --mExpressionDepth;
      return EFI_SUCCESS;
    }
    const Scope Closed = mScopes[--mDepth];
    if (Closed.Condition) {
      // Conditions are added and removed in step with their scopes, so the last one is the one
      // that ends here.
      --mConditions.Count;
    }
    if (Closed.Statement != kNone) {
      const EFI_STATUS Status = CloseQuestion(Closed.Statement);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    if (Closed.OpCode == EFI_IFR_FORM_OP || Closed.OpCode == EFI_IFR_FORM_MAP_OP) {
      mForm = -1;
    }
    return EFI_SUCCESS;
  }
  // A scoped expression op-code has already raised mExpressionDepth and is therefore not pushed
  // here.
  if (Scoped && mExpressionDepth == 0) {
    if (mDepth == kMaxDepth) {
      return EFI_INVALID_PARAMETER;
    }
    mScopes[mDepth++] = {Kind, OpensQuestion, OpensCondition};
  } else if (OpensQuestion != kNone) {
    // Without a scope there will be no END to trigger the check. A one-of or ordered list fails
    // here, since it can have no options.
    const EFI_STATUS Status = CloseQuestion(OpensQuestion);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS Parser::Run() {
  UINT32 Offset = 0;
  while (Offset < mSet.IfrSize) {
    const UINT8 *Op = mSet.Ifr + Offset;
    if (mSet.IfrSize - Offset < 2) {
      return EFI_INVALID_PARAMETER;
    }
    // The low seven bits hold the length and the top bit says that a scope opens: 0x8E is a scoped
    // op-code of 14 bytes.
    const UINTN Length = Op[1] & 0x7F;
    // The order of the tests matters: the length must be known to fit the remaining bytes before
    // LeastLength reads fields up to it.
    if (Length < 2 || Length > mSet.IfrSize - Offset || Op[0] == 0 || Op[0] > kLastOpCode ||
        Length < LeastLength(Op, Length)) {
      return EFI_INVALID_PARAMETER;
    }
    const EFI_STATUS Status = Visit(Offset, Op, Length);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Offset += UINT32(Length);
    // Depth 0 after an op-code means that the form set has been closed; bytes after that make the
    // test below fail.
    if (mDepth == 0) {
      break;
    }
  }
  if (mDepth != 0 || Offset != mSet.IfrSize || mSet.Forms.Count() == 0) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// The length of the form set starting at Op (its op-codes up to its closing END), or 0 when the package
// ends first or its lengths are wrong.
UINTN FormSetExtent(const UINT8 *Op, UINTN Room) {
  UINTN Offset = 0;
  UINTN Depth = 0;
  // The depth is tested after each op-code, so a form set of 24 bytes holding a form of 6 and two
  // ENDs of 2 gives 34. A first op-code without a scope is an extent by itself.
  do {
    if (Room - Offset < 2) {
      return 0;
    }
    const UINTN Length = Op[Offset + 1] & 0x7F;
    if (Length < 2 || Length > Room - Offset) {
      return 0;
    }
    if (Op[Offset] == EFI_IFR_END_OP) {
      // An END with nothing open means the scopes do not balance.
      if (Depth == 0) {
        return 0;
      }
      --Depth;
    } else if ((Op[Offset + 1] & 0x80) != 0) {
      ++Depth;
    }
    Offset += Length;
  } while (Depth != 0);
  return Offset;
}

}  // namespace

Form *FindForm(FormSet &Set, EFI_FORM_ID FormId) {
  for (UINTN Index = 0; Index < Set.Forms.Count(); ++Index) {
    if (Set.Forms[Index].Id == FormId) {
      return &Set.Forms[Index];
    }
  }
  return nullptr;
}

Statement *FindQuestion(FormSet &Set, EFI_QUESTION_ID QuestionId) {
  // Id 0 finds nothing: texts and subtitles carry it, and would otherwise be returned as
  // questions.
  for (UINTN Index = 0; QuestionId != 0 && Index < Set.Statements.Count(); ++Index) {
    if (Set.Statements[Index].QuestionId == QuestionId) {
      return &Set.Statements[Index];
    }
  }
  return nullptr;
}

// On failure everything gathered so far is released, including the IFR copy the caller put in, and
// the form set is left empty.
EFI_STATUS ParseOpCodes(FormSet *Set) {
  Parser Walk(*Set);
  const EFI_STATUS Status = Walk.Run();
  if (EFI_ERROR(Status)) {
    ReleaseFormSet(Set);
  }
  return Status;
}

EFI_STATUS ParseFormSet(const UINT8 *PackageList, UINTN Size, const EFI_GUID *GuidWanted, FormSet *Set) {
  *Set = FormSet{};
  if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 ListLength = 0;
  // The list's length stands after its 16-byte GUID. It is copied out because the buffer need not
  // be aligned.
  Copy(&ListLength, PackageList + 16, sizeof(ListLength));
  // From here on ListLength is the bound, so it must not exceed the bytes really given.
  if (ListLength < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || ListLength > Size) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // The subtraction cannot wrap: Offset starts within ListLength and grows only by lengths checked
  // against the rest.
  while (ListLength - Offset >= sizeof(EFI_HII_PACKAGE_HEADER)) {
    UINT32 Header = 0;
    Copy(&Header, PackageList + Offset, sizeof(Header));
    // The header packs a 24-bit length below an 8-bit type: 0x02000104 is type 2 with 0x104 bytes.
    const UINTN Length = Header & 0xFFFFFF;
    const UINT8 Type = UINT8(Header >> 24);
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > ListLength - Offset) {
      return EFI_INVALID_PARAMETER;
    }
    if (Type == EFI_HII_PACKAGE_END) {
      break;
    }
    if (Type == EFI_HII_PACKAGE_FORMS) {
      const UINT8 *Op = PackageList + Offset + sizeof(EFI_HII_PACKAGE_HEADER);
      const UINTN Room = Length - sizeof(EFI_HII_PACKAGE_HEADER);
      UINTN At = 0;
      // A forms package may hold several form sets in a row; those that do not match are stepped
      // over by their extent. A malformed one ends the search, even if a later one would match.
      while (At < Room) {
        const UINTN Extent = FormSetExtent(Op + At, Room - At);
        if (Extent == 0) {
          return EFI_INVALID_PARAMETER;
        }
        const UINT8 *Candidate = Op + At;
        if (Candidate[0] == EFI_IFR_FORM_SET_OP && Extent >= sizeof(EFI_IFR_FORM_SET) &&
            (GuidWanted == nullptr || CompareMem(Candidate + 2, GuidWanted, sizeof(EFI_GUID)) == 0)) {
          // Only the matching form set is copied. The offsets the parser stores count from the
          // start of this copy, so the package list is not needed afterwards.
          Set->Ifr = static_cast<UINT8 *>(Duplicate(Candidate, Extent));
          if (Set->Ifr == nullptr) {
            return EFI_OUT_OF_RESOURCES;
          }
          Set->IfrSize = UINT32(Extent);
          Copy(&Set->Guid, Candidate + 2, sizeof(EFI_GUID));
          Copy(&Set->Title, Candidate + 18, sizeof(EFI_STRING_ID));
          // The first match decides: if it fails to parse, no later form set is tried.
          return ParseOpCodes(Set);
        }
        At += Extent;
      }
    }
    Offset += Length;
  }
  return EFI_NOT_FOUND;
}

// Frees what the form set owns and leaves it empty, also when parsing stopped halfway. Value
// buffers read for a showing are not freed here; ReleaseForm must have done that before.
VOID ReleaseFormSet(FormSet *Set) {
  // The buffers go before the arrays, which hold the only pointers to them.
  for (UINTN Index = 0; Index < Set->Storages.Count(); ++Index) {
    FreeSecret(Set->Storages[Index].Saved, Set->Storages[Index].Size);
    FreeSecret(Set->Storages[Index].Edit, Set->Storages[Index].Size);
  }
  for (UINTN Index = 0; Index < Set->Statements.Count(); ++Index) {
    FreeSecret(Set->Statements[Index].Value.Buffer, Set->Statements[Index].Value.BufferLen);
  }
  Free(Set->Ifr);
  Free(Set->DevicePath);
  Set->Forms.Release();
  Set->Statements.Release();
  Set->Options.Release();
  Set->Defaults.Release();
  Set->Storages.Release();
  Set->NamedValues.Release();
  Set->Extensions.Release();
  *Set = FormSet{};
}

}  // namespace Browser
