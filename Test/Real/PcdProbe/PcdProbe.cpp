// Reads every token the configuration database driver serves, sets the one its database keeps in a
// variable, and prints what it finds in a form to compare between firmwares.
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Pcd.h>

EFI_STATUS EFIAPI PcdProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// The token the probe's database keeps in the ProbeSetup variable.
constinit EFI_GUID mProbeSpace = {0x3b8f2d6e, 0x51a4, 0x4c7e, {0x9d, 0x02, 0x7e, 0x6a, 0x1f, 0x5c, 0x4b, 0x93}};
constinit EFI_GUID mProbeVarGuid = {0x9a4e7c12, 0x3d5b, 0x4f86, {0x8e, 0x21, 0x0c, 0x7b, 0x5a, 0x6d, 0x9f, 0x34}};
constexpr UINTN kKeptToken = 0x11;
constexpr UINT32 kKeptValue = 0xBEEF;
// More tokens or spaces than any database of the probe's has: a service that never ends its list is a fault.
constexpr UINTN kMaxWalk = 256;

// Plain tokens when Space is NULL, else the Ex tokens of that space.
UINT64 ValueOf(PCD_PROTOCOL *Pcd, const EFI_GUID *Space, UINTN Token, UINTN Size) {
  switch (Size) {
    case 1:
      return Space == nullptr ? Pcd->Get8(Token) : Pcd->Get8ByGuid(Space, Token);
    case 2:
      return Space == nullptr ? Pcd->Get16(Token) : Pcd->Get16ByGuid(Space, Token);
    case 4:
      return Space == nullptr ? Pcd->Get32(Token) : Pcd->Get32ByGuid(Space, Token);
    default:
      return Space == nullptr ? Pcd->Get64(Token) : Pcd->Get64ByGuid(Space, Token);
  }
}

VOID PrintToken(PCD_PROTOCOL *Pcd, const EFI_GUID *Space, UINTN Token) {
  const UINTN Size = Space == nullptr ? Pcd->GetSize(Token) : Pcd->GetSizeByGuid(Space, Token);
  if (Space == nullptr) {
    PrintToConOut(u"PcdProbe: token %d size %d", Token, Size);
  } else {
    PrintToConOut(u"PcdProbe: %g token 0x%x size %d", Space, Token, Size);
  }
  if (Size == 1 || Size == 2 || Size == 4 || Size == 8) {
    PrintToConOut(u" value 0x%lx\r\n", ValueOf(Pcd, Space, Token, Size));
    return;
  }
  const auto *Bytes =
      static_cast<const UINT8 *>(Space == nullptr ? Pcd->GetPtr(Token) : Pcd->GetPtrByGuid(Space, Token));
  PrintToConOut(u" bytes");
  for (UINTN Index = 0; Bytes != nullptr && Index < Size; Index++) {
    PrintToConOut(u" %02x", Bytes[Index]);
  }
  PrintToConOut(u"\r\n");
}

// False when the service's list does not end.
bool PrintSpace(PCD_PROTOCOL *Pcd, const EFI_GUID *Space) {
  UINTN Token = 0;
  for (UINTN Walked = 0; Walked < kMaxWalk; Walked++) {
    if (EFI_ERROR(Pcd->GetNextToken(Space, &Token)) || Token == 0) {
      return true;
    }
    PrintToken(Pcd, Space, Token);
  }
  return false;
}

bool PrintEverySpace(PCD_PROTOCOL *Pcd) {
  if (!PrintSpace(Pcd, nullptr)) {
    return false;
  }
  const EFI_GUID *Space = nullptr;
  for (UINTN Walked = 0; Walked < kMaxWalk; Walked++) {
    if (EFI_ERROR(Pcd->GetNextTokenSpace(&Space)) || Space == nullptr) {
      return true;
    }
    if (!PrintSpace(Pcd, Space)) {
      return false;
    }
  }
  return false;
}

// The variable the kept token lives in, as the firmware's store holds it.
VOID PrintKeptVariable(EFI_RUNTIME_SERVICES *Runtime) {
  UINT8 Data[16];
  UINTN Size = sizeof(Data);
  UINT32 Attributes = 0;
  const EFI_STATUS Status =
      Runtime->GetVariable(const_cast<CHAR16 *>(u"ProbeSetup"), &mProbeVarGuid, &Attributes, &Size, Data);
  PrintToConOut(u"PcdProbe: variable ProbeSetup %r", Status);
  if (!EFI_ERROR(Status)) {
    PrintToConOut(u" attributes %d bytes", Attributes);
    for (UINTN Index = 0; Index < Size; Index++) {
      PrintToConOut(u" %02x", Data[Index]);
    }
  }
  PrintToConOut(u"\r\n");
}

}  // namespace

EFI_STATUS EFIAPI PcdProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  PCD_PROTOCOL *Pcd = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Pcd));
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"PcdProbe: no configuration database service: %r\r\n", Status);
    return Status;
  }
  if (!PrintEverySpace(Pcd)) {
    PrintToConOut(u"PcdProbe: the token list does not end\r\n");
    return EFI_COMPROMISED_DATA;
  }
  Status = Pcd->Set32ByGuid(&mProbeSpace, kKeptToken, kKeptValue);
  PrintToConOut(u"PcdProbe: set %g token 0x%x to 0x%x: %r\r\n", &mProbeSpace, kKeptToken, kKeptValue, Status);
  PrintToken(Pcd, &mProbeSpace, kKeptToken);
  PrintKeptVariable(SystemTable->RuntimeServices);
  PrintToConOut(u"PcdProbe: done\r\n");
  return Status;
}
