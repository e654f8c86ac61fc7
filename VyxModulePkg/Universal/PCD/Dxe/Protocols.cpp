// The four protocols' member tables, in slot order, over the shared workers.
#include "Service.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/GetPcdInfo.h>
#include <Protocol/PiPcd.h>

namespace {

// Turns a worker's pointer into a value of T, choosing the read by width, so BOOLEAN shares the
// one-byte branch. The wider reads are unaligned ones because the pointer is a database address
// plus an offset, and nothing here guarantees its alignment.
template <class T>
T ValueAt(const VOID *Value) {
  if (Value == nullptr) {
    return 0;  // the token was refused by an assertion
  }
  if constexpr (sizeof(T) == 1) {
    return *static_cast<const UINT8 *>(Value);
  } else if constexpr (sizeof(T) == 2) {
    return UnalignedRead16(Value);
  } else if constexpr (sizeof(T) == 4) {
    return UnalignedRead32(Value);
  } else {
    return UnalignedRead64(Value);
  }
}

template <class T>
T EFIAPI DxePcdGet(IN UINTN TokenNumber) {
  // The width of T goes along as the expected size, so the worker refuses a getter of the wrong
  // width: a UINT32 get of a two-byte token yields null there and 0 here.
  return ValueAt<T>(ReadTokenValue(TokenNumber, sizeof(T)));
}

template <class T>
T EFIAPI DxePcdGetEx(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber) {
  return ValueAt<T>(ReadExTokenValue(Guid, ExTokenNumber, sizeof(T)));
}

VOID *EFIAPI DxePcdGetPtr(IN UINTN TokenNumber) {
  // Size 0 switches off the width check, so tokens of other types are accepted too. The caller
  // gets a pointer into the live database, not a copy of the value.
  return ReadTokenValue(TokenNumber, 0);
}

VOID *EFIAPI DxePcdGetPtrEx(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber) {
  return ReadExTokenValue(Guid, ExTokenNumber, 0);
}

UINTN EFIAPI DxePcdGetSizeOf(IN UINTN TokenNumber) {
  return DxePcdGetSize(TokenNumber);
}

UINTN EFIAPI DxePcdGetSizeEx(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber) {
  return DxePcdGetSize(MapExToken(Guid, ExTokenNumber));
}

template <class T>
EFI_STATUS EFIAPI DxePcdSet(IN UINTN TokenNumber, IN T Value) {
  // The worker takes the size as an in/out pointer, so a local has to carry it. For a typed set it
  // must equal the token's own size exactly.
  UINTN Size = sizeof(T);
  return WriteTokenValue(TokenNumber, &Value, &Size, FALSE);
}

template <class T>
EFI_STATUS EFIAPI DxePcdSetEx(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber, IN T Value) {
  UINTN Size = sizeof(T);
  // The worker wants the Ex number before the GUID, the reverse of this function's own order.
  return WriteExTokenValue(ExTokenNumber, Guid, &Value, &Size, FALSE);
}

EFI_STATUS EFIAPI DxePcdSetPtr(IN UINTN TokenNumber, IN OUT UINTN *SizeOfBuffer, IN VOID *Buffer) {
  // The caller's own size variable is passed on, so refusing an oversized buffer leaves the
  // token's maximum in it.
  return WriteTokenValue(TokenNumber, Buffer, SizeOfBuffer, TRUE);
}

EFI_STATUS EFIAPI DxePcdSetPtrEx(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber, IN OUT UINTN *SizeOfBuffer,
                                 IN VOID *Buffer) {
  return WriteExTokenValue(ExTokenNumber, Guid, Buffer, SizeOfBuffer, TRUE);
}

// Filled by position, so the order must follow the protocol's slots exactly. The register and
// unregister functions, for one, share a signature, and the compiler would accept them swapped.
constinit PCD_PROTOCOL mPcdInstance = {
    DxePcdSetSku,
    DxePcdGet<UINT8>,
    DxePcdGet<UINT16>,
    DxePcdGet<UINT32>,
    DxePcdGet<UINT64>,
    DxePcdGetPtr,
    DxePcdGet<BOOLEAN>,
    DxePcdGetSizeOf,
    DxePcdGetEx<UINT8>,
    DxePcdGetEx<UINT16>,
    DxePcdGetEx<UINT32>,
    DxePcdGetEx<UINT64>,
    DxePcdGetPtrEx,
    DxePcdGetEx<BOOLEAN>,
    DxePcdGetSizeEx,
    DxePcdSet<UINT8>,
    DxePcdSet<UINT16>,
    DxePcdSet<UINT32>,
    DxePcdSet<UINT64>,
    DxePcdSetPtr,
    DxePcdSet<BOOLEAN>,
    DxePcdSetEx<UINT8>,
    DxePcdSetEx<UINT16>,
    DxePcdSetEx<UINT32>,
    DxePcdSetEx<UINT64>,
    DxePcdSetPtrEx,
    DxePcdSetEx<BOOLEAN>,
    DxeRegisterCallBackOnSet,
    DxeUnRegisterCallBackOnSet,
    DxePcdGetNextToken,
    DxePcdGetNextTokenSpace,
};

// The getters and setters here are the GUID-qualified ones, the same functions as in the table
// above, so a set through one protocol is seen through the other.
constinit EFI_PCD_PROTOCOL mEfiPcdInstance = {
    DxePcdSetSku,        DxePcdGetEx<UINT8>,      DxePcdGetEx<UINT16>,      DxePcdGetEx<UINT32>,
    DxePcdGetEx<UINT64>, DxePcdGetPtrEx,          DxePcdGetEx<BOOLEAN>,     DxePcdGetSizeEx,
    DxePcdSetEx<UINT8>,  DxePcdSetEx<UINT16>,     DxePcdSetEx<UINT32>,      DxePcdSetEx<UINT64>,
    DxePcdSetPtrEx,      DxePcdSetEx<BOOLEAN>,    DxeRegisterCallBackOnSet, DxeUnRegisterCallBackOnSet,
    DxePcdGetNextToken,  DxePcdGetNextTokenSpace,
};

constinit GET_PCD_INFO_PROTOCOL mGetPcdInfoInstance = {DxeGetPcdInfoGetInfo, DxeGetPcdInfoGetInfoEx,
                                                       DxeGetPcdInfoGetSku};

constinit EFI_GET_PCD_INFO_PROTOCOL mEfiGetPcdInfoInstance = {DxeGetPcdInfoGetInfoEx, DxeGetPcdInfoGetSku};

}  // namespace

EFI_STATUS PcdInstallProtocols(IN OUT EFI_HANDLE *Handle) {
  // One call installs both protocols of a pair or neither. If *Handle is null, the first call
  // creates the handle and the second adds its pair to that same one.
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(Handle, &gPcdProtocolGuid, &mPcdInstance,
                                                             &gEfiPcdProtocolGuid, &mEfiPcdInstance, nullptr);
  ASSERT_EFI_ERROR(Status);
  // Assertions can be compiled out, so the status is tested as well; without the first pair the
  // information pair is not tried.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->InstallMultipleProtocolInterfaces(Handle, &gGetPcdInfoProtocolGuid, &mGetPcdInfoInstance,
                                                  &gEfiGetPcdInfoProtocolGuid, &mEfiGetPcdInfoInstance, nullptr);
  ASSERT_EFI_ERROR(Status);
  return Status;
}
