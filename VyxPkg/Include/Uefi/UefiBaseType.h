// Base types of the UEFI specification, written for a freestanding C++20 compiler.
// Nothing here includes a system header: the images are built without any.
#pragma once

using UINT8 = __UINT8_TYPE__;
using UINT16 = __UINT16_TYPE__;
using UINT32 = __UINT32_TYPE__;
using UINT64 = __UINT64_TYPE__;
using INT8 = __INT8_TYPE__;
using INT16 = __INT16_TYPE__;
using INT32 = __INT32_TYPE__;
using INT64 = __INT64_TYPE__;
using UINTN = __UINTPTR_TYPE__;
using INTN = __INTPTR_TYPE__;
using CHAR8 = char;
using CHAR16 = char16_t;
using BOOLEAN = unsigned char;
using VOID = void;

// MAX_BIT shifts a UINTN by 63, and the table size checks elsewhere count 8-byte slots, so a
// narrower UINTN would break the status encoding and the layouts.
static_assert(sizeof(UINTN) == 8, "every target is a 64-bit machine");
static_assert(sizeof(CHAR16) == 2);
static_assert(sizeof(BOOLEAN) == 1);

// BOOLEAN is a plain byte, not bool, so it can hold values such as 2 that count as true in a
// condition yet differ from TRUE; test the value itself instead of comparing it with TRUE.
inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

#ifndef NULL
// Being nullptr, it converts to pointers but not to integers, so it cannot stand for a zero count
// or status.
#define NULL nullptr
#endif

// The images' calling convention: native on the host, where every caller and callee is ours;
// clang's Windows targets already use the UEFI convention for every function.
#define EFIAPI

#define IN
#define OUT
#define OPTIONAL
#define CONST const

using VA_LIST = __builtin_va_list;
#define VA_START(Marker, Parameter) __builtin_va_start(Marker, Parameter)
// Small integers are promoted when passed through an ellipsis, so TYPE must be the promoted type:
// a UINT8 argument is read as int or UINTN.
#define VA_ARG(Marker, TYPE) __builtin_va_arg(Marker, TYPE)
#define VA_END(Marker) __builtin_va_end(Marker)
// A copied list needs its own VA_END.
#define VA_COPY(Dest, Start) __builtin_va_copy(Dest, Start)

// A constant expression, which is why static_assert can use it to pin field offsets.
#define OFFSET_OF(TYPE, Field) ((UINTN) __builtin_offsetof(TYPE, Field))

// The first three fields are integers in machine byte order and the last is plain bytes: on a
// little-endian machine a Data1 of 0x11223344 is stored as 44 33 22 11.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

using EFI_STATUS = UINTN;
using RETURN_STATUS = UINTN;
using EFI_HANDLE = VOID *;
using EFI_EVENT = VOID *;
using EFI_TPL = UINTN;
using EFI_LBA = UINT64;
using EFI_PHYSICAL_ADDRESS = UINT64;
using EFI_VIRTUAL_ADDRESS = UINT64;

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  // Fills byte 7 so that Nanosecond starts at its aligned offset, 8.
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

// 0x07FF is 2047, outside the valid offsets of -1440 to 1440 minutes, so it cannot be mistaken for
// a real time zone.
inline constexpr INT16 EFI_UNSPECIFIED_TIMEZONE = 0x07FF;
// These two are bits of Daylight and may be set together: the first says the zone observes
// daylight saving, the second that it has been applied to this time.
inline constexpr UINT8 EFI_TIME_ADJUST_DAYLIGHT = 0x01;
inline constexpr UINT8 EFI_TIME_IN_DAYLIGHT = 0x02;

// Sized for the longest hardware address; an Ethernet address uses the first six bytes.
struct EFI_MAC_ADDRESS {
  UINT8 Addr[32];
};
struct EFI_IPv4_ADDRESS {
  UINT8 Addr[4];
};
struct EFI_IPv6_ADDRESS {
  UINT8 Addr[16];
};
// Nothing here records which form is in use, so that must be known from context. An IPv4 address
// fills only the first 4 of the 16 bytes, and the UINT32 view gives the union 4-byte alignment.
union EFI_IP_ADDRESS {
  UINT32 Addr[4];
  EFI_IPv4_ADDRESS v4;
  EFI_IPv6_ADDRESS v6;
};

// Status values. The high bit marks an error; warnings have it clear.
inline constexpr UINTN MAX_BIT = UINTN(1) << 63;
// Code 14 becomes 0x800000000000000E.
constexpr EFI_STATUS EncodeError(UINTN Code) {
  return MAX_BIT | Code;
}
constexpr EFI_STATUS EncodeWarning(UINTN Code) {
  return Code;
}
// As a signed number, a value with the high bit set is negative, so one comparison separates
// errors from success and warnings. A warning therefore passes this test as no error; compare with
// EFI_SUCCESS where it matters.
constexpr bool EFI_ERROR(EFI_STATUS Status) {
  return (INTN)Status < 0;
}
constexpr bool RETURN_ERROR(RETURN_STATUS Status) {
  return (INTN)Status < 0;
}

inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = EncodeError(1);
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = EncodeError(2);
inline constexpr EFI_STATUS EFI_UNSUPPORTED = EncodeError(3);
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EncodeError(4);
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EncodeError(5);
inline constexpr EFI_STATUS EFI_NOT_READY = EncodeError(6);
inline constexpr EFI_STATUS EFI_DEVICE_ERROR = EncodeError(7);
inline constexpr EFI_STATUS EFI_WRITE_PROTECTED = EncodeError(8);
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EncodeError(9);
inline constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EncodeError(10);
inline constexpr EFI_STATUS EFI_VOLUME_FULL = EncodeError(11);
inline constexpr EFI_STATUS EFI_NO_MEDIA = EncodeError(12);
inline constexpr EFI_STATUS EFI_MEDIA_CHANGED = EncodeError(13);
inline constexpr EFI_STATUS EFI_NOT_FOUND = EncodeError(14);
inline constexpr EFI_STATUS EFI_ACCESS_DENIED = EncodeError(15);
inline constexpr EFI_STATUS EFI_NO_RESPONSE = EncodeError(16);
inline constexpr EFI_STATUS EFI_NO_MAPPING = EncodeError(17);
inline constexpr EFI_STATUS EFI_TIMEOUT = EncodeError(18);
inline constexpr EFI_STATUS EFI_NOT_STARTED = EncodeError(19);
inline constexpr EFI_STATUS EFI_ALREADY_STARTED = EncodeError(20);
inline constexpr EFI_STATUS EFI_ABORTED = EncodeError(21);
inline constexpr EFI_STATUS EFI_ICMP_ERROR = EncodeError(22);
inline constexpr EFI_STATUS EFI_TFTP_ERROR = EncodeError(23);
inline constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EncodeError(24);
inline constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EncodeError(25);
inline constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EncodeError(26);
inline constexpr EFI_STATUS EFI_CRC_ERROR = EncodeError(27);
inline constexpr EFI_STATUS EFI_END_OF_MEDIA = EncodeError(28);
// Codes 29 and 30 are skipped, so the numbers cannot be derived by counting lines.
inline constexpr EFI_STATUS EFI_END_OF_FILE = EncodeError(31);
inline constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EncodeError(32);
inline constexpr EFI_STATUS EFI_COMPROMISED_DATA = EncodeError(33);
inline constexpr EFI_STATUS EFI_IP_ADDRESS_CONFLICT = EncodeError(34);
inline constexpr EFI_STATUS EFI_HTTP_ERROR = EncodeError(35);

// Warnings number from 1 again: this is plain 1, while EFI_LOAD_ERROR is 1 with the high bit set,
// so the number alone does not identify a status.
inline constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = EncodeWarning(1);
inline constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = EncodeWarning(2);
inline constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = EncodeWarning(3);
inline constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = EncodeWarning(4);
inline constexpr EFI_STATUS EFI_WARN_STALE_DATA = EncodeWarning(5);
inline constexpr EFI_STATUS EFI_WARN_FILE_SYSTEM = EncodeWarning(6);
inline constexpr EFI_STATUS EFI_WARN_RESET_REQUIRED = EncodeWarning(7);

// The base library speaks of the same values as RETURN_*.
inline constexpr RETURN_STATUS RETURN_SUCCESS = EFI_SUCCESS;
// EFI_STATUS and RETURN_STATUS are the same type, so values pass between them without conversion;
// only some of the error codes have a RETURN name.
inline constexpr RETURN_STATUS RETURN_LOAD_ERROR = EFI_LOAD_ERROR;
inline constexpr RETURN_STATUS RETURN_INVALID_PARAMETER = EFI_INVALID_PARAMETER;
inline constexpr RETURN_STATUS RETURN_UNSUPPORTED = EFI_UNSUPPORTED;
inline constexpr RETURN_STATUS RETURN_BAD_BUFFER_SIZE = EFI_BAD_BUFFER_SIZE;
inline constexpr RETURN_STATUS RETURN_BUFFER_TOO_SMALL = EFI_BUFFER_TOO_SMALL;
inline constexpr RETURN_STATUS RETURN_NOT_READY = EFI_NOT_READY;
inline constexpr RETURN_STATUS RETURN_DEVICE_ERROR = EFI_DEVICE_ERROR;
inline constexpr RETURN_STATUS RETURN_WRITE_PROTECTED = EFI_WRITE_PROTECTED;
inline constexpr RETURN_STATUS RETURN_OUT_OF_RESOURCES = EFI_OUT_OF_RESOURCES;
inline constexpr RETURN_STATUS RETURN_NOT_FOUND = EFI_NOT_FOUND;
inline constexpr RETURN_STATUS RETURN_ACCESS_DENIED = EFI_ACCESS_DENIED;
inline constexpr RETURN_STATUS RETURN_TIMEOUT = EFI_TIMEOUT;
inline constexpr RETURN_STATUS RETURN_ABORTED = EFI_ABORTED;
inline constexpr RETURN_STATUS RETURN_END_OF_FILE = EFI_END_OF_FILE;
