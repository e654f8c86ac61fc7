// The network drivers' shared library: reference-counted packet buffers, a key/value map, IPv4
// address rules, the identity of a network controller, and the text and media helpers of the shell.
#pragma once

#include <Library/BaseLib.h>
#include <Uefi.h>

constexpr UINT32 NetSignature(char A, char B, char C, char D) {
  return UINT32(UINT8(A)) | UINT32(UINT8(B)) << 8 | UINT32(UINT8(C)) << 16 | UINT32(UINT8(D)) << 24;
}

// ---------------------------------------------------------------------------------------------
// Packet buffers

#pragma pack(push, 1)
// An IPv4 header as it lies in a packet: at any address, so every field is read unaligned.
struct IP4_HEADER {
  UINT8 HeadLen : 4;  // in 32-bit words
  UINT8 Ver : 4;
  UINT8 Tos;
  UINT16 TotalLen;
  UINT16 Id;
  UINT16 Fragment;
  UINT8 Ttl;
  UINT8 Protocol;
  UINT16 Checksum;
  UINT32 Src;
  UINT32 Dst;
};
#pragma pack(pop)
static_assert(sizeof(IP4_HEADER) == 20);

// One block of a vector, and one fragment of a caller's table: the same layout.
struct NET_DATA_BLOCK {
  UINT32 Len;
  UINT8 *Bulk;
};
using NET_DATA_SPAN = NET_DATA_BLOCK;

// One window of a packet onto one block: BlockHead <= Head <= Tail <= BlockTail.
struct NET_WINDOW {
  UINT8 *BlockHead;
  UINT8 *BlockTail;
  UINT8 *Head;
  UINT8 *Tail;
  UINT32 Size;
};

using NET_VECTOR_EXT_FREE = VOID(EFIAPI *)(VOID *Arg);

inline constexpr UINT32 NET_BLOCK_SET_SIGNATURE = NetSignature('n', 'v', 'e', 'c');
inline constexpr UINT32 NET_PACKET_SIGNATURE = NetSignature('n', 'b', 'u', 'f');
inline constexpr UINT32 NET_PACKET_QUEUE_SIGNATURE = NetSignature('n', 'b', 'q', 'u');
// Block 0 is the library's pool memory, freed by the library even when Free is set.
inline constexpr UINT32 NET_BLOCK_SET_FIRST_OWNED = 0x1;

struct NET_BLOCK_SET {
  UINT32 Signature;
  INTN RefCnt;
  NET_VECTOR_EXT_FREE Free;  // NULL: the library frees every block
  VOID *FreeArg;
  UINT32 Flags;
  UINT32 Len;  // bytes of all blocks, data and room
  UINT32 BlockCount;
  NET_DATA_BLOCK Block[];
};

inline constexpr UINTN NET_PROTOCOL_DATA_SIZE = 64;

struct NET_PACKET {
  UINT32 Signature;
  INTN RefCnt;
  EFI_LIST_ENTRY Link;  // for whoever queues the packet
  union {
    UINT8 *RawHdr;
    IP4_HEADER *Ip4;
  } Ip;
  UINT8 *Transport[2];  // reserved for transport layers
  alignas(8) UINT8 ProtocolData[NET_PROTOCOL_DATA_SIZE];
  NET_BLOCK_SET *Vector;
  UINT32 BlockOpNum;
  UINT32 TotalSize;
  NET_WINDOW BlockOp[];
};

struct NET_PACKET_QUEUE {
  UINT32 Signature;
  INTN RefCnt;
  EFI_LIST_ENTRY List;
  EFI_LIST_ENTRY BufList;  // packets linked through their Link
  UINT32 Size;             // bytes of the queued packets
  UINT32 BufNum;
};

inline UINT32 NetHeadRoom(const NET_WINDOW &Window) {
  return UINT32(Window.Head - Window.BlockHead);
}
inline UINT32 NetTailRoom(const NET_WINDOW &Window) {
  return UINT32(Window.BlockTail - Window.Tail);
}

NET_PACKET *EFIAPI NetBufferAllocRecord(IN UINT32 BlockNum, IN UINT32 BlockOpNum);
NET_PACKET *EFIAPI NetBufferAllocate(IN UINT32 Len);
VOID EFIAPI NetBufferFree(IN NET_PACKET *Nbuf);
VOID EFIAPI NetVectorRelease(IN NET_BLOCK_SET *Vector);
VOID EFIAPI NetVectorReleaseCallback(IN VOID *Vector);
NET_PACKET *EFIAPI NetBufferClone(IN NET_PACKET *Nbuf);
NET_PACKET *EFIAPI NetBufferDuplicate(IN NET_PACKET *Nbuf, IN UINT32 HeadSpace);
UINT8 *EFIAPI NetBufferBytePointer(IN NET_PACKET *Nbuf, IN UINT32 Offset, OUT UINT32 *Index OPTIONAL);
VOID EFIAPI NetBufferSetBlock(IN OUT NET_PACKET *Nbuf, IN UINT8 *Bulk, IN UINT32 Len, IN UINT32 Index);
VOID EFIAPI NetBufferSetBlockOp(IN OUT NET_PACKET *Nbuf, IN UINT8 *Bulk, IN UINT32 Len, IN UINT32 Index);
NET_PACKET *EFIAPI NetBufferGetFragment(IN NET_PACKET *Nbuf, IN UINT32 Offset, IN UINT32 Len, IN UINT32 HeadSpace);
// The table is changed while the packet is built and restored before the return, on every path.
NET_PACKET *EFIAPI NetBufferFromFragments(IN NET_DATA_SPAN *ExtFragment, IN UINT32 ExtNum, IN UINT32 HeadSpace,
                                          IN UINT32 HeadLen, IN NET_VECTOR_EXT_FREE ExtFree, IN VOID *Arg OPTIONAL);
EFI_STATUS EFIAPI NetBufferBuildFragmentTable(IN NET_PACKET *Nbuf, OUT NET_DATA_SPAN *ExtFragment,
                                              IN OUT UINT32 *ExtNum);
VOID EFIAPI NetBufferReserveHead(IN OUT NET_PACKET *Nbuf, IN UINT32 Len);
UINT8 *EFIAPI NetBufferAllocSpace(IN OUT NET_PACKET *Nbuf, IN UINT32 Len, IN BOOLEAN FromHead);
VOID EFIAPI NetBlockOpTrim(IN OUT NET_WINDOW *BlockOp, IN UINT32 Len, IN BOOLEAN FromHead);
UINT32 EFIAPI NetBufferTrim(IN OUT NET_PACKET *Nbuf, IN UINT32 Len, IN BOOLEAN FromHead);
UINT32 EFIAPI NetBufferCopy(IN NET_PACKET *Nbuf, IN UINT32 Offset, IN UINT32 Len, OUT UINT8 *Dest);
UINT16 EFIAPI NetBlockChecksum(IN CONST UINT8 *Bulk, IN UINT32 Len);
UINT16 EFIAPI NetChecksumAdd(IN UINT16 Checksum1, IN UINT16 Checksum2);
UINT16 EFIAPI NetBufferChecksum(IN NET_PACKET *Nbuf);
VOID EFIAPI NetBufferFreeSkipCallback(IN NET_PACKET *Nbuf);

// ---------------------------------------------------------------------------------------------
// Key/value map with recycled items

struct NET_KEY_MAP {
  EFI_LIST_ENTRY Used;      // items in insertion order
  EFI_LIST_ENTRY Recycled;  // spare items
  UINTN Count;
};

struct NET_KEY_MAP_ITEM {
  EFI_LIST_ENTRY Link;
  VOID *Key;
  VOID *Value;
};

using NET_MAP_CALLBACK = EFI_STATUS(EFIAPI *)(IN NET_KEY_MAP *Map, IN NET_KEY_MAP_ITEM *Item, IN VOID *Arg);

// Spare items are allocated this many at a time.
inline constexpr UINTN NET_MAP_BATCH_SIZE = 64;

VOID EFIAPI NetMapInitialize(IN OUT NET_KEY_MAP *Map);
EFI_STATUS EFIAPI NetMapAppend(IN OUT NET_KEY_MAP *Map, IN VOID *Key, IN VOID *Value OPTIONAL);
NET_KEY_MAP_ITEM *EFIAPI NetMapFindByKey(IN NET_KEY_MAP *Map, IN VOID *Key);
VOID *EFIAPI NetMapDropItem(IN OUT NET_KEY_MAP *Map, IN OUT NET_KEY_MAP_ITEM *Item, OUT VOID **Value OPTIONAL);
VOID *EFIAPI NetMapTakeFirst(IN OUT NET_KEY_MAP *Map, OUT VOID **Value OPTIONAL);
BOOLEAN EFIAPI NetMapHasNoItems(IN NET_KEY_MAP *Map);
EFI_STATUS EFIAPI NetMapForEach(IN NET_KEY_MAP *Map, IN NET_MAP_CALLBACK CallBack, IN VOID *Arg OPTIONAL);
VOID EFIAPI NetMapDestroy(IN OUT NET_KEY_MAP *Map);
VOID EFIAPI NetListLinkBefore(IN OUT EFI_LIST_ENTRY *PostEntry, IN OUT EFI_LIST_ENTRY *NewEntry);

// ---------------------------------------------------------------------------------------------
// IPv4 addresses, in host byte order

using IP4_ADDR = UINT32;

inline constexpr UINTN IP4_ADDR_CLASSA = 1;
inline constexpr UINTN IP4_ADDR_CLASSB = 2;
inline constexpr UINTN IP4_ADDR_CLASSC = 3;
inline constexpr UINTN IP4_ADDR_CLASSD = 4;  // multicast
inline constexpr UINTN IP4_ADDR_CLASSE = 5;
// NetMaskPrefixLength's answer for a mask that is not a contiguous prefix.
inline constexpr INTN IP4_MASK_NOT_CONTIGUOUS = 33;

extern const IP4_ADDR gIp4AllMasks[33];

UINTN EFIAPI NetGetAddressClass(IN IP4_ADDR Addr);
INTN EFIAPI NetMaskPrefixLength(IN IP4_ADDR Mask);
BOOLEAN EFIAPI NetIsIp4UnicastAddress(IN IP4_ADDR Ip, IN IP4_ADDR NetMask);
UINT16 EFIAPI ByteSwap16(IN UINT16 Value);

// Network byte order in an EFI_IPv4_ADDRESS and host order in an IP4_ADDR.
inline IP4_ADDR NetIp4FromAddress(const EFI_IPv4_ADDRESS &Address) {
  return IP4_ADDR(Address.Addr[0]) << 24 | IP4_ADDR(Address.Addr[1]) << 16 | IP4_ADDR(Address.Addr[2]) << 8 |
         Address.Addr[3];
}
inline EFI_IPv4_ADDRESS NetIp4ToAddress(IP4_ADDR Ip) {
  return {{UINT8(Ip >> 24), UINT8(Ip >> 16), UINT8(Ip >> 8), UINT8(Ip)}};
}

// ---------------------------------------------------------------------------------------------
// Text and media helpers of the shell

struct EFI_SIMPLE_NETWORK_PROTOCOL;

EFI_STATUS EFIAPI NetTextToIp4Address(IN CONST CHAR16 *Text, OUT EFI_IPv4_ADDRESS *Address);
EFI_STATUS EFIAPI NetTextToIp6Address(IN CONST CHAR16 *Text, OUT EFI_IPv6_ADDRESS *Address);
BOOLEAN EFIAPI NetIsIp6LinkLocal(IN CONST EFI_IPv6_ADDRESS *Address);
BOOLEAN EFIAPI NetIsIp6Unspecified(IN CONST EFI_IPv6_ADDRESS *Address);
EFI_HANDLE EFIAPI NetFindSnpHandle(IN EFI_HANDLE ServiceHandle, OUT EFI_SIMPLE_NETWORK_PROTOCOL **Snp OPTIONAL);
EFI_STATUS EFIAPI NetDetectMediaBySnp(IN EFI_HANDLE ServiceHandle, IN OUT BOOLEAN *MediaPresent);
// Timeout in 100-ns units; the state is read again every 100 ms while the link is settling.
EFI_STATUS EFIAPI NetMediaStateWithTimeout(IN EFI_HANDLE ServiceHandle, IN UINT64 Timeout, OUT EFI_STATUS *MediaState);

// ---------------------------------------------------------------------------------------------
// Controllers and their children

EFI_STATUS EFIAPI NetCreateServiceChild(IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN EFI_GUID *ServiceBindingGuid,
                                        IN OUT EFI_HANDLE *ChildHandle);
EFI_STATUS EFIAPI NetDestroyServiceChild(IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN EFI_GUID *ServiceBindingGuid,
                                         IN EFI_HANDLE ChildHandle);
// The controller that a driver opened ProtocolGuid of Controller for, or NULL.
EFI_HANDLE EFIAPI NetFindNicHandle(IN EFI_HANDLE Controller, IN EFI_GUID *ProtocolGuid);
UINT16 EFIAPI NetGetHandleVlanId(IN EFI_HANDLE Handle);
EFI_STATUS EFIAPI NetGetHandleMacAddress(IN EFI_HANDLE ServiceHandle, OUT EFI_MAC_ADDRESS *MacAddress,
                                         OUT UINTN *AddressSize);
// A pool text: two upper-case hex digits per byte, then "\XXXX" when the controller is on a VLAN.
EFI_STATUS EFIAPI NetGetMacString(IN EFI_HANDLE ServiceHandle, OUT CHAR16 **MacString);
// Disconnects and uninstalls the image's driver bindings; an error keeps the image loaded.
EFI_STATUS EFIAPI NetDefaultUnload(IN EFI_HANDLE ImageHandle);
