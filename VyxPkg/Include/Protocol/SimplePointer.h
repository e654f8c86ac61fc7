// EFI_SIMPLE_POINTER_PROTOCOL: relative movement and two buttons.
#pragma once

#include "Uefi/UefiBaseType.h"

// A caller waits on WaitForInput, then takes the movement and buttons with GetState; Mode
// describes what the device can report.
struct EFI_SIMPLE_POINTER_PROTOCOL;

struct EFI_SIMPLE_POINTER_STATE {
  // Movement since the last successful GetState, so a caller must add the values up to keep a
  // position.
  INT32 RelativeMovementX;
  INT32 RelativeMovementY;
  INT32 RelativeMovementZ;
  BOOLEAN LeftButton;
  BOOLEAN RightButton;
};
// 12 bytes of movement and two of buttons, padded from 14 to 16.
static_assert(sizeof(EFI_SIMPLE_POINTER_STATE) == 16);

struct EFI_SIMPLE_POINTER_MODE {
  // Counts per millimetre; zero means the device has no such axis.
  UINT64 ResolutionX;
  UINT64 ResolutionY;
  UINT64 ResolutionZ;
  BOOLEAN LeftButton;
  BOOLEAN RightButton;
};
// 24 + 2 bytes, padded to 32 for the 8-byte alignment.
static_assert(sizeof(EFI_SIMPLE_POINTER_MODE) == 32);

using EFI_SIMPLE_POINTER_RESET = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_POINTER_PROTOCOL *This,
                                                      IN BOOLEAN ExtendedVerification);
using EFI_SIMPLE_POINTER_GET_STATE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_POINTER_PROTOCOL *This,
                                                          IN OUT EFI_SIMPLE_POINTER_STATE *State);

struct EFI_SIMPLE_POINTER_PROTOCOL {
  EFI_SIMPLE_POINTER_RESET Reset;
  EFI_SIMPLE_POINTER_GET_STATE GetState;
  EFI_EVENT WaitForInput;
  EFI_SIMPLE_POINTER_MODE *Mode;
};
// Four pointers make 32 bytes only where a pointer has 8, so this header builds for 64-bit targets
// alone.
static_assert(sizeof(EFI_SIMPLE_POINTER_PROTOCOL) == 32);

inline constinit EFI_GUID gEfiSimplePointerProtocolGuid = {
    0x31878c87, 0x0b75, 0x11d5, {0x9a, 0x4f, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
