// The base library: plain and bounded strings, text-to-number parsers, linked lists,
// 64-bit arithmetic, byte order and unaligned access. Nothing here allocates.
#pragma once

#include <Uefi.h>

// The longest string, capacity or parsed text that any function accepts, in characters.
inline constexpr UINTN _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength = 1000000;
inline constexpr UINTN _gPcd_FixedAtBuild_PcdMaximumAsciiStringLength = 1000000;

// Plain strings.
UINTN EFIAPI StrLen(IN CONST CHAR16 *String);
UINTN EFIAPI StrSize(IN CONST CHAR16 *String);
UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String);
INTN EFIAPI StrCompare(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString);
INTN EFIAPI StrnCompare(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString, IN UINTN Length);
CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString);
INTN EFIAPI AsciiStrCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStrnCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length);
INTN EFIAPI AsciiStriCompare(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
// Conversions that drop the parser's status: no digits give 0, overflow gives all ones.
UINTN EFIAPI StrHexToNative(IN CONST CHAR16 *String);
UINTN EFIAPI StrDecimalToNative(IN CONST CHAR16 *String);
UINT64 EFIAPI StrHexToU64(IN CONST CHAR16 *String);
UINTN EFIAPI AsciiHexToUintn(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiDecimalToUintn(IN CONST CHAR8 *String);

// Bounded strings: each check asserts first, then returns its status when assertions are off.
// A failure never writes the destination.
UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxCount);
UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxCount);
RETURN_STATUS EFIAPI StrCopyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source);
RETURN_STATUS EFIAPI StrnCopyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length);
RETURN_STATUS EFIAPI StrAppendS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source);
RETURN_STATUS EFIAPI StrnAppendS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source,
                                 IN UINTN Length);
RETURN_STATUS EFIAPI AsciiStrCopyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source);
// Widens an 8-bit string into Destination (DestMax characters with the NUL).
RETURN_STATUS EFIAPI AsciiToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination, IN UINTN DestMax);
RETURN_STATUS EFIAPI StrToAsciiCopyS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination, IN UINTN DestMax);
BOOLEAN EFIAPI InternalSafeStringNoStrOverlap(IN CHAR16 *First, IN UINTN FirstCount, IN CHAR16 *Second,
                                              IN UINTN SecondCount);
BOOLEAN EFIAPI InternalSafeStringIsOverlap(IN VOID *Base1, IN UINTN Size1, IN VOID *Base2, IN UINTN Size2);

// Text parsers.
BOOLEAN EFIAPI IsHexDigitChar(IN CHAR16 Digit);
UINTN EFIAPI HexDigitValue(IN CHAR16 Digit);
RETURN_STATUS EFIAPI StrHexToByteArray(IN CONST CHAR16 *String, IN UINTN Length, OUT UINT8 *Buffer,
                                       IN UINTN MaxBufferSize);
RETURN_STATUS EFIAPI StrParseGuid(IN CONST CHAR16 *String, OUT EFI_GUID *Guid);
RETURN_STATUS EFIAPI StrHexParseUintnS(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI StrHexParseU64S(IN CONST CHAR16 *String, OUT UINT64 *Data);
RETURN_STATUS EFIAPI StrDecimalParseUintnS(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL, OUT UINTN *Data);
UINT64 EFIAPI StrDecimalToU64(IN CONST CHAR16 *String);
RETURN_STATUS EFIAPI StrParseIpv4Address(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL,
                                         OUT EFI_IPv4_ADDRESS *Address);
RETURN_STATUS EFIAPI StrParseIpv6Address(IN CONST CHAR16 *String, OUT CHAR16 **StopAt OPTIONAL,
                                         OUT EFI_IPv6_ADDRESS *Address);

// Circular doubly linked lists with a head node; every operation validates the list first.
struct EFI_LIST_ENTRY {
  EFI_LIST_ENTRY *ForwardLink;
  EFI_LIST_ENTRY *BackLink;
};

// A valid list returns to its head within ListWalkLimit - 1 forward steps.
inline constexpr UINTN ListWalkLimit = 1000000;

BOOLEAN EFIAPI InternalBaseLibIsListValid(IN CONST EFI_LIST_ENTRY *List);
EFI_LIST_ENTRY *EFIAPI InitListHead(IN OUT EFI_LIST_ENTRY *ListHead);
EFI_LIST_ENTRY *EFIAPI InsertEntryAtHead(IN OUT EFI_LIST_ENTRY *ListHead, IN OUT EFI_LIST_ENTRY *Entry);
EFI_LIST_ENTRY *EFIAPI InsertEntryAtTail(IN OUT EFI_LIST_ENTRY *ListHead, IN OUT EFI_LIST_ENTRY *Entry);
EFI_LIST_ENTRY *EFIAPI RemoveListEntry(IN CONST EFI_LIST_ENTRY *Entry);
EFI_LIST_ENTRY *EFIAPI GetFirstNode(IN CONST EFI_LIST_ENTRY *List);
EFI_LIST_ENTRY *EFIAPI GetNextNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node);
EFI_LIST_ENTRY *EFIAPI GetPreviousNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node);
BOOLEAN EFIAPI IsListEmpty(IN CONST EFI_LIST_ENTRY *ListHead);
BOOLEAN EFIAPI IsNodeListHead(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node);
BOOLEAN EFIAPI IsLastNode(IN CONST EFI_LIST_ENTRY *List, IN CONST EFI_LIST_ENTRY *Node);
EFI_LIST_ENTRY *EFIAPI ListSwapEntries(IN OUT EFI_LIST_ENTRY *FirstEntry, IN OUT EFI_LIST_ENTRY *SecondEntry);

// 64-bit arithmetic and byte order.
UINT64 EFIAPI MulU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier);
UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor, OUT UINT32 *Remainder OPTIONAL);
UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor);
UINT32 EFIAPI RemU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
UINT64 EFIAPI PagesToBytes(IN UINT64 Pages);
UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count);
UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count);
UINT32 EFIAPI ByteSwap32(IN UINT32 Value);
UINT64 EFIAPI ByteSwap64(IN UINT64 Value);

// Little-endian values at any address.
UINT16 EFIAPI UnalignedRead16(IN CONST VOID *Buffer);
UINT16 EFIAPI UnalignedWrite16(OUT VOID *Buffer, IN UINT16 Value);
UINT32 EFIAPI UnalignedRead32(IN CONST VOID *Buffer);
UINT32 EFIAPI UnalignedWrite32(OUT VOID *Buffer, IN UINT32 Value);
UINT64 EFIAPI UnalignedRead64(IN CONST VOID *Buffer);
UINT64 EFIAPI UnalignedWrite64(OUT VOID *Buffer, IN UINT64 Value);
