// Accessors of a single node. Nodes are byte-packed, so Length is assembled from its two bytes.
#include <Library/DevicePathLib.h>
#include <Library/DebugLib.h>

namespace {

// Asserts that Node is not NULL, then views it as a header. The type, sub-type and size readers
// all go through here.
const EFI_DEVICE_PATH_PROTOCOL *AsNode(CONST VOID *Node) {
  ASSERT_NOT_NULL(Node);
  return static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node);
}

}  // namespace

UINT8 EFIAPI DevicePathType(IN CONST VOID *Node) {
  return AsNode(Node)->Type;
}

UINT8 EFIAPI DevicePathSubType(IN CONST VOID *Node) {
  return AsNode(Node)->SubType;
}

// The low byte comes first and the result counts the header too: bytes 0x2C, 0x01 give 0x012C, or
// 300.
UINTN EFIAPI DevicePathNodeSize(IN CONST VOID *Node) {
  const EFI_DEVICE_PATH_PROTOCOL *Header = AsNode(Node);
  return UINTN(Header->Length[0]) | (UINTN(Header->Length[1]) << 8);
}

// Steps by the node's own length with no bound check. A length of 0 would return the same node for
// ever, so walk only a path that IsDevicePathWellFormed accepts.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI DevicePathNextNode(IN CONST VOID *Node) {
  const UINTN Size = DevicePathNodeSize(Node);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<UINT8 *>(static_cast<const UINT8 *>(Node)) + Size);
}

// True for both end kinds, so a loop on it stops at an instance boundary as well.
BOOLEAN EFIAPI IsEndTypeDevicePathNode(IN CONST VOID *Node) {
  return DevicePathType(Node) == END_DEVICE_PATH_TYPE ? TRUE : FALSE;
}

// An instance end does not count here; more nodes follow it.
BOOLEAN EFIAPI IsDevicePathEnd(IN CONST VOID *Node) {
  return IsEndTypeDevicePathNode(Node) && DevicePathSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE ? TRUE : FALSE;
}

VOID *EFIAPI DevicePathSetEnd(OUT VOID *Node) {
  ASSERT_NOT_NULL(Node);
  auto *End = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  DevicePathNodeSetSize(End, END_DEVICE_PATH_LENGTH);
  return Node;
}

// Length includes the header, so the valid range is 4 to 0xFFFF.
UINT16 EFIAPI DevicePathNodeSetSize(IN OUT VOID *Node, IN UINTN Length) {
  ASSERT_NOT_NULL(Node);
  // The expression is reported as written, spacing included.
  // clang-format off
  ASSERT((Length >= sizeof (EFI_DEVICE_PATH_PROTOCOL)) && (Length < 0x00010000));
  // clang-format on
  auto *Header = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
  Header->Length[0] = UINT8(Length);
  Header->Length[1] = UINT8(Length >> 8);
  return UINT16(Length);
}
