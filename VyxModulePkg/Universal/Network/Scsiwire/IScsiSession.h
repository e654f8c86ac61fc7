// One iSCSI session of one connection: its settings, sequence numbers and what the login agreed.
#pragma once

#include <Uefi.h>

#include "IScsiConfig.h"
#include "IScsiPdu.h"

inline constexpr UINT32 ISCSI_LOGIN_MS = 20000;          // the connect and each login answer
inline constexpr UINT32 ISCSI_MAX_RECV_SEGMENT = 65536;  // what we declare and accept in full feature phase
inline constexpr UINT32 ISCSI_MAX_LOGIN_SEGMENT = 8192;  // the login phase's limit, and the default

struct ISCSI_SESSION {
  ISCSI_SESSION_SETTINGS Config;
  ISCSI_CHAP_CONFIG_DATA Chap;
  CHAR8 InitiatorName[ISCSI_NAME_SIZE];
  EFI_IPv4_ADDRESS PrimaryDns;  // what DHCP gave, for the boot table
  EFI_IPv4_ADDRESS SecondaryDns;
  EFI_IPv4_ADDRESS DhcpServer;
  ISCSI_CONNECTION Connection;
  UINT32 CmdSN;
  UINT32 ExpCmdSN;
  UINT32 MaxCmdSN;
  UINT32 ExpStatSN;
  UINT32 NextTag;
  UINT32 TargetMaxSegment;  // the most data the target takes in one PDU
  UINT16 Tsih;
  BOOLEAN LoggedIn;
};

// EFI_SUCCESS once the controller's link is up (a link still settling is waited for, 20 seconds at most), else
// EFI_NO_MEDIA with the reason on the debug port; a controller that cannot tell is taken to have one.
EFI_STATUS IscsiWaitForMedia(IN EFI_HANDLE Controller);
// Connects and logs in; a refusal by the target is EFI_ACCESS_DENIED with its reason on the debug port, and
// EFI_MEDIA_CHANGED means the target sent us to the address now in the settings (no connection is left).
EFI_STATUS IscsiLoginSession(IN OUT ISCSI_SESSION *Session);
// Drops the connection at once; the session must log in again before use.
VOID IscsiAbortSession(IN OUT ISCSI_SESSION *Session);
// Takes ExpCmdSN and MaxCmdSN of a target's PDU when they move forward (serial arithmetic).
VOID IscsiUpdateCmdWindow(IN OUT ISCSI_SESSION *Session, IN CONST UINT8 *Header);
