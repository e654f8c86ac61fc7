// Parameter readers and node builders shared by the node parsers.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/MemoryAllocationLib.h"

// Cuts parameter texts apart in place, turns the pieces into numbers, and builds nodes whose
// length is checked. A parser passes the address of its text cursor; each read puts a NUL over the
// separator and moves the cursor past it, so the text must be writable and parameters must be read
// in order. At the end of the text the cursor stays on the NUL, so further reads return empty
// strings and missing parameters need no special case.
CHAR16 *SplitTextAt(CHAR16 **List, CHAR16 Separator) {
  CHAR16 *Start = *List;
  CHAR16 *End = Start;
  while (*End != u'\0' && *End != Separator) {
    End++;
  }
  if (*End == Separator) {
    *End++ = u'\0';
  }
  *List = End;
  return Start;
}

CHAR16 *NextParamText(CHAR16 **List) {
  return SplitTextAt(List, u',');
}

// Skips spaces and then zeros and looks for an x, so "0x1F" is hexadecimal while "010" and "1F"
// are not.
BOOLEAN TextIsHexNumber(CONST CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  while (*Text == u'0') {
    Text++;
  }
  return *Text == u'x' || *Text == u'X';
}

UINTN TextToNumber(CONST CHAR16 *Text) {
  return TextIsHexNumber(Text) ? StrHexToNative(Text) : StrDecimalToNative(Text);
}

UINT64 TextToNumber64(CONST CHAR16 *Text) {
  return TextIsHexNumber(Text) ? StrHexToU64(Text) : StrDecimalToU64(Text);
}

UINT32 TextToEisaId(CONST CHAR16 *Text) {
  static constexpr UINTN Shifts[] = {10, 5, 0};
  UINT32 Id = 0;
  UINTN Index = 0;
  for (; Index < 3 && Text[Index] != u'\0'; Index++) {
    // Each letter is packed into 5 bits with A as 1, and the hexadecimal digits go in the upper
    // half: PNP0A03 gives 0x0A0341D0.
    Id |= static_cast<UINT32>(Text[Index] & 0x1F) << Shifts[Index];
  }
  if (Index == 3) {
    Id |= static_cast<UINT32>(StrHexToNative(Text + 3)) << 16;
  }
  return Id;
}

// Copies the NUL too and leaves the cursor just after it, so the buffer needs StrLen + 1 bytes.
VOID StrToAsciiAdvance(CONST CHAR16 *Text, CHAR8 **Cursor) {
  CHAR8 *Out = *Cursor;
  do {
    *Out++ = static_cast<CHAR8>(*Text & 0xFF);
  } while (*Text++ != u'\0');
  *Cursor = Out;
}

CHAR16 *StrCopyToPool(CONST CHAR16 *Text) {
  return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
}

BOOLEAN TextIs(CONST CHAR16 *Text, CONST CHAR16 *Word) {
  return StrCompare(Text, Word) == 0;
}

EFI_DEVICE_PATH_PROTOCOL *CreateCheckedNode(UINT8 Type, UINT8 SubType, UINTN Length) {
  // The length field of a node has 16 bits. Without this test, 0x10004 would be cut to 4 and the
  // data would overrun the node.
  if (Length > 0xFFFF) {
    return NULL;
  }
  return CreateDeviceNode(Type, SubType, static_cast<UINT16>(Length));
}

EFI_DEVICE_PATH_PROTOCOL *GenericNodeFromText(UINT8 Type, CHAR16 *Text) {
  UINT8 SubType = static_cast<UINT8>(TextToNumber(NextParamText(&Text)));
  CHAR16 *Data = NextParamText(&Text);
  UINTN DataSize = StrLen(Data) / 2;  // an odd last digit is dropped
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateCheckedNode(Type, SubType, sizeof(EFI_DEVICE_PATH_PROTOCOL) + DataSize);
  if (Node != NULL) {
    StrHexToByteArray(Data, DataSize * 2, NodeBytes(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL), DataSize);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *VendorNodeFromText(UINT8 Type, UINT8 SubType, CHAR16 *Text) {
  CHAR16 *GuidText = NextParamText(&Text);
  CHAR16 *Data = NextParamText(&Text);
  // An odd digit count reads the NUL as a digit, which fails and leaves the data zero.
  UINTN DataSize = (StrLen(Data) + 1) / 2;
  auto *Vendor = CreateNodeOf<VENDOR_DEVICE_PATH>(Type, SubType, sizeof(VENDOR_DEVICE_PATH) + DataSize);
  if (Vendor != NULL) {
    StrParseGuid(GuidText, &Vendor->Guid);
    StrHexToByteArray(Data, DataSize * 2, NodeBytes(Vendor) + sizeof(VENDOR_DEVICE_PATH), DataSize);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Vendor);
}

UINT16 SasTopologyFromText(CHAR16 **List) {
  // All four parameters are read even for NoTopology, so that a caller can go on with the
  // parameter after them.
  CHAR16 *Kind = NextParamText(List);
  CHAR16 *Location = NextParamText(List);
  CHAR16 *Connection = NextParamText(List);
  CHAR16 *DriveBay = NextParamText(List);
  if (TextIs(Kind, u"NoTopology")) {
    return 0;
  }
  if (!TextIs(Kind, u"SATA") && !TextIs(Kind, u"SAS")) {
    return static_cast<UINT16>(TextToNumber(Kind));
  }
  UINTN Bay = TextToNumber(DriveBay);
  // Bay 0 means no bay is given. "SATA,External,Direct,3" starts as 0x0202 and ends as 0x0232.
  UINTN Topology = Bay == 0 ? 0x0001 : 0x0002 + ((Bay - 1) << 8);
  if (TextIs(Kind, u"SATA")) {
    Topology |= 0x10;
  }
  if (TextIs(Location, u"External") || (!TextIs(Location, u"Internal") && (TextToNumber(Location) & 1) != 0)) {
    Topology |= 0x20;
  }
  if (TextIs(Connection, u"Expanded")) {
    Topology |= 0x40;
  } else if (!TextIs(Connection, u"Direct")) {
    Topology |= (TextToNumber(Connection) & 3) << 6;
  }
  return static_cast<UINT16>(Topology);
}
