// IPv4 address rules in host byte order, and address text as typed at the shell.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/NetLib.h>

// Entry n has the n highest bits set.
constinit const IP4_ADDR gIp4AllMasks[33] = {
    0x00000000, 0x80000000, 0xC0000000, 0xE0000000, 0xF0000000, 0xF8000000, 0xFC000000, 0xFE000000, 0xFF000000,
    0xFF800000, 0xFFC00000, 0xFFE00000, 0xFFF00000, 0xFFF80000, 0xFFFC0000, 0xFFFE0000, 0xFFFF0000, 0xFFFF8000,
    0xFFFFC000, 0xFFFFE000, 0xFFFFF000, 0xFFFFF800, 0xFFFFFC00, 0xFFFFFE00, 0xFFFFFF00, 0xFFFFFF80, 0xFFFFFFC0,
    0xFFFFFFE0, 0xFFFFFFF0, 0xFFFFFFF8, 0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF,
};

UINTN EFIAPI NetGetAddressClass(IN IP4_ADDR Addr) {
  const UINT8 Top = UINT8(Addr >> 24);
  if ((Top & 0x80) == 0) {
    return IP4_ADDR_CLASSA;
  }
  if ((Top & 0xC0) == 0x80) {
    return IP4_ADDR_CLASSB;
  }
  if ((Top & 0xE0) == 0xC0) {
    return IP4_ADDR_CLASSC;
  }
  if ((Top & 0xF0) == 0xE0) {
    return IP4_ADDR_CLASSD;
  }
  return IP4_ADDR_CLASSE;
}

// The table index is the prefix length: 0xFFFFFF00 gives 24 and a zero mask gives 0. A mask with a
// gap, such as 0xFF00FF00, matches no entry.
INTN EFIAPI NetMaskPrefixLength(IN IP4_ADDR Mask) {
  for (INTN Length = 0; Length <= 32; Length++) {
    if (gIp4AllMasks[Length] == Mask) {
      return Length;
    }
  }
  return IP4_MASK_NOT_CONTIGUOUS;
}

BOOLEAN EFIAPI NetIsIp4UnicastAddress(IN IP4_ADDR Ip, IN IP4_ADDR NetMask) {
  ASSERT(NetMask != 0);
  if (Ip == 0 || Ip == 0xFFFFFFFF) {
    return FALSE;
  }
  // A /31 link has no network or broadcast address (RFC 3021).
  if (NetMaskPrefixLength(NetMask) == 31) {
    return TRUE;
  }
  const IP4_ADDR Host = Ip & ~NetMask;
  return Host != 0 && Host != ~NetMask;
}

UINT16 EFIAPI ByteSwap16(IN UINT16 Value) {
  return UINT16(Value << 8 | Value >> 8);
}

EFI_STATUS EFIAPI NetTextToIp4Address(IN CONST CHAR16 *Text, OUT EFI_IPv4_ADDRESS *Address) {
  CHAR16 *End = nullptr;
  if (Text == nullptr || Address == nullptr || RETURN_ERROR(StrParseIpv4Address(Text, &End, Address)) ||
      *End != u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetTextToIp6Address(IN CONST CHAR16 *Text, OUT EFI_IPv6_ADDRESS *Address) {
  CHAR16 *End = nullptr;
  if (Text == nullptr || Address == nullptr || RETURN_ERROR(StrParseIpv6Address(Text, &End, Address)) ||
      *End != u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Accepts only FE80 followed by 48 zero bits: FE80::1 passes, FE80:0:0:1::1 does not.
BOOLEAN EFIAPI NetIsIp6LinkLocal(IN CONST EFI_IPv6_ADDRESS *Address) {
  ASSERT_NOT_NULL(Address);
  for (UINTN Index = 2; Index < 8; Index++) {
    if (Address->Addr[Index] != 0) {
      return FALSE;
    }
  }
  return Address->Addr[0] == 0xFE && Address->Addr[1] == 0x80;
}

BOOLEAN EFIAPI NetIsIp6Unspecified(IN CONST EFI_IPv6_ADDRESS *Address) {
  ASSERT_NOT_NULL(Address);
  for (UINT8 Byte : Address->Addr) {
    if (Byte != 0) {
      return FALSE;
    }
  }
  return TRUE;
}
