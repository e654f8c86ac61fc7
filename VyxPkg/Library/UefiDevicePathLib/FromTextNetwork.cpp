// Parsers of messaging node texts for networks.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"

namespace {

// The two names map to their IP protocol numbers. Any other protocol can be given as a number, so
// "6" and "TCP" store the same value.
UINT16 ProtocolFromText(CONST CHAR16 *Text) {
  if (TextIs(Text, u"UDP")) {
    return 17;
  }
  if (TextIs(Text, u"TCP")) {
    return 6;
  }
  return static_cast<UINT16>(TextToNumber(Text));
}

// Addresses of 2 x Count hexadecimal characters, bytes in text order.
VOID HexBytesFromText(CONST CHAR16 *Text, UINT8 *Bytes, UINTN Count) {
  // The digits are read as pairs, so Bytes must have room for Count bytes: 001122 with a Count of
  // 3 gives 00 11 22.
  StrHexToByteArray(Text, Count * 2, Bytes, Count);
}

// Narrows to the low byte of each character, as the node stores ASCII; never asserts on wide characters.
VOID NarrowInto(CONST CHAR16 *Text, UINTN Count, UINT8 *Bytes) {
  // No NUL is added, so callers must keep the length in some other way. A character above 0xFF
  // loses its high byte: 0x0141 is stored as 0x41.
  for (UINTN Index = 0; Index < Count; Index++) {
    Bytes[Index] = static_cast<UINT8>(Text[Index] & 0xFF);
  }
}

}  // namespace

NODE_FROM_TEXT(MacFromText) {
  CHAR16 *Address = NextParamText(&Text);
  CHAR16 *IfType = NextParamText(&Text);
  auto *Mac = CreateNodeOf<MAC_ADDR_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP);
  if (Mac != NULL) {
    Mac->IfType = static_cast<UINT8>(TextToNumber(IfType));
    // Interface types 0 and 1 take 6 address bytes, which is 12 digits; other types take the whole
    // address field. The test uses the stored byte, so IfType must be set before this line.
    UINTN Size = (Mac->IfType == 0 || Mac->IfType == 1) ? 6 : sizeof(Mac->MacAddress);
    HexBytesFromText(Address, Mac->MacAddress.Addr, Size);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Mac);
}

NODE_FROM_TEXT(IPv4FromText) {
  CHAR16 *Remote = NextParamText(&Text);
  CHAR16 *Protocol = NextParamText(&Text);
  CHAR16 *Origin = NextParamText(&Text);
  CHAR16 *Local = NextParamText(&Text);
  CHAR16 *Gateway = NextParamText(&Text);
  CHAR16 *Mask = NextParamText(&Text);
  auto *IPv4 = CreateNodeOf<IPv4_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPv4_DP);
  if (IPv4 == NULL) {
    return NULL;
  }
  // One local is reused for every address and cleared before each parse. Without the clearing, a
  // parse that writes nothing would pass the previous address on to the next field.
  EFI_IPv4_ADDRESS Address = {};
  StrParseIpv4Address(Remote, NULL, &Address);
  IPv4->RemoteIpAddress = Address;
  IPv4->Protocol = ProtocolFromText(Protocol);
  // Only the word Static sets the flag; other text, including an empty parameter, gives FALSE.
  IPv4->StaticIpAddress = TextIs(Origin, u"Static") ? TRUE : FALSE;
  Address = {};
  StrParseIpv4Address(Local, NULL, &Address);
  IPv4->LocalIpAddress = Address;
  // Gateway and mask are optional but go together. If either is empty, neither is parsed and both
  // fields are left as they were created.
  if (*Gateway != u'\0' && *Mask != u'\0') {
    Address = {};
    StrParseIpv4Address(Gateway, NULL, &Address);
    IPv4->GatewayIpAddress = Address;
    Address = {};
    StrParseIpv4Address(Mask, NULL, &Address);
    IPv4->SubnetMask = Address;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(IPv4);
}

NODE_FROM_TEXT(IPv6FromText) {
  CHAR16 *Remote = NextParamText(&Text);
  CHAR16 *Protocol = NextParamText(&Text);
  CHAR16 *Origin = NextParamText(&Text);
  CHAR16 *Local = NextParamText(&Text);
  CHAR16 *Prefix = NextParamText(&Text);
  CHAR16 *Gateway = NextParamText(&Text);
  auto *IPv6 = CreateNodeOf<IPv6_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPv6_DP);
  if (IPv6 == NULL) {
    return NULL;
  }
  EFI_IPv6_ADDRESS Address = {};
  StrParseIpv6Address(Remote, NULL, &Address);
  IPv6->RemoteIpAddress = Address;
  IPv6->Protocol = ProtocolFromText(Protocol);
  // Static gives 0 and StatelessAutoConfigure gives 1. Everything else, including an empty
  // parameter, ends up as 2.
  IPv6->IpAddressOrigin = TextIs(Origin, u"Static") ? 0 : TextIs(Origin, u"StatelessAutoConfigure") ? 1 : 2;
  Address = {};
  StrParseIpv6Address(Local, NULL, &Address);
  IPv6->LocalIpAddress = Address;
  // The prefix length and the gateway are optional as a pair, so a prefix without a gateway is
  // ignored.
  if (*Prefix != u'\0' && *Gateway != u'\0') {
    IPv6->PrefixLength = static_cast<UINT8>(TextToNumber(Prefix));
    Address = {};
    StrParseIpv6Address(Gateway, NULL, &Address);
    IPv6->GatewayIpAddress = Address;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(IPv6);
}

NODE_FROM_TEXT(IscsiFromText) {
  CHAR16 *Name = NextParamText(&Text);
  CHAR16 *PortalGroup = NextParamText(&Text);
  CHAR16 *Lun = NextParamText(&Text);
  CHAR16 *HeaderDigest = NextParamText(&Text);
  CHAR16 *DataDigest = NextParamText(&Text);
  CHAR16 *Authentication = NextParamText(&Text);
  CHAR16 *Protocol = NextParamText(&Text);
  // The target name follows the fixed part of the node as one byte per character. The extra byte
  // holds the NUL that StrToAsciiAdvance writes.
  auto *Iscsi = CreateNodeOf<ISCSI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP,
                                                sizeof(ISCSI_DEVICE_PATH) + StrLen(Name) + 1);
  if (Iscsi == NULL) {
    return NULL;
  }
  CHAR8 *TargetName = reinterpret_cast<CHAR8 *>(Iscsi) + sizeof(ISCSI_DEVICE_PATH);
  StrToAsciiAdvance(Name, &TargetName);
  Iscsi->TargetPortalGroupTag = static_cast<UINT16>(TextToNumber(PortalGroup));
  // The LUN is stored with its bytes reversed, so on a little-endian machine a value of 1 has its
  // 01 in the last of the eight bytes.
  Iscsi->Lun = ByteSwap64(TextToNumber64(Lun));
  // The options start at zero and collect flags, so a digest text other than CRC32C adds nothing.
  // An authentication text other than None or CHAP_UNI adds no flag either.
  UINT16 Options = 0;
  if (TextIs(HeaderDigest, u"CRC32C")) {
    Options |= ISCSI_LOGIN_OPTION_HEADER_DIGEST_CRC32C;
  }
  if (TextIs(DataDigest, u"CRC32C")) {
    Options |= ISCSI_LOGIN_OPTION_DATA_DIGEST_CRC32C;
  }
  if (TextIs(Authentication, u"None")) {
    Options |= ISCSI_LOGIN_OPTION_AUTHMETHOD_NON;
  } else if (TextIs(Authentication, u"CHAP_UNI")) {
    Options |= ISCSI_LOGIN_OPTION_CHAP_UNI;
  }
  Iscsi->LoginOption = Options;
  // A missing protocol counts as TCP and gives 0, so shorter texts without the last parameter
  // still parse. Any other text gives 1.
  Iscsi->NetworkProtocol = (*Protocol == u'\0' || TextIs(Protocol, u"TCP")) ? 0 : 1;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Iscsi);
}

NODE_FROM_TEXT(VlanFromText) {
  auto *Vlan = CreateNodeOf<VLAN_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VLAN_DP);
  if (Vlan != NULL) {
    Vlan->VlanId = static_cast<UINT16>(TextToNumber(NextParamText(&Text)));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Vlan);
}

NODE_FROM_TEXT(DnsFromText) {
  // An empty text would otherwise count as one server, because Count starts at 1.
  if (*Text == u'\0') {
    return NULL;
  }
  UINTN Count = 1;
  BOOLEAN IsIPv6 = FALSE;
  BOOLEAN FamilyKnown = FALSE;
  // The servers must be counted before NextParamText runs, since it overwrites the commas with
  // NULs. Two addresses with one comma between them give a Count of 2.
  for (CONST CHAR16 *Scan = Text; *Scan != u'\0'; Scan++) {
    if (*Scan == u',') {
      Count++;
    } else if (!FamilyKnown && (*Scan == u'.' || *Scan == u':')) {
      // The first dot or colon settles the address family for the whole list. Later ones are
      // ignored, so an IPv6 address with a dotted tail is still taken as IPv6.
      FamilyKnown = TRUE;
      IsIPv6 = *Scan == u':';
    }
  }
  auto *Dns = CreateNodeOf<DNS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_DNS_DP,
                                            sizeof(DNS_DEVICE_PATH) + Count * sizeof(EFI_IP_ADDRESS));
  if (Dns == NULL) {
    return NULL;
  }
  Dns->IsIPv6 = IsIPv6;
  UINT8 *Servers = NodeBytes(Dns) + sizeof(DNS_DEVICE_PATH);
  // There is one slot for each counted entry, and an empty entry takes a slot too. Address is
  // cleared for each server, so an IPv4 entry leaves the rest of its slot zero.
  for (UINTN Index = 0; Index < Count; Index++) {
    CHAR16 *Server = NextParamText(&Text);
    EFI_IP_ADDRESS Address = {};
    if (IsIPv6) {
      StrParseIpv6Address(Server, NULL, &Address.v6);
    } else {
      StrParseIpv4Address(Server, NULL, &Address.v4);
    }
    CopyMem(Servers + Index * sizeof(EFI_IP_ADDRESS), &Address, sizeof(Address));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Dns);
}

NODE_FROM_TEXT(UriFromText) {
  // The whole text is the URI and is not split, so commas stay in it. The node length alone marks
  // where the URI ends, as no NUL is stored, and a URI too long for the 16-bit length gives NULL.
  UINTN Length = StrLen(Text);
  EFI_DEVICE_PATH_PROTOCOL *Uri =
      CreateCheckedNode(MESSAGING_DEVICE_PATH, MSG_URI_DP, sizeof(URI_DEVICE_PATH) + Length);
  if (Uri != NULL) {
    NarrowInto(Text, Length, NodeBytes(Uri) + sizeof(URI_DEVICE_PATH));
  }
  return Uri;
}

NODE_FROM_TEXT(BluetoothFromText) {
  auto *Bluetooth = CreateNodeOf<BLUETOOTH_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP);
  if (Bluetooth != NULL) {
    HexBytesFromText(NextParamText(&Text), Bluetooth->BD_ADDR, sizeof(Bluetooth->BD_ADDR));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bluetooth);
}

NODE_FROM_TEXT(WiFiFromText) {
  CHAR16 *SSId = NextParamText(&Text);
  auto *WiFi = CreateNodeOf<WIFI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_WIFI_DP);
  if (WiFi != NULL) {
    // The name is cut to the size of the field, and a name that fills it has no NUL after it.
    NarrowInto(SSId, StrnLenS(SSId, sizeof(WiFi->SSId)), WiFi->SSId);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(WiFi);
}

NODE_FROM_TEXT(BluetoothLeFromText) {
  CHAR16 *Address = NextParamText(&Text);
  CHAR16 *Type = NextParamText(&Text);
  auto *BluetoothLe = CreateNodeOf<BLUETOOTH_LE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP);
  if (BluetoothLe != NULL) {
    // The address is plain hexadecimal digits, two for each byte of the field, while the type
    // below may be decimal or have a 0x prefix.
    HexBytesFromText(Address, BluetoothLe->Address, sizeof(BluetoothLe->Address));
    BluetoothLe->Type = static_cast<UINT8>(TextToNumber(Type));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(BluetoothLe);
}
