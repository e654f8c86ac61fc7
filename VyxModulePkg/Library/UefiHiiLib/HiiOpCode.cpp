// Op-code buffers and the builders of the op-codes that run-time forms are made of.
#include <Library/HiiOpCodeLib.h>
#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Encodes form op-codes into growable byte buffers that callers hold as opaque handles. The
// builders of single op-codes fill a zeroed template on the stack, the template function completes
// its two header bytes, and HiiOpCodeReserve claims the space at the end of the buffer. Op-codes
// stand in the order of the calls, so a scope that is opened must be closed by a later end
// op-code. An append may move the buffer, so a returned pointer holds only until the next append
// to the same handle.
constexpr UINTN MaxOpCodeLength = 0x7F;
constexpr UINT8 ScopeBit = 0x80;
// Check boxes and one-of questions are checked against this mask too, not only references.
constexpr UINT8 QuestionFlagsOfRefs = EFI_IFR_FLAG_READ_ONLY | EFI_IFR_FLAG_CALLBACK | EFI_IFR_FLAG_RESET_REQUIRED;
// Other option flags are dropped silently, unlike question flags, which are asserted on.
constexpr UINT8 OptionFlagsKept = EFI_IFR_OPTION_DEFAULT | EFI_IFR_OPTION_DEFAULT_MFG;

// Byte offsets of the question header fields, shared by every question op-code.
constexpr UINTN PromptAt = 2, HelpAt = 4, QuestionIdAt = 6, VarStoreIdAt = 8, VarOffsetAt = 10, QuestionFlagsAt = 12,
                QuestionEnd = 13;

HII_OPCODE_BUFFER *BufferOf(VOID *Handle) {
  ASSERT_NOT_NULL(Handle);
  return static_cast<HII_OPCODE_BUFFER *>(Handle);
}

// Fills bytes 2 to 12 and leaves the first two to HiiAppendOpCodeFromTemplate. What follows from
// byte 13 on differs between the question op-codes.
void PutQuestion(UINT8 *Template, EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID QuestionId,
                 EFI_VARSTORE_ID VarStoreId, UINT16 VarOffset, UINT8 QuestionFlags) {
  UnalignedWrite16(Template + PromptAt, Prompt);
  UnalignedWrite16(Template + HelpAt, Help);
  UnalignedWrite16(Template + QuestionIdAt, QuestionId);
  UnalignedWrite16(Template + VarStoreIdAt, VarStoreId);
  UnalignedWrite16(Template + VarOffsetAt, VarOffset);
  Template[QuestionFlagsAt] = QuestionFlags;
}

UINTN OptionValueSize(UINT8 Type) {
  constexpr UINT8 Sizes[] = {1, 2, 4, 8, 1, 3, 4, 2};
  ASSERT(Type < sizeof(Sizes));
  // The range is tested again because assertions can be compiled out; an unknown type then gets
  // the size of type 0.
  return Sizes[Type < sizeof(Sizes) ? Type : 0];
}

}  // namespace

// The caller releases the result with HiiOpCodeHandleFree, as the handle and its bytes are two
// allocations. Only the bytes below Position are content.
VOID *EFIAPI HiiOpCodeHandleAllocate() {
  auto *Handle = static_cast<HII_OPCODE_BUFFER *>(PoolAlloc(sizeof(HII_OPCODE_BUFFER)));
  if (Handle == nullptr) {
    return nullptr;
  }
  Handle->Buffer = static_cast<UINT8 *>(PoolAlloc(HII_OPCODE_BUFFER_GROWTH));
  if (Handle->Buffer == nullptr) {
    PoolFree(Handle);
    return nullptr;
  }
  Handle->BufferSize = HII_OPCODE_BUFFER_GROWTH;
  Handle->Position = 0;
  return Handle;
}

VOID EFIAPI HiiOpCodeHandleFree(IN VOID *OpCodeHandle) {
  HII_OPCODE_BUFFER *Handle = BufferOf(OpCodeHandle);
  if (Handle->Buffer != nullptr) {
    PoolFree(Handle->Buffer);
  }
  PoolFree(Handle);
}

UINT8 *EFIAPI HiiOpCodeReserve(IN VOID *OpCodeHandle, IN UINTN Size) {
  HII_OPCODE_BUFFER *Handle = BufferOf(OpCodeHandle);
  if (Handle->Position + Size > Handle->BufferSize) {
    // Size is added to the whole old size, so the request fits wherever Position stands, and the
    // extra growth saves reallocations for the small op-codes that follow.
    const UINTN NewSize = Handle->BufferSize + Size + HII_OPCODE_BUFFER_GROWTH;
    auto *Grown = static_cast<UINT8 *>(PoolRealloc(Handle->BufferSize, NewSize, Handle->Buffer));
    ASSERT_NOT_NULL(Grown);
    Handle->Buffer = Grown;
    Handle->BufferSize = NewSize;
  }
  UINT8 *Reserved = Handle->Buffer + Handle->Position;
  // The space counts as content at once, so the caller has to fill all of it.
  Handle->Position += Size;
  return Reserved;
}

// The extension is counted in the length and reserved but not copied, so the caller writes it
// through the returned pointer. The template's first two bytes are overwritten.
UINT8 *EFIAPI HiiAppendOpCodeFromTemplate(IN VOID *OpCodeHandle, IN VOID *OpCodeTemplate, IN UINT8 OpCode,
                                          IN UINTN OpCodeSize, IN UINTN ExtensionSize, IN UINT8 Scope) {
  ASSERT_NOT_NULL(OpCodeTemplate);
  // The length has seven bits. A length of 0x80 would spill into the scope bit and read as zero.
  ASSERT(OpCodeSize + ExtensionSize <= MaxOpCodeLength);
  auto *Template = static_cast<UINT8 *>(OpCodeTemplate);
  Template[0] = OpCode;
  // A subtitle of 7 bytes that opens a scope gets 0x87 here.
  Template[1] = UINT8((OpCodeSize + ExtensionSize) | (Scope != 0 ? ScopeBit : 0));
  UINT8 *OpCodeBytes = HiiOpCodeReserve(OpCodeHandle, OpCodeSize + ExtensionSize);
  CopyMem(OpCodeBytes, Template, OpCodeSize);
  return OpCodeBytes;
}

UINT8 *EFIAPI HiiAppendOpCode(IN VOID *OpCodeHandle, IN VOID *OpCodeTemplate, IN UINT8 OpCode, IN UINTN OpCodeSize) {
  return HiiAppendOpCodeFromTemplate(OpCodeHandle, OpCodeTemplate, OpCode, OpCodeSize, 0, 0);
}

// The bytes are copied, so the raw handle still belongs to the caller and can be appended again.
UINT8 *EFIAPI HiiAppendRawOpCodes(IN VOID *OpCodeHandle, IN VOID *RawOpCodeHandle) {
  HII_OPCODE_BUFFER *Raw = BufferOf(RawOpCodeHandle);
  ASSERT_NOT_NULL(Raw->Buffer);
  UINT8 *Appended = HiiOpCodeReserve(OpCodeHandle, Raw->Position);
  CopyMem(Appended, Raw->Buffer, Raw->Position);
  return Appended;
}

// Closes the innermost scope that is still open.
UINT8 *EFIAPI HiiAppendEndOpCode(IN VOID *OpCodeHandle) {
  UINT8 Template[2] = {};
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_END_OP, sizeof(Template));
}

// With Scope 1 the caller must add the end op-code after the nested statements. Help and flags
// stay zero.
UINT8 *EFIAPI HiiAppendSubtitleOpCode(IN VOID *OpCodeHandle, IN EFI_STRING_ID Prompt, IN UINT8 Scope) {
  ASSERT(Scope <= 1);
  UINT8 Template[7] = {};
  UnalignedWrite16(Template + PromptAt, Prompt);
  return HiiAppendOpCodeFromTemplate(OpCodeHandle, Template, EFI_IFR_SUBTITLE_OP, sizeof(Template), 0, Scope);
}

// The callback flag is always set, so that selecting the action reaches the driver. The two bytes
// after the question header, a configuration string id, stay zero.
UINT8 *EFIAPI HiiAppendActionOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN EFI_STRING_ID Prompt,
                                    IN EFI_STRING_ID Help) {
  UINT8 Template[15] = {};
  PutQuestion(Template, Prompt, Help, QuestionId, 0, 0, EFI_IFR_FLAG_CALLBACK);
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_ACTION_OP, sizeof(Template));
}

UINT8 *EFIAPI HiiAppendRefOpCode(IN VOID *OpCodeHandle, IN EFI_FORM_ID FormId, IN EFI_STRING_ID Prompt,
                                 IN EFI_STRING_ID Help, IN UINT8 QuestionFlags, IN EFI_QUESTION_ID QuestionId) {
  ASSERT((QuestionFlags & ~QuestionFlagsOfRefs) == 0);
  UINT8 Template[15] = {};
  PutQuestion(Template, Prompt, Help, QuestionId, 0, 0, QuestionFlags);
  // The form id follows the 13 bytes of the question header, which gives the 15 bytes of the
  // template.
  UnalignedWrite16(Template + QuestionEnd, FormId);
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_REF_OP, sizeof(Template));
}

// The op-code's length tells a reader which optional fields are present: 15 bytes without any, 33
// with the form set GUID and 35 with the device path. The form id stays zero.
UINT8 *EFIAPI HiiAppendRefExOpCode(IN VOID *OpCodeHandle, IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help,
                                   IN EFI_QUESTION_ID QuestionId, IN CONST EFI_GUID *FormSetGuid OPTIONAL,
                                   IN EFI_STRING_ID DevicePath) {
  constexpr UINTN FormSetAt = 17, DevicePathAt = 33;
  UINT8 Template[35] = {};
  PutQuestion(Template, Prompt, Help, QuestionId, 0, 0, 0);
  UINTN Length = 15;
  if (FormSetGuid != nullptr) {
    CopyMem(Template + FormSetAt, FormSetGuid, sizeof(EFI_GUID));
    Length = DevicePathAt;
  }
  // The device path lies behind the GUID, so without a GUID the 16 bytes before it are still sent,
  // as zeros.
  if (DevicePath != 0) {
    UnalignedWrite16(Template + DevicePathAt, DevicePath);
    Length = sizeof(Template);
  }
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_REF_OP, Length);
}

UINT8 *EFIAPI HiiAppendOneOfOptionOpCode(IN VOID *OpCodeHandle, IN UINT16 StringId, IN UINT8 Flags, IN UINT8 Type,
                                         IN UINT64 Value) {
  UINT8 Template[6 + sizeof(UINT64)] = {};
  UnalignedWrite16(Template + 2, StringId);
  Template[4] = Flags & OptionFlagsKept;
  Template[5] = Type;
  const UINTN Size = OptionValueSize(Type);
  for (UINTN Index = 0; Index < Size; ++Index) {
    // The low byte goes first and bytes beyond the type's size are dropped. For type 1, of two
    // bytes, 0x1234 is stored as 34 12 and the op-code is 8 bytes long.
    Template[6 + Index] = UINT8(Value >> (8 * Index));
  }
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_ONE_OF_OPTION_OP, 6 + Size);
}

UINT8 *EFIAPI HiiAppendCheckBoxOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN UINT16 VarOffset,
                                      IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help, IN UINT8 QuestionFlags,
                                      IN UINT8 CheckBoxFlags) {
  // The caller cannot choose the store, so the form has to declare one with this id for its check
  // boxes.
  constexpr EFI_VARSTORE_ID CheckBoxVarStore = 0x1000;
  ASSERT((QuestionFlags & ~QuestionFlagsOfRefs) == 0);
  UINT8 Template[14] = {};
  PutQuestion(Template, Prompt, Help, QuestionId, CheckBoxVarStore, VarOffset, QuestionFlags);
  Template[QuestionEnd] = CheckBoxFlags;
  return HiiAppendOpCode(OpCodeHandle, Template, EFI_IFR_CHECKBOX_OP, sizeof(Template));
}

// Writes the question with an open scope, then the options, then the end op-code that closes it.
// The options are copied and their handle stays with the caller.
UINT8 *EFIAPI HiiAppendOneOfOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN EFI_VARSTORE_ID VarStoreId,
                                   IN UINT16 VarOffset, IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help,
                                   IN UINT8 QuestionFlags, IN UINT8 OneOfFlags, IN VOID *OptionsOpCodeHandle) {
  ASSERT_NOT_NULL(OptionsOpCodeHandle);
  ASSERT((QuestionFlags & ~(QuestionFlagsOfRefs | EFI_IFR_FLAG_OPTIONS_ONLY)) == 0);
  // The size bits hold a power of two: a value of 2 means 4 bytes, and the op-code is then 14 + 3
  // * 4 = 26 bytes long.
  const UINTN ValueSize = UINTN(1) << (OneOfFlags & EFI_IFR_NUMERIC_SIZE);
  // Room for minimum, maximum and step at the widest size. They stay zero, and only the part that
  // the chosen size needs is appended.
  UINT8 Template[QuestionEnd + 1 + 3 * sizeof(UINT64)] = {};
  PutQuestion(Template, Prompt, Help, QuestionId, VarStoreId, VarOffset, QuestionFlags);
  Template[QuestionEnd] = OneOfFlags;
  // The buffer may move while the options are appended, so the result is found again by its offset.
  const UINTN Offset = BufferOf(OpCodeHandle)->Position;
  HiiAppendOpCodeFromTemplate(OpCodeHandle, Template, EFI_IFR_ONE_OF_OP, QuestionEnd + 1 + 3 * ValueSize, 0, 1);
  HiiAppendRawOpCodes(OpCodeHandle, OptionsOpCodeHandle);
  HiiAppendEndOpCode(OpCodeHandle);
  return BufferOf(OpCodeHandle)->Buffer + Offset;
}

// Only the header and the GUID are written. The rest is reserved as an extension, and the caller
// must fill it in before the buffer is used.
UINT8 *EFIAPI HiiAppendLabelOpCode(IN VOID *OpCodeHandle) {
  UINT8 Template[sizeof(IFR_EXTENSION_LABEL)] = {};
  CopyMem(Template + 2, &gIfrExtensionGuid, sizeof(EFI_GUID));
  return HiiAppendOpCodeFromTemplate(OpCodeHandle, Template, EFI_IFR_GUID_OP, 2 + sizeof(EFI_GUID),
                                     sizeof(Template) - 2 - sizeof(EFI_GUID), 0);
}

// The label has to be the first op-code, because HiiUpdateFormAtLabels searches the form for
// exactly these bytes and inserts what follows them in the buffer. Number must therefore equal
// that of the label in the form.
VOID *EFIAPI HiiLabelledOpCodeHandle(IN UINT16 Number) {
  VOID *Buffer = HiiOpCodeHandleAllocate();
  ASSERT_NOT_NULL(Buffer);
  if (Buffer == nullptr) {
    return nullptr;
  }
  // The pointer stays good for the two writes because nothing is appended in between.
  auto *Label = reinterpret_cast<IFR_EXTENSION_LABEL *>(HiiAppendLabelOpCode(Buffer));
  Label->ExtendOpCode = IFR_EXTEND_OP_LABEL;
  Label->Number = Number;
  return Buffer;
}
