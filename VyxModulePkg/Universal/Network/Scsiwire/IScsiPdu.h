// iSCSI PDUs on one TCP connection: the basic header's fields, sending a header with its data, and
// receiving headers and data with a time limit. Every length the target sends is checked before use.
#pragma once

#include <Uefi.h>
#include <Protocol/Tcp4.h>

inline constexpr UINT32 ISCSI_BHS_SIZE = 48;
inline constexpr UINT8 ISCSI_OP_NOP_OUT = 0x00;
inline constexpr UINT8 ISCSI_OP_SCSI_COMMAND = 0x01;
inline constexpr UINT8 ISCSI_OP_LOGIN_REQUEST = 0x03;
inline constexpr UINT8 ISCSI_OP_SCSI_DATA_OUT = 0x05;
inline constexpr UINT8 ISCSI_OP_NOP_IN = 0x20;
inline constexpr UINT8 ISCSI_OP_SCSI_RESPONSE = 0x21;
inline constexpr UINT8 ISCSI_OP_LOGIN_RESPONSE = 0x23;
inline constexpr UINT8 ISCSI_OP_SCSI_DATA_IN = 0x25;
inline constexpr UINT8 ISCSI_OP_R2T = 0x31;
inline constexpr UINT8 ISCSI_OP_ASYNC_MESSAGE = 0x32;
inline constexpr UINT8 ISCSI_OP_REJECT = 0x3f;
inline constexpr UINT8 ISCSI_IMMEDIATE = 0x40;
inline constexpr UINT8 ISCSI_OPCODE_MASK = 0x3f;
inline constexpr UINT32 ISCSI_RESERVED_TAG = 0xffffffff;

struct ISCSI_CONNECTION {
  EFI_HANDLE Controller;
  EFI_HANDLE Image;
  EFI_HANDLE TcpHandle;
  EFI_TCP4_PROTOCOL *Tcp;
  EFI_EVENT Done;
};

inline UINT32 IscsiGet32(const UINT8 *Bytes) {
  return static_cast<UINT32>(Bytes[0]) << 24 | static_cast<UINT32>(Bytes[1]) << 16 |
         static_cast<UINT32>(Bytes[2]) << 8 | Bytes[3];
}
inline UINT32 IscsiGet24(const UINT8 *Bytes) {
  return static_cast<UINT32>(Bytes[0]) << 16 | static_cast<UINT32>(Bytes[1]) << 8 | Bytes[2];
}
inline VOID IscsiPut32(UINT8 *Bytes, UINT32 Value) {
  Bytes[0] = static_cast<UINT8>(Value >> 24);
  Bytes[1] = static_cast<UINT8>(Value >> 16);
  Bytes[2] = static_cast<UINT8>(Value >> 8);
  Bytes[3] = static_cast<UINT8>(Value);
}
inline VOID IscsiPut24(UINT8 *Bytes, UINT32 Value) {
  Bytes[0] = static_cast<UINT8>(Value >> 16);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
  Bytes[2] = static_cast<UINT8>(Value);
}
// Data segments are padded to four bytes.
inline UINT32 IscsiPadded(UINT32 Length) {
  return (Length + 3) & ~3U;
}

// A TCP child of Controller connected from Local/Mask to Target:Port within Milliseconds, through Gateway
// (0.0.0.0: none) when the target is not on the link.
EFI_STATUS IscsiConnect(IN OUT ISCSI_CONNECTION *Connection, IN CONST EFI_IPv4_ADDRESS &Local,
                        IN CONST EFI_IPv4_ADDRESS &Mask, IN CONST EFI_IPv4_ADDRESS &Gateway,
                        IN CONST EFI_IPv4_ADDRESS &Target, IN UINT16 Port, IN UINTN Milliseconds);
// Aborts the connection (RST) and destroys the TCP child.
VOID IscsiDisconnect(IN OUT ISCSI_CONNECTION *Connection);
// The 48-byte header, then DataLength bytes of Data and the padding, pushed.
EFI_STATUS IscsiSendPdu(IN ISCSI_CONNECTION *Connection, IN CONST UINT8 *Header, IN CONST VOID *Data,
                        IN UINT32 DataLength, IN UINTN Milliseconds);
// Reads exactly Length bytes into Buffer (NULL: discards them) within Milliseconds.
EFI_STATUS IscsiReceiveBytes(IN ISCSI_CONNECTION *Connection, OUT VOID *Buffer, IN UINT32 Length,
                             IN UINTN Milliseconds);
// The next PDU's header with its additional headers read and dropped; *DataLength is its data segment's
// length, EFI_PROTOCOL_ERROR when that exceeds MaxData. The caller reads the data (IscsiReceiveData).
EFI_STATUS IscsiReceiveHeader(IN ISCSI_CONNECTION *Connection, OUT UINT8 *Header, IN UINT32 MaxData,
                              OUT UINT32 *DataLength, IN UINTN Milliseconds);
// Length bytes of a data segment into Buffer (NULL: discards them), then its padding.
EFI_STATUS IscsiReceiveData(IN ISCSI_CONNECTION *Connection, OUT VOID *Buffer, IN UINT32 Length, IN UINTN Milliseconds);
