// Text forms of messaging nodes for networks.
#include "DevicePathToTextNodes.h"
#include "Library/BaseMemoryLib.h"
#include "Library/MemoryAllocationLib.h"

namespace {

// 6 and 17 are the IP protocol numbers of TCP and UDP. Other values stay numeric, so 1 is printed
// as 0x1.
VOID CatProtocol(DEVICE_PATH_TEXT_BUFFER *Str, UINT16 Protocol) {
  if (Protocol == 6) {
    TextBufferCatPrint(Str, u"TCP");
  } else if (Protocol == 17) {
    TextBufferCatPrint(Str, u"UDP");
  } else {
    TextBufferCatPrint(Str, u"0x%x", static_cast<UINT32>(Protocol));
  }
}

}  // namespace

VOID CatIPv4Address(DEVICE_PATH_TEXT_BUFFER *Str, CONST EFI_IPv4_ADDRESS *Address) {
  TextBufferCatPrint(Str, u"%d.%d.%d.%d", static_cast<UINT32>(Address->Addr[0]), static_cast<UINT32>(Address->Addr[1]),
                     static_cast<UINT32>(Address->Addr[2]), static_cast<UINT32>(Address->Addr[3]));
}

// Prints all eight groups with four digits each and never shortens runs of zeros: the loopback
// address ends in ":0000:0001", not "::1".
VOID CatIPv6Address(DEVICE_PATH_TEXT_BUFFER *Str, CONST EFI_IPv6_ADDRESS *Address) {
  for (UINTN Group = 0; Group < 8; Group++) {
    // The colon belongs to the format of every group but the first, so there is none at either
    // end. The bytes are printed in stored order, which is network order.
    TextBufferCatPrint(Str, Group == 0 ? u"%02x%02x" : u":%02x%02x", static_cast<UINT32>(Address->Addr[2 * Group]),
                       static_cast<UINT32>(Address->Addr[2 * Group + 1]));
  }
}

NODE_TO_TEXT(MacToText) {
  CONST auto *Mac = static_cast<CONST MAC_ADDR_DEVICE_PATH *>(Node);
  // Interface types 0 and 1 have six-byte addresses. For other types the length is not known here,
  // so the whole field is printed, unused bytes included.
  UINTN Size = (Mac->IfType == 0 || Mac->IfType == 1) ? 6 : sizeof(Mac->MacAddress);
  TextBufferCatPrint(Str, u"MAC(");
  CatHexBytes(Str, Mac->MacAddress.Addr, Size);
  TextBufferCatPrint(Str, u",0x%x)", static_cast<UINT32>(Mac->IfType));
}

// The remote address is printed in both forms. DisplayOnly leaves out everything after it, so the
// short text does not describe the node completely.
NODE_TO_TEXT(IPv4ToText) {
  CONST auto *IPv4 = static_cast<CONST IPv4_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"IPv4(");
  CatIPv4Address(Str, &IPv4->RemoteIpAddress);
  if (!DisplayOnly) {
    TextBufferCatPrint(Str, u",");
    CatProtocol(Str, IPv4->Protocol);
    TextBufferCatPrint(Str, u",%s,", IPv4->StaticIpAddress ? u"Static" : u"DHCP");
    CatIPv4Address(Str, &IPv4->LocalIpAddress);
    // The gateway and mask came with a later revision of the node: older nodes end before them.
    if (NodeLength(Node) >= sizeof(IPv4_DEVICE_PATH)) {
      TextBufferCatPrint(Str, u",");
      CatIPv4Address(Str, &IPv4->GatewayIpAddress);
      TextBufferCatPrint(Str, u",");
      CatIPv4Address(Str, &IPv4->SubnetMask);
    }
  }
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(IPv6ToText) {
  CONST auto *IPv6 = static_cast<CONST IPv6_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"IPv6(");
  CatIPv6Address(Str, &IPv6->RemoteIpAddress);
  if (!DisplayOnly) {
    TextBufferCatPrint(Str, u",");
    CatProtocol(Str, IPv6->Protocol);
    // 0 and 1 have their own words; every other origin value is printed as stateful.
    if (IPv6->IpAddressOrigin == 0) {
      TextBufferCatPrint(Str, u",Static,");
    } else if (IPv6->IpAddressOrigin == 1) {
      TextBufferCatPrint(Str, u",StatelessAutoConfigure,");
    } else {
      TextBufferCatPrint(Str, u",StatefulAutoConfigure,");
    }
    CatIPv6Address(Str, &IPv6->LocalIpAddress);
    // The prefix length and gateway are read only when the node is long enough to hold them;
    // shorter nodes end the text after the local address.
    if (NodeLength(Node) >= sizeof(IPv6_DEVICE_PATH)) {
      TextBufferCatPrint(Str, u",0x%x,", static_cast<UINT32>(IPv6->PrefixLength));
      CatIPv6Address(Str, &IPv6->GatewayIpAddress);
    }
  }
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(IscsiToText) {
  CONST auto *Iscsi = static_cast<CONST ISCSI_DEVICE_PATH *>(Node);
  // The target name follows the fixed structure and is printed up to its NUL.
  CONST CHAR8 *TargetName = static_cast<CONST CHAR8 *>(Node) + sizeof(ISCSI_DEVICE_PATH);
  UINT16 Options = Iscsi->LoginOption;
  TextBufferCatPrint(Str, u"iSCSI(%a,0x%x,0x", TargetName, static_cast<UINT32>(Iscsi->TargetPortalGroupTag));
  // The Lun is printed as eight separate bytes, not as a number, so the byte order of the
  // processor plays no part.
  CatHexBytes(Str, static_cast<CONST UINT8 *>(Node) + OFFSET_OF(ISCSI_DEVICE_PATH, Lun), sizeof(UINT64));
  TextBufferCatPrint(Str, u",%s,", (Options & ISCSI_LOGIN_OPTION_HEADER_DIGEST_CRC32C) ? u"CRC32C" : u"None");
  TextBufferCatPrint(Str, u"%s,", (Options & ISCSI_LOGIN_OPTION_DATA_DIGEST_CRC32C) ? u"CRC32C" : u"None");
  // The order of the tests matters: the no-authentication bit wins over the CHAP_UNI bit, and
  // CHAP_BI is what remains when neither is set. A LoginOption of 0 therefore gives
  // "None,None,CHAP_BI".
  CONST CHAR16 *Authentication = (Options & ISCSI_LOGIN_OPTION_AUTHMETHOD_NON) ? u"None"
                                 : (Options & ISCSI_LOGIN_OPTION_CHAP_UNI)     ? u"CHAP_UNI"
                                                                               : u"CHAP_BI";
  TextBufferCatPrint(Str, u"%s,", Authentication);
  TextBufferCatPrint(Str, u"%s)", Iscsi->NetworkProtocol == 0 ? u"TCP" : u"reserved");
}

NODE_TO_TEXT(VlanToText) {
  TextBufferCatPrint(Str, u"Vlan(%d)", static_cast<UINT32>(static_cast<CONST VLAN_DEVICE_PATH *>(Node)->VlanId));
}

NODE_TO_TEXT(DnsToText) {
  CONST auto *Dns = static_cast<CONST DNS_DEVICE_PATH *>(Node);
  // Each server takes a full EFI_IP_ADDRESS of 16 bytes, even for IPv4, so 32 bytes after the
  // fixed structure are two servers. An incomplete last entry is ignored, and no entries give
  // "Dns()".
  UINTN Count = (NodeLength(Node) - sizeof(DNS_DEVICE_PATH)) / sizeof(EFI_IP_ADDRESS);
  CONST UINT8 *Servers = static_cast<CONST UINT8 *>(Node) + sizeof(DNS_DEVICE_PATH);
  TextBufferCatPrint(Str, u"Dns(");
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Index > 0) {
      TextBufferCatPrint(Str, u",");
    }
    CONST UINT8 *Server = Servers + Index * sizeof(EFI_IP_ADDRESS);
    // One flag covers the whole list, so IPv4 and IPv6 servers cannot be mixed in a node. For IPv4
    // only the first four bytes of an entry are printed.
    if (Dns->IsIPv6) {
      CatIPv6Address(Str, reinterpret_cast<CONST EFI_IPv6_ADDRESS *>(Server));
    } else {
      CatIPv4Address(Str, reinterpret_cast<CONST EFI_IPv4_ADDRESS *>(Server));
    }
  }
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(UriToText) {
  // The URI has no NUL in the node; its size is whatever follows the fixed structure. The extra
  // zero byte allocated below ends it for %a, and a size of 0 gives "Uri()".
  UINTN Size = NodeLength(Node) - sizeof(URI_DEVICE_PATH);
  auto *Uri = static_cast<CHAR8 *>(PoolAllocZero(Size + 1));
  // As nothing is returned, the failed allocation is reported through the buffer.
  if (Uri == NULL) {
    Str->Failed = TRUE;
    return;
  }
  CopyMem(Uri, static_cast<CONST UINT8 *>(Node) + sizeof(URI_DEVICE_PATH), Size);
  TextBufferCatPrint(Str, u"Uri(%a)", Uri);
  PoolFree(Uri);
}

NODE_TO_TEXT(BluetoothToText) {
  CONST UINT8 *Address = static_cast<CONST BLUETOOTH_DEVICE_PATH *>(Node)->BD_ADDR;
  TextBufferCatPrint(Str, u"Bluetooth(");
  CatHexBytes(Str, Address, sizeof(BLUETOOTH_DEVICE_PATH::BD_ADDR));
  TextBufferCatPrint(Str, u")");
}

NODE_TO_TEXT(WiFiToText) {
  // A network name may fill the whole field and leave no room for a NUL, so the zeroed array is
  // one byte longer than the field.
  CHAR8 SSId[sizeof(WIFI_DEVICE_PATH::SSId) + 1] = {};
  CopyMem(SSId, static_cast<CONST WIFI_DEVICE_PATH *>(Node)->SSId, sizeof(WIFI_DEVICE_PATH::SSId));
  TextBufferCatPrint(Str, u"Wi-Fi(%a)", SSId);
}

NODE_TO_TEXT(BluetoothLeToText) {
  CONST auto *BluetoothLe = static_cast<CONST BLUETOOTH_LE_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"BluetoothLE(");
  CatHexBytes(Str, BluetoothLe->Address, sizeof(BluetoothLe->Address));
  TextBufferCatPrint(Str, u",0x%02x)", static_cast<UINT32>(BluetoothLe->Type));
}
