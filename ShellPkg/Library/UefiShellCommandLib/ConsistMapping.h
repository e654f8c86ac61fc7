// Consistent mapping names inside the command library: the work record of one name, the node table that
// serialises device-path nodes into it, and the text rules the serialisers share.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

enum CONSIST_MEDIA_TYPE : UINT32 {
  ConsistMediaUnspecified = 0,
  ConsistMediaFloppy = 1,
  ConsistMediaHardDisk = 2,
  ConsistMediaCdRom = 3,
  ConsistMediaMax = 4,
};

// A pool string grown by appending; Size counts its bytes with the NUL (0 while Str is NULL).
struct CONSIST_TEXT {
  CHAR16 *Str;
  UINTN Size;
};

struct CONSIST_NAME_STATE {
  UINTN HardwareIndex;
  UINT32 MediaType;
  CONSIST_TEXT SerialText;
  BOOLEAN NextAsDigits;  // the next value as decimal digits (TRUE) or as letters (FALSE)
};

using CONSIST_APPEND_SERIAL = EFI_STATUS (*)(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node, IN OUT CONSIST_NAME_STATE *State,
                                             IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// One row of the node table. A node shorter than MinimumLength is malformed and fails its serialiser.
struct CONSIST_NODE_HANDLER {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  CONSIST_APPEND_SERIAL AppendSerial;
};

// The serialiser of Node's kind; a kind the table does not know appends nothing.
CONSIST_APPEND_SERIAL ConsistMappingSerialiser(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node);

// Only the hardware-instance nodes of DevicePath, each preceded by one end-of-instance node for every node
// skipped before it; a new pool path, or NULL.
EFI_DEVICE_PATH_PROTOCOL *ConsistMappingHardwarePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// Formats (at most 2047 characters) and appends to Text; EFI_OUT_OF_RESOURCES leaves Text as it was.
EFI_STATUS ConsistTextAppendFormat(IN OUT CONSIST_TEXT *Text, IN CONST CHAR16 *Format, ...);
// Value as decimal digits or letters, as State says; the mode flips after a successful append.
EFI_STATUS ConsistAppendNumber(IN OUT CONSIST_NAME_STATE *State, IN UINT64 Value);
// Value in base 25 with the letters a (0) to y (24), most significant first, without leading a.
EFI_STATUS ConsistAppendLetters(IN OUT CONSIST_TEXT *Text, IN UINT64 Value);
// A text of hexadecimal digits re-spelt as digits or letters, as State says; other characters are dropped.
EFI_STATUS ConsistAppendHexText(IN OUT CONSIST_NAME_STATE *State, IN CONST CHAR16 *Text);
