// Form packages from IFR written as calls. Op-codes that open a scope are closed by End(); the
// builder fills in every length and refuses unbalanced scopes.
//
//   constexpr void EmitForms(HiiBuild::FormWriter &W) {
//     W.FormSet(kFormSetGuid, STR_TITLE, STR_HELP);
//     W.Form(1, STR_TITLE);
//     W.Subtitle(STR_SUBTITLE);
//     W.End();
//     W.End();
//   }
//   inline constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();
#pragma once

#include "Library/HiiPackageBuilder/ByteWriter.h"
#include "Uefi/UefiInternalFormRepresentation.h"

namespace HiiBuild {

// The header every question op-code carries.
struct Question {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
  // A QuestionId of 0 assigns no id, so an expression such as EqIdVal can name only a question
  // that was given its own.
  EFI_QUESTION_ID QuestionId = 0;
  // In IFR, a VarStoreId of 0 means that no variable store backs the question; a stored question
  // gives the id its VarStore call declared.
  EFI_VARSTORE_ID VarStoreId = 0;
  UINT16 VarOffset = 0xFFFF;  // or the string id of a name/value storage's name
  UINT8 Flags = 0;
};

// The size of a value of an IFR type, as options, defaults and values store it.
constexpr UINTN ValueSize(UINT8 Type) {
  // OneOfOption and Default take both their op-code length and the number of value bytes from this
  // one answer, so the two cannot disagree. The unsupported types reach BuildFailed, which does
  // not return.
  switch (Type) {
    case EFI_IFR_TYPE_NUM_SIZE_8:
    case EFI_IFR_TYPE_BOOLEAN:
      return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16:
    case EFI_IFR_TYPE_STRING:
    case EFI_IFR_TYPE_ACTION:
      return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32:
      return 4;
    case EFI_IFR_TYPE_NUM_SIZE_64:
      return 8;
    default:
      BuildFailed("this builder writes numeric, boolean, string and action values only");
  }
}

// Appends op-codes straight to the shared ByteWriter and keeps nothing but the number of open
// scopes. Calls must come in the order the form is read: a form set, its stores, then forms with
// their statements. A writer serves one package in one pass, so the sizing pass and the filling
// pass each start at depth 0.
class FormWriter {
 public:
  constexpr explicit FormWriter(ByteWriter &Writer) : mWriter(Writer) {}

  // FormPackage reads this after the emitter returns; anything but 0 means that an End() is
  // missing.
  constexpr UINTN OpenScopes() const { return mDepth; }

  // Any op-code: the header, then Size payload bytes.
  constexpr void Op(UINT8 OpCode, const UINT8 *Payload, UINTN Size, bool Scope = false) {
    // The 2 is the op-code header, which leaves at most 125 payload bytes. Scope also raises the
    // depth, so the caller owes an End(); an end op-code written through here would not lower the
    // depth.
    Header(OpCode, 2 + Size, Scope);
    mWriter.Bytes(Payload, Size);
  }
  constexpr void End() {
    // Checked before the decrement, because mDepth is unsigned and would wrap from 0 to a huge
    // count.
    if (mDepth == 0) {
      BuildFailed("End() without an open scope");
    }
    --mDepth;
    Header(EFI_IFR_END_OP, 2, false);
  }

  constexpr void FormSet(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help) {
    // With a count of 0 the class loop never runs, so the null pointer is not read.
    FormSetOf(Guid, Title, Help, nullptr, 0);
  }
  constexpr void FormSet(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help, const EFI_GUID &Class) {
    FormSetOf(Guid, Title, Help, &Class, 1);
  }
  template <UINTN N>
  constexpr void FormSet(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help, const EFI_GUID (&Classes)[N]) {
    static_assert(N <= 3, "a form set names at most three classes");
    FormSetOf(Guid, Title, Help, Classes, N);
  }
  constexpr void Form(EFI_FORM_ID FormId, EFI_STRING_ID Title) {
    Header(EFI_IFR_FORM_OP, 6, true);
    mWriter.U16(FormId);
    mWriter.U16(Title);
  }
  constexpr void DefaultStore(EFI_STRING_ID Name, EFI_DEFAULT_ID DefaultId) {
    Header(EFI_IFR_DEFAULTSTORE_OP, 6, false);
    mWriter.U16(Name);
    mWriter.U16(DefaultId);
  }
  constexpr void VarStore(const EFI_GUID &Guid, EFI_VARSTORE_ID VarStoreId, UINT16 Size, const CHAR8 *Name) {
    // AsciiSize includes the NUL that AsciiWithNul writes. The name shares the 127-byte limit with
    // the fixed fields, so an overlong name stops the build in Header.
    Header(EFI_IFR_VARSTORE_OP, sizeof(EFI_IFR_VARSTORE) + AsciiSize(Name), false);
    mWriter.Guid(Guid);
    mWriter.U16(VarStoreId);
    mWriter.U16(Size);
    mWriter.AsciiWithNul(Name);
  }
  constexpr void VarStoreEfi(EFI_VARSTORE_ID VarStoreId, const EFI_GUID &Guid, UINT32 Attributes, UINT16 Size,
                             const CHAR8 *Name) {
    Header(EFI_IFR_VARSTORE_EFI_OP, sizeof(EFI_IFR_VARSTORE_EFI) + AsciiSize(Name), false);
    // Here the id comes before the GUID, the reverse of VarStore; the order of these writes is the
    // binary layout and cannot be rearranged.
    mWriter.U16(VarStoreId);
    mWriter.Guid(Guid);
    mWriter.U32(Attributes);
    mWriter.U16(Size);
    mWriter.AsciiWithNul(Name);
  }
  constexpr void VarStoreNameValue(EFI_VARSTORE_ID VarStoreId, const EFI_GUID &Guid) {
    Header(EFI_IFR_VARSTORE_NAME_VALUE_OP, sizeof(EFI_IFR_VARSTORE_NAME_VALUE), false);
    mWriter.U16(VarStoreId);
    mWriter.Guid(Guid);
  }

  // Statements.
  constexpr void Subtitle(EFI_STRING_ID Prompt, EFI_STRING_ID Help = 0, UINT8 Flags = 0, bool Scope = false) {
    Header(EFI_IFR_SUBTITLE_OP, 7, Scope);
    mWriter.U16(Prompt);
    mWriter.U16(Help);
    mWriter.U8(Flags);
  }
  constexpr void Text(EFI_STRING_ID Prompt, EFI_STRING_ID Help = 0, EFI_STRING_ID TextTwo = 0) {
    Header(EFI_IFR_TEXT_OP, 8, false);
    mWriter.U16(Prompt);
    mWriter.U16(Help);
    mWriter.U16(TextTwo);
  }
  // An extension op-code that marks a place in a form, where op-codes are inserted at run time.
  constexpr void Label(const EFI_GUID &ExtensionGuid, UINT16 Number) {
    // 21 is 2 header bytes, the 16-byte GUID, 1 byte of extension op-code and the 2-byte label
    // number.
    Header(EFI_IFR_GUID_OP, 21, false);
    mWriter.Guid(ExtensionGuid);
    mWriter.U8(0);
    mWriter.U16(Number);
  }

  // Questions.
  constexpr void Ref(const Question &Q, EFI_FORM_ID FormId, bool Scope = false) {
    Header(EFI_IFR_REF_OP, 15, Scope);
    QuestionHeader(Q);
    mWriter.U16(FormId);
  }
  // A cross-form-set reference (REF3, or REF4 with a device-path text string id).
  constexpr void RefFormSet(const Question &Q, EFI_FORM_ID FormId, EFI_QUESTION_ID TargetQuestion,
                            const EFI_GUID &FormSet, EFI_STRING_ID DevicePath = 0, bool Scope = false) {
    // Both forms share Ref's op-code, and a reader tells them apart by length alone: 2 + 11 + 2 +
    // 2 + 16 = 33, and 35 with the device-path string id. The length and the final write must
    // therefore test the same condition.
    Header(EFI_IFR_REF_OP, DevicePath != 0 ? 35 : 33, Scope);
    QuestionHeader(Q);
    mWriter.U16(FormId);
    mWriter.U16(TargetQuestion);
    mWriter.Guid(FormSet);
    if (DevicePath != 0) {
      mWriter.U16(DevicePath);
    }
  }
  constexpr void Action(const Question &Q, EFI_STRING_ID QuestionConfig = 0, bool Scope = false) {
    Header(EFI_IFR_ACTION_OP, 15, Scope);
    QuestionHeader(Q);
    mWriter.U16(QuestionConfig);
  }
  constexpr void CheckBox(const Question &Q, UINT8 Flags = 0, bool Scope = false) {
    Header(EFI_IFR_CHECKBOX_OP, 14, Scope);
    QuestionHeader(Q);
    mWriter.U8(Flags);
  }
  // Flags carry the value size (EFI_IFR_NUMERIC_SIZE_*) and display form; options follow inside the scope.
  constexpr void OneOf(const Question &Q, UINT8 Flags, UINT64 Minimum, UINT64 Maximum, UINT64 Step = 0) {
    // The scope is always opened, even for a question without options, so each OneOf needs its own
    // End().
    Ranged(EFI_IFR_ONE_OF_OP, Q, Flags, Minimum, Maximum, Step, true);
  }
  constexpr void Numeric(const Question &Q, UINT8 Flags, UINT64 Minimum, UINT64 Maximum, UINT64 Step = 0,
                         bool Scope = false) {
    Ranged(EFI_IFR_NUMERIC_OP, Q, Flags, Minimum, Maximum, Step, Scope);
  }
  constexpr void OneOfOption(EFI_STRING_ID Option, UINT8 Flags, UINT8 Type, UINT64 Value) {
    // Type sets the width of the value and is not compared with the enclosing question, so the
    // caller keeps it in step with the size in that question's flags. A string option stores its
    // string id as the 2-byte value.
    const UINTN Size = ValueSize(Type);
    Header(EFI_IFR_ONE_OF_OPTION_OP, 6 + Size, false);
    mWriter.U16(Option);
    mWriter.U8(Flags);
    mWriter.U8(Type);
    mWriter.Number(Value, Size);
  }
  constexpr void String(const Question &Q, UINT8 MinSize, UINT8 MaxSize, UINT8 Flags = 0, bool Scope = false) {
    Header(EFI_IFR_STRING_OP, 16, Scope);
    QuestionHeader(Q);
    mWriter.U8(MinSize);
    mWriter.U8(MaxSize);
    mWriter.U8(Flags);
  }
  constexpr void Password(const Question &Q, UINT16 MinSize, UINT16 MaxSize, bool Scope = false) {
    Header(EFI_IFR_PASSWORD_OP, 17, Scope);
    QuestionHeader(Q);
    mWriter.U16(MinSize);
    mWriter.U16(MaxSize);
  }
  constexpr void OrderedList(const Question &Q, UINT8 MaxContainers, UINT8 Flags = 0) {
    // Like OneOf, this always opens a scope for the options and must be matched by End().
    Header(EFI_IFR_ORDERED_LIST_OP, 15, true);
    QuestionHeader(Q);
    mWriter.U8(MaxContainers);
    mWriter.U8(Flags);
  }
  constexpr void Default(EFI_DEFAULT_ID DefaultId, UINT8 Type, UINT64 Value) {
    const UINTN Size = ValueSize(Type);
    Header(EFI_IFR_DEFAULT_OP, 5 + Size, false);
    mWriter.U16(DefaultId);
    mWriter.U8(Type);
    mWriter.Number(Value, Size);
  }

  // Conditions: each opens a scope holding one expression, then the statements it governs.
  constexpr void SuppressIf() { Header(EFI_IFR_SUPPRESS_IF_OP, 2, true); }
  constexpr void GrayOutIf() { Header(EFI_IFR_GRAY_OUT_IF_OP, 2, true); }
  constexpr void DisableIf() { Header(EFI_IFR_DISABLE_IF_OP, 2, true); }
  constexpr void True() { Header(EFI_IFR_TRUE_OP, 2, false); }
  constexpr void False() { Header(EFI_IFR_FALSE_OP, 2, false); }
  constexpr void Not() { Header(EFI_IFR_NOT_OP, 2, false); }
  constexpr void And() { Header(EFI_IFR_AND_OP, 2, false); }
  constexpr void Or() { Header(EFI_IFR_OR_OP, 2, false); }
  constexpr void EqIdVal(EFI_QUESTION_ID QuestionId, UINT16 Value) {
    Header(EFI_IFR_EQ_ID_VAL_OP, 6, false);
    mWriter.U16(QuestionId);
    mWriter.U16(Value);
  }

 private:
  static constexpr UINTN AsciiSize(const CHAR8 *Text) {
    // Starts at 1 for the NUL: "Abc" gives 4 and an empty name gives 1.
    UINTN Size = 1;
    while (*Text++ != '\0') {
      ++Size;
    }
    return Size;
  }

  constexpr void Header(UINT8 OpCode, UINTN Length, bool Scope) {
    // The length has only the low 7 bits of the second byte; a larger one would spill into the
    // scope bit.
    if (Length > 0x7F) {
      BuildFailed("an op-code is at most 127 bytes long");
    }
    mWriter.U8(OpCode);
    // A form is 6 bytes long and opens a scope, so its second byte is 0x86; its end op-code has
    // 0x02.
    mWriter.U8(UINT8(Length | (Scope ? 0x80 : 0)));
    if (Scope) {
      ++mDepth;
    }
  }
  constexpr void FormSetOf(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help, const EFI_GUID *Classes,
                           UINTN Count) {
    Header(EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET) + 16 * Count, true);
    mWriter.Guid(Guid);
    mWriter.U16(Title);
    mWriter.U16(Help);
    // The count goes into the flags byte, whose low two bits hold the number of class GUIDs; hence
    // the limit of three.
    mWriter.U8(UINT8(Count));
    for (UINTN Index = 0; Index < Count; ++Index) {
      mWriter.Guid(Classes[Index]);
    }
  }
  constexpr void QuestionHeader(const Question &Q) {
    // These fields take 11 bytes, which the fixed lengths of the question op-codes already
    // include: a check box is 2 + 11 + 1 = 14. A change here must be carried into each of those
    // lengths.
    mWriter.U16(Q.Prompt);
    mWriter.U16(Q.Help);
    mWriter.U16(Q.QuestionId);
    mWriter.U16(Q.VarStoreId);
    mWriter.U16(Q.VarOffset);
    mWriter.U8(Q.Flags);
  }
  constexpr void Ranged(UINT8 OpCode, const Question &Q, UINT8 Flags, UINT64 Minimum, UINT64 Maximum, UINT64 Step,
                        bool Scope) {
    // The low two flag bits hold the power of two of the width: 0, 1, 2 and 3 give 1, 2, 4 and 8
    // bytes. With 1 the op-code is 2 + 11 + 1 + 3 * 2 = 20 bytes long. Number keeps just the low
    // Size bytes, so a limit too large for the width is cut without an error.
    const UINTN Size = UINTN(1) << (Flags & EFI_IFR_NUMERIC_SIZE);
    Header(OpCode, 2 + sizeof(EFI_IFR_QUESTION_HEADER) + 1 + 3 * Size, Scope);
    QuestionHeader(Q);
    mWriter.U8(Flags);
    mWriter.Number(Minimum, Size);
    mWriter.Number(Maximum, Size);
    mWriter.Number(Step, Size);
  }

  // Held by reference, so the ByteWriter must outlive this object and sees each byte at once.
  ByteWriter &mWriter;
  UINTN mDepth = 0;
};

// A form package in a length-prefixed blob; Emit is a callable taking a FormWriter&.
template <auto Emit>
consteval auto FormPackage() {
  constexpr auto EmitPackage = [](ByteWriter &Writer) {
    // Prefixed has already written its 4-byte total, so Start is 4 here, and the package length
    // must be measured from it rather than from 0.
    const UINTN Start = Writer.Size();
    Writer.U32(0);
    FormWriter Forms(Writer);
    Emit(Forms);
    if (Forms.OpenScopes() != 0) {
      BuildFailed("a scope is still open at the end of the form package");
    }
    // The length includes the 4-byte header reserved above. One form set without classes, holding
    // one form with a subtitle, takes 23 + 6 + 7 + 2 + 2 = 40 bytes, so the package length is 44
    // and the blob's prefix becomes 48.
    Writer.PatchPackageHeader(Start, EFI_HII_PACKAGE_FORMS);
  };
  return Prefixed<EmitPackage>();
}

}  // namespace HiiBuild
