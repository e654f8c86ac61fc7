/*
 * Builds a table of stubs that do no work and return a fixed status, once on the first request,
 * and hands out the same address from then on.
 */
#include "Core/DxeServices.h"

#include "Core/Crc32.h"

namespace hostfw {
namespace {

// One template serves slots of different signatures, since assigning it to a function pointer
// deduces the parameter types from that pointer.
template <typename... Args>
EFI_STATUS EFIAPI Unsupported(Args...) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI NothingToDispatch() {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI NoSuchFile(EFI_HANDLE, CONST EFI_GUID *) {
  return EFI_NOT_FOUND;
}

EFI_DXE_SERVICES MakeTable() {
  EFI_DXE_SERVICES table{};
  table.Hdr = {DXE_SERVICES_SIGNATURE, DXE_SERVICES_REVISION, sizeof(EFI_DXE_SERVICES), 0, 0};
  table.AddMemorySpace = Unsupported;
  table.AllocateMemorySpace = Unsupported;
  table.FreeMemorySpace = Unsupported;
  table.RemoveMemorySpace = Unsupported;
  table.GetMemorySpaceDescriptor = Unsupported;
  table.SetMemorySpaceAttributes = Unsupported;
  table.GetMemorySpaceMap = Unsupported;
  table.AddIoSpace = Unsupported;
  table.AllocateIoSpace = Unsupported;
  table.FreeIoSpace = Unsupported;
  table.RemoveIoSpace = Unsupported;
  table.GetIoSpaceDescriptor = Unsupported;
  table.GetIoSpaceMap = Unsupported;
  table.Dispatch = NothingToDispatch;
  table.Schedule = NoSuchFile;
  table.Trust = NoSuchFile;
  table.ProcessFirmwareVolume = Unsupported;
  table.SetMemorySpaceCapabilities = Unsupported;
  // The CRC covers the table with its own field still 0, so it has to follow the last slot
  // assignment; changing a slot later would leave it stale.
  table.Hdr.CRC32 = Crc32(&table, sizeof table);
  return table;
}

}  // namespace

EFI_DXE_SERVICES *DxeServicesTable() {
  static EFI_DXE_SERVICES table = MakeTable();
  return &table;
}

}  // namespace hostfw
