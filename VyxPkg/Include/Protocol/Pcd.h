// PCD_PROTOCOL: the platform configuration database by token number, and by token space and Ex number.
#pragma once

#include "Uefi/UefiBaseType.h"

// Reads and writes platform settings, called tokens, through a table of function pointers found by
// this GUID. There is an accessor for each integer width, for booleans and for buffers. The plain
// accessors take a token number alone, while their ByGuid twins also take the token space that the
// number belongs to. Callers can also be told when a token is set, and can walk through the tokens
// and the token spaces.
inline constinit EFI_GUID gPcdProtocolGuid = {
    0x11b34006, 0xd85b, 0x4d0a, {0xa2, 0x90, 0xd5, 0xa5, 0x71, 0x31, 0x0e, 0xf7}};

// Called with the token space (NULL for a token addressed by number), the token, and the new value.
using PCD_PROTOCOL_CALLBACK = VOID(EFIAPI *)(IN CONST EFI_GUID *CallBackGuid OPTIONAL, IN UINTN CallBackToken,
                                             IN OUT VOID *TokenData, IN UINTN TokenDataSize);

// The position of a member is its contract with the firmware that fills the table, so members
// can't be reordered or left out.
struct PCD_PROTOCOL {
  VOID(EFIAPI *SetSku)(IN UINTN SkuId);

  UINT8(EFIAPI *Get8)(IN UINTN TokenNumber);
  UINT16(EFIAPI *Get16)(IN UINTN TokenNumber);
  UINT32(EFIAPI *Get32)(IN UINTN TokenNumber);
  UINT64(EFIAPI *Get64)(IN UINTN TokenNumber);
  // The pointer comes without a length; GetSize gives the token's size in bytes.
  VOID *(EFIAPI *GetPtr)(IN UINTN TokenNumber);
  BOOLEAN(EFIAPI *GetBool)(IN UINTN TokenNumber);
  UINTN(EFIAPI *GetSize)(IN UINTN TokenNumber);

  UINT8(EFIAPI *Get8ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT16(EFIAPI *Get16ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT32(EFIAPI *Get32ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINT64(EFIAPI *Get64ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  VOID *(EFIAPI *GetPtrByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  BOOLEAN(EFIAPI *GetBoolByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);
  UINTN(EFIAPI *GetSizeByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);

  EFI_STATUS(EFIAPI *Set8)(IN UINTN TokenNumber, IN UINT8 Value);
  EFI_STATUS(EFIAPI *Set16)(IN UINTN TokenNumber, IN UINT16 Value);
  EFI_STATUS(EFIAPI *Set32)(IN UINTN TokenNumber, IN UINT32 Value);
  EFI_STATUS(EFIAPI *Set64)(IN UINTN TokenNumber, IN UINT64 Value);
  // SizeOfBuffer goes in as the byte length of Buffer. When that exceeds what the token can hold,
  // the set fails and the largest allowed size comes back in it.
  EFI_STATUS(EFIAPI *SetPtr)(IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer, IN VOID *Buffer);
  EFI_STATUS(EFIAPI *SetBool)(IN UINTN TokenNumber, IN BOOLEAN Value);

  EFI_STATUS(EFIAPI *Set8ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT8 Value);
  EFI_STATUS(EFIAPI *Set16ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT16 Value);
  EFI_STATUS(EFIAPI *Set32ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT32 Value);
  EFI_STATUS(EFIAPI *Set64ByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN UINT64 Value);
  EFI_STATUS(EFIAPI *SetPtrByGuid)
  (IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer, IN VOID *Buffer);
  EFI_STATUS(EFIAPI *SetBoolByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value);

  EFI_STATUS(EFIAPI *CallbackOnSet)
  (IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber, IN PCD_PROTOCOL_CALLBACK CallBackFunction);
  // Takes the same token space, token and function that were registered, since together they
  // identify the callback.
  EFI_STATUS(EFIAPI *CancelCallback)
  (IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber, IN PCD_PROTOCOL_CALLBACK CallBackFunction);
  // Start with a token number of 0 and pass each result back in to get the next one.
  EFI_STATUS(EFIAPI *GetNextToken)(IN CONST EFI_GUID *Guid OPTIONAL, IN OUT UINTN *TokenNumber);
  // Start with *Guid set to NULL; each call replaces it with the next token space.
  EFI_STATUS(EFIAPI *GetNextTokenSpace)(IN OUT CONST EFI_GUID **Guid);
};
// One SetSku, 7 + 7 getters, 6 + 6 setters and 4 callback and walking calls make 31.
static_assert(sizeof(PCD_PROTOCOL) == 31 * sizeof(VOID *));
