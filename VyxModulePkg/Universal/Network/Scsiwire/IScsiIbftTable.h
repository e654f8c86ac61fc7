// The iSCSI boot firmware table an operating system boots from: the initiator, and per session its NIC's
// addresses and its target with the CHAP names and secrets (the format carries them in the clear).
#pragma once

#include <Uefi.h>

#include "IScsiConfig.h"

inline constexpr UINTN ISCSI_IBFT_LENGTH = 2048;

// What one logged-in session puts in the table.
struct ISCSI_IBFT_SESSION {
  const ISCSI_SESSION_SETTINGS *Config;  // as the session used it (with what DHCP gave)
  const ISCSI_CHAP_CONFIG_DATA *Chap;
  const CHAR8 *InitiatorName;
  EFI_IPv4_ADDRESS PrimaryDns;
  EFI_IPv4_ADDRESS SecondaryDns;
  EFI_IPv4_ADDRESS DhcpServer;
  UINT16 VlanId;
  UINT8 Mac[6];
  UINT16 PciLocation;  // bus << 8 | device << 3 | function
};

// The number of leading one bits of a contiguous mask (network order), 0 for any other.
UINT8 IscsiMaskToPrefix(IN CONST EFI_IPv4_ADDRESS *Mask);
// The byte that makes the Length bytes of Buffer, with it, sum to 0 (the ACPI checksum).
UINT8 CheckSum8Complement(IN CONST UINT8 *Buffer, IN UINTN Length);
// The IPv4-mapped IPv6 form the table keeps addresses in.
VOID IscsiIp4ToMapped(IN CONST EFI_IPv4_ADDRESS *Ip, OUT UINT8 *Mapped);
// Fills the ISCSI_IBFT_LENGTH zeroed bytes of Table with the sessions in order, checksum included, and
// returns how many of them it holds: the structures grow up and the strings down, and a session whose
// structures and strings would meet is left out with every one after it. 0 when none fits.
UINTN IscsiBuildIbft(OUT UINT8 *Table, IN CONST UINT8 *OemId, IN UINT64 OemTableId,
                     IN CONST ISCSI_IBFT_SESSION *Sessions, IN UINTN Count);
