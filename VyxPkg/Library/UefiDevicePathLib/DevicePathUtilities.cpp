// Checking, measuring, copying and joining whole device paths.
#include <Library/DevicePathLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

// The bound of a walk that has no buffer size: the end of the address space.
constexpr UINTN AddressSpaceEnd = ~UINTN(0);

// Gives a byte view for offset arithmetic and drops const; callers that were handed a const path
// must not write through the result.
UINT8 *Bytes(CONST VOID *Pointer) {
  return const_cast<UINT8 *>(static_cast<const UINT8 *>(Pointer));
}

// The first end node of any kind; the path must be well formed.
EFI_DEVICE_PATH_PROTOCOL *FirstEndNode(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  auto *Node = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath);
  while (!IsEndTypeDevicePathNode(Node)) {
    Node = DevicePathNextNode(Node);
  }
  return Node;
}

// A path of just the end node, or NULL when the allocation fails. The append functions return it
// when both of their inputs are NULL.
EFI_DEVICE_PATH_PROTOCOL *EmptyPath() {
  auto *End = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAlloc(END_DEVICE_PATH_LENGTH));
  if (End != nullptr) {
    DevicePathSetEnd(End);
  }
  return End;
}

}  // namespace

// Walks node by node up to the end of the entire path; instance ends are passed like ordinary
// nodes. A MaxSize of 0 means no known size, so only the node lengths are checked. With MaxSize
// 12, an 8-byte node and its 4-byte end node pass; with 11 the first node is already refused, as 8
// is more than 11 - 4.
BOOLEAN EFIAPI IsDevicePathWellFormed(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN UINTN MaxSize) {
  ASSERT_NOT_NULL(DevicePath);
  // Every node, the end node included, must lie inside Limit; the header is read only once it does.
  const UINTN Limit = MaxSize == 0 ? AddressSpaceEnd : MaxSize;
  UINTN Offset = 0;
  for (;;) {
    // Offset never exceeds Limit, so the subtraction cannot wrap. Comparing the space left also
    // avoids adding to Offset, which could overflow when Limit is the end of the address space.
    if (Limit - Offset < END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    const UINT8 *Node = Bytes(DevicePath) + Offset;
    const UINTN Length = DevicePathNodeSize(Node);
    if (IsDevicePathEnd(Node)) {
      // The final end node must be exactly 4 bytes, because the joining functions cut off or
      // rewrite that many bytes at the end of a path.
      return Length == END_DEVICE_PATH_LENGTH ? TRUE : FALSE;
    }
    // A node must leave room for the end node that has to follow it.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Length > Limit - Offset - END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    Offset += Length;
  }
}

// Size in bytes with every instance and the final end node included. A result of 0 stands for a
// NULL or malformed path; a valid path has at least 4 bytes.
UINTN EFIAPI GetDevicePathSize(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL) {
  if (DevicePath == nullptr || !IsDevicePathWellFormed(DevicePath, 0)) {
    return 0;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath;
  while (!IsDevicePathEnd(Node)) {
    Node = DevicePathNextNode(Node);
  }
  return UINTN(Bytes(Node) - Bytes(DevicePath)) + DevicePathNodeSize(Node);
}

// The copy is a separate pool block for the caller to free. NULL means a missing or malformed path
// or a failed allocation.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI DuplicateDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL) {
  const UINTN Size = GetDevicePathSize(DevicePath);
  if (Size == 0) {
    return nullptr;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocCopy(Size, DevicePath));
}

// Returns a new path and leaves both inputs untouched. A NULL input counts as absent, but a
// malformed one makes the result NULL.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *First OPTIONAL,
                                                  IN CONST EFI_DEVICE_PATH_PROTOCOL *Second OPTIONAL) {
  if (First == nullptr) {
    return Second == nullptr ? EmptyPath() : DuplicateDevicePath(Second);
  }
  if (Second == nullptr) {
    return DuplicateDevicePath(First);
  }
  const UINTN FirstSize = GetDevicePathSize(First);
  const UINTN SecondSize = GetDevicePathSize(Second);
  if (FirstSize == 0 || SecondSize == 0) {
    return nullptr;
  }
  // Second overwrites First's final end node.
  const UINTN Kept = FirstSize - END_DEVICE_PATH_LENGTH;
  // For sizes 20 and 12, 16 bytes of First are kept and the block is 28 bytes, ending in Second's
  // own end node.
  auto *Joined = static_cast<UINT8 *>(PoolAlloc(Kept + SecondSize));
  if (Joined == nullptr) {
    return nullptr;
  }
  CopyMem(Joined, First, Kept);
  CopyMem(Joined + Kept, Second, SecondSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined);
}

// Wraps the node in a temporary path of its own, so that AppendDevicePath does the checking and
// joining. A NULL DevicePath therefore gives a path with just this node.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDeviceNode(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                                  IN CONST EFI_DEVICE_PATH_PROTOCOL *Node OPTIONAL) {
  if (Node == nullptr) {
    return DevicePath == nullptr ? EmptyPath() : DuplicateDevicePath(DevicePath);
  }
  // A node shorter than its header would vanish or corrupt the result.
  const UINTN NodeLength = DevicePathNodeSize(Node);
  if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return nullptr;
  }
  auto *NodePath = static_cast<UINT8 *>(PoolAlloc(NodeLength + END_DEVICE_PATH_LENGTH));
  if (NodePath == nullptr) {
    return nullptr;
  }
  CopyMem(NodePath, Node, NodeLength);
  DevicePathSetEnd(NodePath + NodeLength);
  EFI_DEVICE_PATH_PROTOCOL *Result =
      AppendDevicePath(DevicePath, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(NodePath));
  // AppendDevicePath returned its own copy, so the temporary goes whether or not the join worked.
  PoolFree(NodePath);
  return Result;
}

// Length is the whole node, header included. The data after the header starts as zeros, and NULL
// is returned for a length below the header or a failed allocation.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI CreateDeviceNode(IN UINT8 Type, IN UINT8 SubType, IN UINT16 Length) {
  if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return nullptr;
  }
  auto *Node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocZero(Length));
  if (Node != nullptr) {
    Node->Type = Type;
    Node->SubType = SubType;
    DevicePathNodeSetSize(Node, Length);
  }
  return Node;
}

// Copies out the first instance and moves *DevicePath to the next one, or to NULL after the last,
// so callers loop until it is NULL. The caller frees each copy and must keep its own pointer to
// the original path, which is not freed here. On failure Size is 0 and *DevicePath stays where it
// was.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextDevicePathInstance(IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath, OUT UINTN *Size) {
  ASSERT_NOT_NULL(Size);
  *Size = 0;
  if (DevicePath == nullptr || *DevicePath == nullptr || !IsDevicePathWellFormed(*DevicePath, 0)) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *End = FirstEndNode(*DevicePath);
  // The bytes before the end node; that node is left out because the copy gets an end of the
  // entire path instead.
  const UINTN InstanceSize = UINTN(Bytes(End) - Bytes(*DevicePath));
  auto *Instance = static_cast<UINT8 *>(PoolAlloc(InstanceSize + END_DEVICE_PATH_LENGTH));
  if (Instance == nullptr) {
    return nullptr;
  }
  CopyMem(Instance, *DevicePath, InstanceSize);
  DevicePathSetEnd(Instance + InstanceSize);
  *Size = InstanceSize + END_DEVICE_PATH_LENGTH;
  *DevicePath = IsDevicePathEnd(End) ? nullptr : DevicePathNextNode(End);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Instance);
}

// Joins the two as alternatives, keeping both end nodes, whereas AppendDevicePath drops the first.
// Sizes 20 and 12 therefore give 32 bytes.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AddDevicePathInstance(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                                       IN CONST EFI_DEVICE_PATH_PROTOCOL *Instance) {
  if (Instance == nullptr) {
    return nullptr;
  }
  if (DevicePath == nullptr) {
    return DuplicateDevicePath(Instance);
  }
  const UINTN PathSize = GetDevicePathSize(DevicePath);
  const UINTN InstanceSize = GetDevicePathSize(Instance);
  if (PathSize == 0 || InstanceSize == 0) {
    return nullptr;
  }
  auto *Joined = static_cast<UINT8 *>(PoolAlloc(PathSize + InstanceSize));
  if (Joined == nullptr) {
    return nullptr;
  }
  CopyMem(Joined, DevicePath, PathSize);
  // The end node copied from DevicePath becomes an instance end; otherwise a walk would stop there
  // and never reach Instance. Only the copy is changed.
  reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined + PathSize - END_DEVICE_PATH_LENGTH)->SubType =
      END_INSTANCE_DEVICE_PATH_SUBTYPE;
  CopyMem(Joined + PathSize, Instance, InstanceSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined);
}

// The path returned belongs to the handle, so callers must not free it. NULL when the handle has
// no device path.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI GetHandleDevicePath(IN EFI_HANDLE Handle) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, &Interface))) {
    return nullptr;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Interface);
}

// Builds a file path node followed by an end node. FileName must not be NULL, and its size
// includes the NUL, which is stored in the node.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI BuildFileDevicePath(IN EFI_HANDLE Device OPTIONAL, IN CONST CHAR16 *FileName) {
  const UINTN NameSize = StrSize(FileName);
  // The node's 16-bit length must hold the header and the whole name.
  if (NameSize > 0xFFFF - SIZE_OF_FILEPATH_DEVICE_PATH) {
    return nullptr;
  }
  const UINTN NodeLength = SIZE_OF_FILEPATH_DEVICE_PATH + NameSize;
  auto *FilePath = static_cast<UINT8 *>(PoolAlloc(NodeLength + END_DEVICE_PATH_LENGTH));
  if (FilePath == nullptr) {
    return nullptr;
  }
  auto *Node = reinterpret_cast<FILEPATH_DEVICE_PATH *>(FilePath);
  Node->Header.Type = MEDIA_DEVICE_PATH;
  Node->Header.SubType = MEDIA_FILEPATH_DP;
  DevicePathNodeSetSize(Node, NodeLength);
  CopyMem(FilePath + SIZE_OF_FILEPATH_DEVICE_PATH, FileName, NameSize);
  DevicePathSetEnd(FilePath + NodeLength);
  // Without a device the block just built is itself the result, and the caller owns it.
  if (Device == nullptr) {
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FilePath);
  }
  // If the handle has no device path, AppendDevicePath sees NULL and returns a copy of the file
  // path alone.
  EFI_DEVICE_PATH_PROTOCOL *Result =
      AppendDevicePath(GetHandleDevicePath(Device), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FilePath));
  PoolFree(FilePath);
  return Result;
}
