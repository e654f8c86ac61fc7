// Hard-disk short-form paths: the partitions that matched a hard-disk node before are kept in HDDP, newest
// first, so a boot connects only the cached partition instead of every controller.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/BlockIo.h>

namespace {

// Expands a path that begins with a hard-disk node by finding the partition the node names. Cached
// partitions are tried in order, and a matching one is connected before the rest of the path is
// expanded behind it. If none gives a result, everything is connected and the block devices are
// compared instead. The partition that served moves to the front and the cache is written back,
// unless it was first already. The cache is one multi-instance device path in pool memory, so an
// update builds a new path and frees the old.
constexpr UINTN CacheLimit = 12;
constinit EFI_GUID mHddpGuid = {0xfab7e9e1, 0x39dd, 0x4f2b, {0x84, 0x08, 0xe2, 0x0e, 0x90, 0x6c, 0xb6, 0xde}};
constexpr CHAR16 HddpName[] = u"HDDP";
constexpr UINT32 HddpAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The size of an instance without its end node.
UINTN InstanceBodySize(const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  UINTN Size = 0;
  // Stops at an instance end as well as at the end of the whole path.
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Instance; !IsEndTypeDevicePathNode(Node);
       Node = DevicePathNextNode(Node)) {
    Size += DevicePathNodeSize(Node);
  }
  return Size;
}

void WriteCache(EFI_DEVICE_PATH_PROTOCOL *Cache) {
  gRT->SetVariable(const_cast<CHAR16 *>(HddpName), &mHddpGuid, HddpAttributes, GetDevicePathSize(Cache), Cache);
}

// The nodes of FilePath after its first node, appended to Instance and expanded.
EFI_DEVICE_PATH_PROTOCOL *ExpandBehind(EFI_DEVICE_PATH_PROTOCOL *Instance, EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  // The first node is left out because Instance already leads to the partition that node stands
  // for.
  EFI_DEVICE_PATH_PROTOCOL *Joined = AppendDevicePath(Instance, DevicePathNextNode(FilePath));
  if (Joined == nullptr) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Full = NextFullLoadOptionPath(Joined, nullptr);
  PoolFree(Joined);
  return Full;
}

// The cache, or NULL; a damaged one is deleted so that it is built anew.
EFI_DEVICE_PATH_PROTOCOL *ReadCache() {
  EFI_DEVICE_PATH_PROTOCOL *Cache = nullptr;
  UINTN Size = 0;
  ReadVariableToPool(HddpName, &mHddpGuid, reinterpret_cast<VOID **>(&Cache), &Size);
  // Walking a path follows the length stored in each node, so the bytes are checked against the
  // variable's size before anything walks them.
  if (Cache != nullptr && !IsDevicePathWellFormed(Cache, Size)) {
    PoolFree(Cache);
    Cache = nullptr;
    // Zero attributes with zero size delete the variable.
    const EFI_STATUS Status = gRT->SetVariable(const_cast<CHAR16 *>(HddpName), &mHddpGuid, 0, 0, nullptr);
    ASSERT_EFI_ERROR(Status);
  }
  return Cache;
}

}  // namespace

// Compares the first hard-disk node of the block device's path with HardDriveNode. The start and
// size of the partition are left out of the comparison, so a partition that was moved or resized
// still matches.
BOOLEAN EFIAPI PartitionNodeMatches(IN CONST EFI_DEVICE_PATH_PROTOCOL *BlockIoDevicePath,
                                    IN CONST EFI_DEVICE_PATH_PROTOCOL *HardDriveNode) {
  const EFI_DEVICE_PATH_PROTOCOL *Node = BlockIoDevicePath;
  while (!IsDevicePathEnd(Node) && !IsNode(Node, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    Node = DevicePathNextNode(Node);
  }
  // Both nodes must be long enough here, because the copies below take the full structure size
  // whatever length a node states.
  if (IsDevicePathEnd(Node) || DevicePathNodeSize(Node) < sizeof(HARDDRIVE_DEVICE_PATH) ||
      DevicePathNodeSize(HardDriveNode) < sizeof(HARDDRIVE_DEVICE_PATH)) {
    return FALSE;
  }
  HARDDRIVE_DEVICE_PATH Found;
  HARDDRIVE_DEVICE_PATH Wanted;
  CopyMem(&Found, Node, sizeof(Found));
  CopyMem(&Wanted, HardDriveNode, sizeof(Wanted));
  return Found.PartitionNumber == Wanted.PartitionNumber && Found.MBRType == Wanted.MBRType &&
         Found.SignatureType == Wanted.SignatureType &&
         CompareMem(Found.Signature, Wanted.Signature, sizeof(Found.Signature)) == 0;
}

// Drops an instance when it agrees with Single over the shorter of the two bodies, so a prefix of
// Single goes, and so does a path that extends it. With bodies of 30 and 72 bytes, the first 30
// decide. The result is a new path, or NULL when nothing is left, and MultiInstance stays with the
// caller.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI RemoveMatchingInstances(IN EFI_DEVICE_PATH_PROTOCOL *MultiInstance,
                                                         IN EFI_DEVICE_PATH_PROTOCOL *Single) {
  if (MultiInstance == nullptr || Single == nullptr) {
    return nullptr;
  }
  const UINTN SingleBody = InstanceBodySize(Single);
  EFI_DEVICE_PATH_PROTOCOL *Kept = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Walk = MultiInstance;
  while (Walk != nullptr) {
    UINTN Size = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &Size);
    if (Instance == nullptr) {
      break;
    }
    const UINTN Body = InstanceBodySize(Instance);
    const UINTN Shorter = Body < SingleBody ? Body : SingleBody;
    if (CompareMem(Instance, Single, Shorter) != 0) {
      EFI_DEVICE_PATH_PROTOCOL *Grown = AddDevicePathInstance(Kept, Instance);
      if (Kept != nullptr) {
        PoolFree(Kept);
      }
      Kept = Grown;
    }
    PoolFree(Instance);
  }
  return Kept;
}

// Stricter than the removal above: size, end node included, and all bytes must be equal.
BOOLEAN EFIAPI HasMatchingInstance(IN EFI_DEVICE_PATH_PROTOCOL *MultiInstance, IN EFI_DEVICE_PATH_PROTOCOL *Single) {
  if (MultiInstance == nullptr || Single == nullptr) {
    return FALSE;
  }
  const UINTN SingleSize = GetDevicePathSize(Single);
  BOOLEAN Found = FALSE;
  EFI_DEVICE_PATH_PROTOCOL *Walk = MultiInstance;
  while (Walk != nullptr && !Found) {
    UINTN Size = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &Size);
    if (Instance == nullptr) {
      break;
    }
    Found = Size == SingleSize && CompareMem(Instance, Single, Size) == 0;
    PoolFree(Instance);
  }
  return Found;
}

// Puts DevicePath in front of the other instances after taking out an equal one. The old *Cache is
// freed, so pointers into it are dead once this returns with a new one.
VOID EFIAPI PutPartitionInCache(IN OUT EFI_DEVICE_PATH_PROTOCOL **Cache, IN EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (HasMatchingInstance(*Cache, DevicePath)) {
    EFI_DEVICE_PATH_PROTOCOL *Rest = RemoveMatchingInstances(*Cache, DevicePath);
    PoolFree(*Cache);
    *Cache = Rest;
  }
  EFI_DEVICE_PATH_PROTOCOL *Updated =
      *Cache == nullptr ? DuplicateDevicePath(DevicePath) : AddDevicePathInstance(DevicePath, *Cache);
  if (Updated == nullptr) {
    return;
  }
  // Beyond the limit the oldest instances fall off: the twelfth instance's end ends the whole path.
  UINTN Instances = 1;
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Updated; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    // Instances is the number of the instance that follows: the first separator makes it 2, the
    // twelfth 13, which exceeds the limit. The bytes behind the new end stay in the buffer, but
    // GetDevicePathSize no longer counts them, so WriteCache leaves them out.
    if (IsEndTypeDevicePathNode(Node) && ++Instances > CacheLimit) {
      DevicePathSetEnd(Node);
      break;
    }
  }
  if (*Cache != nullptr) {
    PoolFree(*Cache);
  }
  *Cache = Updated;
}

// FilePath must start with the hard-disk node, since matching reads the first node and
// ExpandBehind skips it.
EFI_DEVICE_PATH_PROTOCOL *ExpandHardDrive(EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  EFI_DEVICE_PATH_PROTOCOL *Cache = ReadCache();
  EFI_DEVICE_PATH_PROTOCOL *Full = nullptr;
  bool First = true;
  EFI_DEVICE_PATH_PROTOCOL *Walk = Cache;
  while (Walk != nullptr && Full == nullptr) {
    UINTN Size = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &Size);
    if (Instance == nullptr) {
      break;
    }
    // Matching comes before connecting, so no time goes into connecting other cached partitions.
    // If the device is gone, connecting fails and the walk goes on.
    if (PartitionNodeMatches(Instance, FilePath) && !EFI_ERROR(ConnectAlongPath(Instance, nullptr))) {
      Full = ExpandBehind(Instance, FilePath);
      // A hit on the first instance leaves the order as it is and spares a write to non-volatile
      // storage.
      if (Full != nullptr && !First) {
        // This can free the path that Walk points into; the loop must not read it again, and it
        // ends because Full is set.
        PutPartitionInCache(&Cache, Instance);
        WriteCache(Cache);
      }
    }
    First = false;
    PoolFree(Instance);
  }
  if (Full == nullptr) {
    // Block devices appear on handles once their controllers are connected, so this has to come
    // before the handle list is taken.
    ConnectEverything();
    HandleList BlockDevices(&gEfiBlockIoProtocolGuid);
    for (EFI_HANDLE Handle : BlockDevices) {
      EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
      if (Path == nullptr || !PartitionNodeMatches(Path, FilePath)) {
        continue;
      }
      Full = ExpandBehind(Path, FilePath);
      if (Full != nullptr) {
        PutPartitionInCache(&Cache, Path);
        WriteCache(Cache);
        break;
      }
    }
  }
  if (Cache != nullptr) {
    PoolFree(Cache);
  }
  return Full;
}
