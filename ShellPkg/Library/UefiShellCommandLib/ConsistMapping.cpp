// Consistent mapping names: a name made from a device's own path and the number of its hardware position
// among the machine's storage hardware, so that the same disk on the same port keeps its name across boots.
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/SortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/SimpleFileSystem.h>

#include "ConsistMapping.h"

namespace {

// CONSIST_MEDIA_TYPE indexes this array, so the order must follow the enum: 0 (unspecified) gives
// F, 1 FP, 2 HD and 3 CD.
constexpr CONST CHAR16 *kMediaPrefixes[ConsistMediaMax] = {u"F", u"FP", u"HD", u"CD"};

// The product part of an EISA identifier sits in the high half of an ACPI node's first field.
constexpr UINTN kAcpiProductOffset = 6;
constexpr UINT16 kNotHardwareProducts[] = {0x0301, 0x0401, 0x0501, 0x0604};  // keyboard, parallel, serial, floppy

// Stands in for a skipped node. IsDevicePathEnd is true for an end-entire node only, so a walk
// over the finished path passes these separators.
constinit EFI_DEVICE_PATH_PROTOCOL mEndInstanceNode = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                                                       {END_DEVICE_PATH_LENGTH, 0}};

// Hardware nodes count, and so do ACPI nodes whose product is not listed above. A PCI root bridge,
// PNP0A03, holds the bytes 03 0A at offset 6, which read as 0x0A03 and pass.
BOOLEAN IsHardwareInstanceNode(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (DevicePathType(Node) == HARDWARE_DEVICE_PATH) {
    return TRUE;
  }
  // Both product bytes, 6 and 7, must lie inside the node before they are read.
  if (DevicePathType(Node) != ACPI_DEVICE_PATH || DevicePathNodeSize(Node) < kAcpiProductOffset + sizeof(UINT16)) {
    return FALSE;
  }
  CONST UINT8 *Bytes = reinterpret_cast<CONST UINT8 *>(Node);
  const UINT16 Product = UINT16(Bytes[kAcpiProductOffset] | (Bytes[kAcpiProductOffset + 1] << 8));
  for (UINT16 NotHardware : kNotHardwareProducts) {
    if (Product == NotHardware) {
      return FALSE;
    }
  }
  return TRUE;
}

// Path followed by Node; Path is freed either way.
EFI_DEVICE_PATH_PROTOCOL *AppendAndFree(EFI_DEVICE_PATH_PROTOCOL *Path, CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  // AppendDeviceNode returns a new copy and leaves its input allocated, so the old path has to be
  // freed even when the copy failed and the result is NULL.
  EFI_DEVICE_PATH_PROTOCOL *Longer = AppendDeviceNode(Path, Node);
  PoolFree(Path);
  return Longer;
}

BOOLEAN IsStorage(EFI_HANDLE Handle) {
  VOID *Interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, &Interface)) ||
         !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiSimpleFileSystemProtocolGuid, &Interface));
}

// The storage hardware path of Handle, unless the table already holds one of the same text.
VOID AddHardwarePath(EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL **Table) {
  // The handle's own path is only read. Hardware is a new pool path that this function must either
  // store in the table or free.
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = GetHandleDevicePath(Handle);
  EFI_DEVICE_PATH_PROTOCOL *Hardware = DevicePath == nullptr ? nullptr : ConsistMappingHardwarePath(DevicePath);
  if (Hardware == nullptr) {
    return;
  }
  if (!IsStorage(Handle)) {
    PoolFree(Hardware);
    return;
  }
  UINTN Slot = 0;
  // Two partitions of one disk differ only in nodes after the last hardware node, so they give
  // equal hardware paths and share a slot.
  for (; Table[Slot] != nullptr; ++Slot) {
    if (DevicePathTextCompare(&Table[Slot], &Hardware) == 0) {
      PoolFree(Hardware);
      return;
    }
  }
  Table[Slot] = Hardware;
}

// The number of DevicePath's hardware position in Table, or FALSE when the table does not hold it.
BOOLEAN FindHardwareIndex(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_DEVICE_PATH_PROTOCOL **Table,
                          UINTN *Index) {
  EFI_DEVICE_PATH_PROTOCOL *Hardware = ConsistMappingHardwarePath(DevicePath);
  if (Hardware == nullptr) {
    return FALSE;
  }
  BOOLEAN Found = FALSE;
  for (*Index = 0; Table[*Index] != nullptr && !Found; ++*Index) {
    Found = DevicePathTextCompare(&Table[*Index], &Hardware) == 0;
  }
  PoolFree(Hardware);
  if (Found) {
    // The loop steps once more after a hit: a match in slot 2 leaves 3, which this brings back to
    // 2.
    --*Index;
  }
  return Found;
}

// Every node's contribution to the serial text and media kind, end-of-instance nodes included.
EFI_STATUS SerialiseNodes(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, CONSIST_NAME_STATE *State) {
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    // The lookup gives the function for this node, which is then called. The whole path goes along
    // because the USB serialiser locates its device by it.
    const EFI_STATUS Status = ConsistMappingSerialiser(Node)(Node, State, DevicePath);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

// Skipped runs over the whole path and is not reset, so with H for hardware and M for other nodes,
// H M H M H becomes H, one separator, H, two separators, H. Skipped nodes after the last hardware
// node leave no trace.
EFI_DEVICE_PATH_PROTOCOL *ConsistMappingHardwarePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  ASSERT_NOT_NULL(DevicePath);
  // GetDevicePathSize gives 0 for an invalid path, which must not be walked node by node.
  if (GetDevicePathSize(DevicePath) == 0) {
    return nullptr;
  }
  // Two NULL arguments give a path of just the end node, so a device without hardware nodes gets
  // an empty path rather than NULL.
  EFI_DEVICE_PATH_PROTOCOL *Hardware = AppendDeviceNode(nullptr, nullptr);
  UINTN Skipped = 0;
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath; Hardware != nullptr && !IsDevicePathEnd(Node);
       Node = DevicePathNextNode(Node)) {
    if (!IsHardwareInstanceNode(Node)) {
      ++Skipped;
      continue;
    }
    for (UINTN Separator = 0; Separator < Skipped && Hardware != nullptr; ++Separator) {
      Hardware = AppendAndFree(Hardware, &mEndInstanceNode);
    }
    if (Hardware != nullptr) {
      Hardware = AppendAndFree(Hardware, Node);
    }
  }
  return Hardware;
}

EFI_STATUS EFIAPI ConsistMappingBuildTable(OUT EFI_DEVICE_PATH_PROTOCOL ***Table) {
  ASSERT_NOT_NULL(Table);
  *Table = nullptr;
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The extra zeroed slot keeps the array NULL-terminated even when every handle adds a path.
  // AddHardwarePath and the other walks over the table rely on that.
  auto **Paths =
      static_cast<EFI_DEVICE_PATH_PROTOCOL **>(PoolAllocZero((Count + 1) * sizeof(EFI_DEVICE_PATH_PROTOCOL *)));
  if (Paths == nullptr) {
    PoolFree(Handles);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    AddHardwarePath(Handles[Index], Paths);
  }
  UINTN Filled = 0;
  while (Paths[Filled] != nullptr) {
    ++Filled;
  }
  // Sorting settles the numbers used in names: an index is a place in the sorted table, not in the
  // order the firmware returned its handles.
  QuickSortBuffer(Paths, Filled);
  PoolFree(Handles);
  *Table = Paths;
  return EFI_SUCCESS;
}

// With hardware index 0, a SATA node of port 2, multiplier port 65535 and LUN 0, then partition 1,
// the serial text is c, 65535, a, 1 and the name is HD0c65535a1:. The caller frees the returned
// string.
CHAR16 *EFIAPI ConsistMappingMakeName(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                      IN EFI_DEVICE_PATH_PROTOCOL **Table) {
  ASSERT_NOT_NULL(DevicePath);
  ASSERT_NOT_NULL(Table);
  CONSIST_NAME_STATE State = {0, ConsistMediaUnspecified, {nullptr, 0}, FALSE};
  if (!FindHardwareIndex(DevicePath, Table, &State.HardwareIndex)) {
    return nullptr;
  }
  EFI_STATUS Status = SerialiseNodes(DevicePath, &State);
  CONSIST_TEXT Name = {nullptr, 0};
  if (!EFI_ERROR(Status)) {
    Status = ConsistTextAppendFormat(&Name, u"%s%d", kMediaPrefixes[State.MediaType], State.HardwareIndex);
  }
  // Str is still NULL when no node added text; the name is then only prefix, index and colon.
  if (!EFI_ERROR(Status) && State.SerialText.Str != nullptr) {
    Status = ConsistTextAppendFormat(&Name, u"%s", State.SerialText.Str);
  }
  if (!EFI_ERROR(Status)) {
    Status = ConsistTextAppendFormat(&Name, u":");
  }
  // Every outcome after the index lookup passes here, so a serial text left half built by a
  // failing node is freed too.
  ShellFreeIfSet(State.SerialText.Str);
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(Name.Str);
    return nullptr;
  }
  return Name.Str;
}

// Frees each path up to the terminating NULL and then the array, so no entry may be used
// afterwards.
EFI_STATUS EFIAPI ConsistMappingFreeTable(IN EFI_DEVICE_PATH_PROTOCOL **Table) {
  ASSERT_NOT_NULL(Table);
  for (EFI_DEVICE_PATH_PROTOCOL **Entry = Table; *Entry != nullptr; ++Entry) {
    PoolFree(*Entry);
  }
  PoolFree(Table);
  return EFI_SUCCESS;
}
