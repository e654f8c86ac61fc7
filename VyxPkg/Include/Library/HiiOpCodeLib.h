// Growable IFR op-code buffers, one builder per op-code the run-time forms use, and the splice that puts
// built op-codes into a published form between two label op-codes.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Handed out as an opaque handle; op-codes are appended at Position and never removed.
struct HII_OPCODE_BUFFER {
  UINT8 *Buffer;
  UINTN BufferSize;
  UINTN Position;
};

inline constexpr UINTN HII_OPCODE_BUFFER_GROWTH = 512;

// A new buffer of 512 bytes, or NULL.
VOID *EFIAPI HiiOpCodeHandleAllocate();
VOID EFIAPI HiiOpCodeHandleFree(IN VOID *OpCodeHandle);
// Room for Size bytes at the end; the address is valid until the next append.
UINT8 *EFIAPI HiiOpCodeReserve(IN VOID *OpCodeHandle, IN UINTN Size);

// Each returns the address of the appended op-code in the buffer (valid until the next append).
UINT8 *EFIAPI HiiAppendOpCodeFromTemplate(IN VOID *OpCodeHandle, IN VOID *OpCodeTemplate, IN UINT8 OpCode,
                                          IN UINTN OpCodeSize, IN UINTN ExtensionSize, IN UINT8 Scope);
UINT8 *EFIAPI HiiAppendOpCode(IN VOID *OpCodeHandle, IN VOID *OpCodeTemplate, IN UINT8 OpCode, IN UINTN OpCodeSize);
UINT8 *EFIAPI HiiAppendRawOpCodes(IN VOID *OpCodeHandle, IN VOID *RawOpCodeHandle);
UINT8 *EFIAPI HiiAppendEndOpCode(IN VOID *OpCodeHandle);
UINT8 *EFIAPI HiiAppendSubtitleOpCode(IN VOID *OpCodeHandle, IN EFI_STRING_ID Prompt, IN UINT8 Scope);
UINT8 *EFIAPI HiiAppendActionOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN EFI_STRING_ID Prompt,
                                    IN EFI_STRING_ID Help);
UINT8 *EFIAPI HiiAppendRefOpCode(IN VOID *OpCodeHandle, IN EFI_FORM_ID FormId, IN EFI_STRING_ID Prompt,
                                 IN EFI_STRING_ID Help, IN UINT8 QuestionFlags, IN EFI_QUESTION_ID QuestionId);
UINT8 *EFIAPI HiiAppendRefExOpCode(IN VOID *OpCodeHandle, IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help,
                                   IN EFI_QUESTION_ID QuestionId, IN CONST EFI_GUID *FormSetGuid OPTIONAL,
                                   IN EFI_STRING_ID DevicePath);
UINT8 *EFIAPI HiiAppendOneOfOptionOpCode(IN VOID *OpCodeHandle, IN UINT16 StringId, IN UINT8 Flags, IN UINT8 Type,
                                         IN UINT64 Value);
UINT8 *EFIAPI HiiAppendCheckBoxOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN UINT16 VarOffset,
                                      IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help, IN UINT8 QuestionFlags,
                                      IN UINT8 CheckBoxFlags);
UINT8 *EFIAPI HiiAppendOneOfOpCode(IN VOID *OpCodeHandle, IN EFI_QUESTION_ID QuestionId, IN EFI_VARSTORE_ID VarStoreId,
                                   IN UINT16 VarOffset, IN EFI_STRING_ID Prompt, IN EFI_STRING_ID Help,
                                   IN UINT8 QuestionFlags, IN UINT8 OneOfFlags, IN VOID *OptionsOpCodeHandle);
// A label extension op-code; the caller writes its ExtendOpCode (0) and Number through the result.
UINT8 *EFIAPI HiiAppendLabelOpCode(IN VOID *OpCodeHandle);
// A new buffer that starts with the label Number, as a region of a form is replaced; asserts the allocation.
VOID *EFIAPI HiiLabelledOpCodeHandle(IN UINT16 Number);

// The first FORM_SET op-code of every forms package of the handle's list, back to back in a new pool buffer.
EFI_STATUS EFIAPI HiiListFormSetOpCodes(IN EFI_HII_HANDLE HiiHandle, OUT EFI_IFR_FORM_SET **Buffer,
                                        OUT UINTN *BufferSize);
// Replaces the op-codes after the start label (up to the end label, when EndOpCodeHandle is given) of the
// form FormId with the op-codes of StartOpCodeHandle that follow its first one, the start label.
EFI_STATUS EFIAPI HiiUpdateFormAtLabels(IN EFI_HII_HANDLE HiiHandle, IN CONST EFI_GUID *FormSetGuid OPTIONAL,
                                        IN EFI_FORM_ID FormId, IN VOID *StartOpCodeHandle,
                                        IN VOID *EndOpCodeHandle OPTIONAL);
