// What the forms test driver keeps: the record behind its buffer storage and the form set's identity.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

inline constexpr EFI_GUID kFormsDriverFormSetGuid = {
    0x5a1f0c3e, 0x7d21, 0x4b9a, {0x8e, 0x61, 0x2c, 0x0d, 0x94, 0x3b, 0x71, 0x5e}};
// The EFI variable behind the long form.
inline constexpr EFI_GUID kFormsDriverVariableGuid = {
    0x2b7e9d04, 0x61c3, 0x4f8a, {0xb5, 0x20, 0x7c, 0x3d, 0x1e, 0x94, 0xa6, 0x58}};
inline constexpr UINTN kLongFormItems = 30;

#pragma pack(push, 1)
struct FormsDriverData {
  UINT8 Check;
  UINT8 Choice;
  UINT16 Number;
  UINT8 Signed;
  UINT16 Hex;
  UINT8 Order[3];
  UINT8 Gated;
  CHAR16 Name[8];
  CHAR16 Password[8];
  EFI_HII_DATE Date;
  EFI_HII_TIME Time;
  UINT8 ModalCheck;
};
#pragma pack(pop)

enum : EFI_QUESTION_ID {
  QID_CHECK = 0x101,
  QID_NUMBER,
  QID_SIGNED,
  QID_HEX,
  QID_CHOICE,
  QID_ORDER,
  QID_NAME,
  QID_PASSWORD,
  QID_DATE,
  QID_TIME,
  QID_GATED,
  QID_ACTION,
  QID_LONG,
  QID_MODAL,
  QID_REFRESH_FORM,
  QID_MODAL_CHECK,
  QID_MODAL_CLOSE,
  QID_COUNTER,
  QID_ITEM_FIRST = 0x200
};

enum : EFI_FORM_ID { FORM_MAIN = 1, FORM_LONG, FORM_MODAL, FORM_REFRESH };

// The package blobs: strings and forms.
const UINT8 *FormsDriverStrings();
const UINT8 *FormsDriverForms();
