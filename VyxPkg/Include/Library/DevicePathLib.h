// Walking, measuring, checking, copying and joining device paths. Nodes are byte-packed and may sit at
// any address, so every field is read byte by byte. Paths returned here are pool buffers the caller frees.
#pragma once

#include <Uefi.h>

// Node accessors; a NULL node is an assertion.
UINT8 EFIAPI DevicePathType(IN CONST VOID *Node);
UINT8 EFIAPI DevicePathSubType(IN CONST VOID *Node);
UINTN EFIAPI DevicePathNodeSize(IN CONST VOID *Node);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI DevicePathNextNode(IN CONST VOID *Node);
BOOLEAN EFIAPI IsEndTypeDevicePathNode(IN CONST VOID *Node);
BOOLEAN EFIAPI IsDevicePathEnd(IN CONST VOID *Node);
VOID *EFIAPI DevicePathSetEnd(OUT VOID *Node);
UINT16 EFIAPI DevicePathNodeSetSize(IN OUT VOID *Node, IN UINTN Length);

// TRUE when every node before the end-of-path node is at least 4 bytes, the end node is exactly 4 bytes
// and the whole path fits in MaxSize bytes. MaxSize 0 is for paths built in memory: the only bound is
// then the address space. A path read from outside passes the size of the buffer that holds it.
BOOLEAN EFIAPI IsDevicePathWellFormed(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN UINTN MaxSize);

// Size including the end node; 0 for NULL or a path that is not well formed.
UINTN EFIAPI GetDevicePathSize(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL);
// The name the network drivers know the same measurement by.
inline UINTN DevicePathSizeChecked(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL) {
  return GetDevicePathSize(DevicePath);
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI DuplicateDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL);
// Second is joined to the last instance of First; a NULL argument stands for the empty path.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *First OPTIONAL,
                                                  IN CONST EFI_DEVICE_PATH_PROTOCOL *Second OPTIONAL);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDeviceNode(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                                  IN CONST EFI_DEVICE_PATH_PROTOCOL *Node OPTIONAL);
// A zeroed node of Length bytes with its header filled in; NULL when Length < 4.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI CreateDeviceNode(IN UINT8 Type, IN UINT8 SubType, IN UINT16 Length);

// Instances: NextDevicePathInstance copies the first instance of *DevicePath (ended by an end-of-path
// node), stores its size and steps *DevicePath past it, or sets it to NULL after the last one.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextDevicePathInstance(IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath, OUT UINTN *Size);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AddDevicePathInstance(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                                       IN CONST EFI_DEVICE_PATH_PROTOCOL *Instance);

// The device path installed on Handle, or NULL. The result belongs to the handle, not the caller.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI GetHandleDevicePath(IN EFI_HANDLE Handle);
// Device's path followed by a file-path node for FileName; NULL when the name does not fit a node.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI BuildFileDevicePath(IN EFI_HANDLE Device OPTIONAL, IN CONST CHAR16 *FileName);
