// A test-only IPsec for the IPv4 driver: ESP in transport mode with NULL encryption and no authentication
// (RFC 4303, RFC 2410), so no key is involved, with one security association each way under fixed SPIs. Every
// unicast datagram goes out protected, and a unicast one that comes in must come protected or is refused;
// datagrams to multicast and broadcast addresses pass as they are.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/IpSec2.h>

EFI_STATUS EFIAPI EspNullEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINT32 kSpiOut = 0x100;  // the station's datagrams
constexpr UINT32 kSpiIn = 0x200;   // the peer's
constexpr UINT8 kProtocolEsp = 50;
constexpr UINT32 kEspHeader = 8;   // SPI and sequence number
constexpr UINT32 kEspTrailer = 2;  // pad length and next header
constexpr UINT32 kIpDestination = 16;

// Bytes handed to the IPv4 driver in place of a datagram's data, freed when it signals it is done with them.
struct HANDED_DATA {
  EFI_EVENT Recycle;
  EFI_IPSEC_FRAGMENT_DATA Fragment;
  UINT8 Bytes[];
};

constinit UINT32 mSequence = 0;

VOID EFIAPI OnRecycle(EFI_EVENT Event, VOID *Context) {
  gBS->CloseEvent(Event);
  PoolFree(Context);
}

HANDED_DATA *NewHanded(UINT32 Size) {
  auto *Handed = static_cast<HANDED_DATA *>(PoolAlloc(sizeof(HANDED_DATA) + Size));
  if (Handed != nullptr &&
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnRecycle, Handed, &Handed->Recycle))) {
    PoolFree(Handed);
    return nullptr;
  }
  return Handed;
}

VOID Discard(HANDED_DATA *Handed) {
  gBS->CloseEvent(Handed->Recycle);
  PoolFree(Handed);
}

// The fragments' bytes in order, copied to To when it is not NULL; how many there are.
UINT32 Gather(const EFI_IPSEC_FRAGMENT_DATA *Table, UINT32 Count, UINT8 *To) {
  UINT32 Length = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (To != nullptr) {
      CopyMem(To + Length, Table[Index].FragmentBuffer, Table[Index].FragmentLength);
    }
    Length += Table[Index].FragmentLength;
  }
  return Length;
}

VOID PutBe32(UINT8 *At, UINT32 Value) {
  for (UINT32 Byte = 0; Byte < 4; Byte++) {
    At[Byte] = UINT8(Value >> (24 - 8 * Byte));
  }
}

UINT32 GetBe32(const UINT8 *At) {
  return UINT32(At[0]) << 24 | UINT32(At[1]) << 16 | UINT32(At[2]) << 8 | At[3];
}

VOID HandBack(HANDED_DATA *Handed, UINT8 *Data, UINT32 Length, EFI_IPSEC_FRAGMENT_DATA **Table, UINT32 *Count,
              EFI_EVENT *Recycle) {
  Handed->Fragment = {Length, Data};
  *Table = &Handed->Fragment;
  *Count = 1;
  *Recycle = Handed->Recycle;
}

// The data behind an ESP header and in front of its trailer, padded to four bytes with 1, 2, 3.
EFI_STATUS Protect(UINT8 *LastHead, EFI_IPSEC_FRAGMENT_DATA **Table, UINT32 *Count, EFI_EVENT *Recycle) {
  const UINT32 Length = Gather(*Table, *Count, nullptr);
  const UINT32 Pad = (4 - (Length + kEspTrailer) % 4) % 4;
  const UINT32 Size = kEspHeader + Length + Pad + kEspTrailer;
  HANDED_DATA *Handed = NewHanded(Size);
  if (Handed == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *Esp = Handed->Bytes;
  PutBe32(Esp, kSpiOut);
  PutBe32(Esp + 4, ++mSequence);
  Gather(*Table, *Count, Esp + kEspHeader);
  for (UINT32 Index = 0; Index < Pad; Index++) {
    Esp[kEspHeader + Length + Index] = UINT8(Index + 1);
  }
  Esp[Size - 2] = UINT8(Pad);
  Esp[Size - 1] = *LastHead;
  *LastHead = kProtocolEsp;
  HandBack(Handed, Esp, Size, Table, Count, Recycle);
  return EFI_SUCCESS;
}

// The data an ESP datagram of the peer's association carries; anything else is refused.
EFI_STATUS Unprotect(UINT8 *LastHead, EFI_IPSEC_FRAGMENT_DATA **Table, UINT32 *Count, EFI_EVENT *Recycle) {
  const UINT32 Length = Gather(*Table, *Count, nullptr);
  if (*LastHead != kProtocolEsp || Length < kEspHeader + kEspTrailer) {
    return EFI_ACCESS_DENIED;
  }
  HANDED_DATA *Handed = NewHanded(Length);
  if (Handed == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *Esp = Handed->Bytes;
  Gather(*Table, *Count, Esp);
  const UINT32 Pad = Esp[Length - 2];
  bool Valid = GetBe32(Esp) == kSpiIn && kEspHeader + Pad + kEspTrailer <= Length;
  const UINT32 Data = Valid ? Length - kEspHeader - Pad - kEspTrailer : 0;
  for (UINT32 Index = 0; Valid && Index < Pad; Index++) {
    Valid = Esp[kEspHeader + Data + Index] == Index + 1;
  }
  if (!Valid) {
    Discard(Handed);
    return EFI_ACCESS_DENIED;
  }
  *LastHead = Esp[Length - 1];
  HandBack(Handed, Esp + kEspHeader, Data, Table, Count, Recycle);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProcessExt(EFI_IPSEC2_PROTOCOL *, EFI_HANDLE, UINT8 IpVer, VOID *IpHead, UINT8 *LastHead, VOID **,
                             UINT32 *, EFI_IPSEC_FRAGMENT_DATA **FragmentTable, UINT32 *FragmentCount,
                             EFI_IPSEC_TRAFFIC_DIR TrafficDirection, EFI_EVENT *RecycleSignal) {
  if (IpVer != IP_VERSION_4) {
    return EFI_UNSUPPORTED;
  }
  const UINT8 *Destination = static_cast<const UINT8 *>(IpHead) + kIpDestination;
  const bool Broadcast = GetBe32(Destination) == 0xFFFFFFFF;
  if ((Destination[0] & 0xF0) == 0xE0 || Broadcast) {
    return EFI_SUCCESS;
  }
  return TrafficDirection == EfiIPsecOutBound ? Protect(LastHead, FragmentTable, FragmentCount, RecycleSignal)
                                              : Unprotect(LastHead, FragmentTable, FragmentCount, RecycleSignal);
}

constinit EFI_IPSEC2_PROTOCOL mIpSec = {ProcessExt, ProcessExt, nullptr, FALSE};

}  // namespace

EFI_STATUS EFIAPI EspNullEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_HANDLE Handle = nullptr;
  return gBS->InstallProtocolInterface(&Handle, &gEfiIpSec2ProtocolGuid, EFI_NATIVE_INTERFACE, &mIpSec);
}
