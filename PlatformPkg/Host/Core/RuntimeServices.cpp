// The runtime services table's entries. They stay usable after ExitBootServices.
#include "Core/Machine.h"
#include "Core/Text.h"

namespace hostfw {
namespace {

// The table's entries are plain function pointers with no context argument, so each call that
// needs the machine looks up the current one here instead of keeping a reference.
Machine &Enter() {
  return Machine::Current();
}

EFI_STATUS EFIAPI GetTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) {
  return Enter().Time().Get(time, capabilities);
}
EFI_STATUS EFIAPI SetTime(EFI_TIME *time) {
  return Enter().Time().Set(time);
}
// The wakeup alarm is refused without touching the caller's outputs, so they hold nothing to read
// after the call.
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME *) {
  return EFI_UNSUPPORTED;
}
// No address map is ever applied, and ConvertPointer refuses too, so a caller's pointers keep
// their values.
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) {
  return Enter().Store().Get(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI GetNextVariableName(UINTN *size, CHAR16 *name, EFI_GUID *guid) {
  return Enter().Store().GetNextName(size, name, guid);
}
EFI_STATUS EFIAPI SetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 attributes, UINTN size, VOID *data) {
  return Enter().Store().Set(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI QueryVariableInfo(UINT32 attributes, UINT64 *maximumStorage, UINT64 *remainingStorage,
                                    UINT64 *maximumVariable) {
  return Enter().Store().QueryInfo(attributes, maximumStorage, remainingStorage, maximumVariable);
}

// The null check comes before the machine is asked, so a refused call does not take a count.
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *count) {
  if (count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = Enter().NextHighMonotonicCount();
  return EFI_SUCCESS;
}

// The reset data is read as UCS-2 text up to its first NUL or the end of dataSize, and goes with
// the reset type and status into the record that ends the run. Null data gives an empty text.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, VOID *data) {
  Machine &machine = Enter();
  machine.EndRun(RunEnded{RunEndKind::Reset, type, status, Utf8(TextIn(data, dataSize))});
}

EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}

}  // namespace

// Sets the service pointers only; the table's header is left as the caller has it. An entry added
// above reaches images only once it is assigned here.
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table) {
  table.GetTime = GetTime;
  table.SetTime = SetTime;
  table.GetWakeupTime = GetWakeupTime;
  table.SetWakeupTime = SetWakeupTime;
  table.SetVirtualAddressMap = SetVirtualAddressMap;
  table.ConvertPointer = ConvertPointer;
  table.GetVariable = GetVariable;
  table.GetNextVariableName = GetNextVariableName;
  table.SetVariable = SetVariable;
  table.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  table.ResetSystem = ResetSystem;
  table.UpdateCapsule = UpdateCapsule;
  table.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  table.QueryVariableInfo = QueryVariableInfo;
}

}  // namespace hostfw
