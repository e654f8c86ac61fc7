// EFI_PCD_PROTOCOL of the Platform Initialization specification: tokens by token space and number.
#pragma once

#include "Uefi/UefiBaseType.h"

// Offers platform settings as tokens, like PCD_PROTOCOL, but through a smaller table in which the
// getters and setters take a token space as well as a number. Callers can register for changes to
// a token and walk through tokens and spaces in the same way.
inline constinit EFI_GUID gEfiPcdProtocolGuid = {
    0x13a3f0f6, 0x264a, 0x3ef0, {0xf2, 0xe0, 0xde, 0xc5, 0x12, 0x34, 0x2f, 0x34}};

using EFI_PCD_PROTOCOL_CALLBACK = VOID(EFIAPI *)(IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken,
                                                 IN OUT VOID *TokenData, IN UINTN TokenDataSize);

// Not interchangeable with PCD_PROTOCOL: the second slot of both is Get8, but there it takes one
// argument and here two.
struct EFI_PCD_PROTOCOL {
  VOID(EFIAPI *SetSku)(IN UINTN SkuId);
  UINT8(EFIAPI *Get8)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT16(EFIAPI *Get16)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT32(EFIAPI *Get32)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT64(EFIAPI *Get64)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  VOID *(EFIAPI *GetPtr)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  BOOLEAN(EFIAPI *GetBool)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINTN(EFIAPI *GetSize)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  EFI_STATUS(EFIAPI *Set8)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT8 Value);
  EFI_STATUS(EFIAPI *Set16)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT16 Value);
  EFI_STATUS(EFIAPI *Set32)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT32 Value);
  EFI_STATUS(EFIAPI *Set64)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT64 Value);
  // SizeOfBuffer is the byte length of Buffer on entry, and returns the largest allowed size when
  // that was too long.
  EFI_STATUS(EFIAPI *SetPtr)
  (IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer, IN VOID *Buffer);
  EFI_STATUS(EFIAPI *SetBool)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value);
  EFI_STATUS(EFIAPI *CallbackOnSet)
  (IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken, IN EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
  // Must name the same token space, token and function as the registration it removes.
  EFI_STATUS(EFIAPI *CancelCallback)
  (IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN CallBackToken, IN EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
  EFI_STATUS(EFIAPI *GetNextToken)(IN CONST EFI_GUID *Guid, IN OUT UINTN *TokenNumber);
  EFI_STATUS(EFIAPI *GetNextTokenSpace)(IN OUT CONST EFI_GUID **Guid);
};
// One SetSku, 7 getters, 6 setters and 4 callback and walking calls make 18.
static_assert(sizeof(EFI_PCD_PROTOCOL) == 18 * sizeof(VOID *));
