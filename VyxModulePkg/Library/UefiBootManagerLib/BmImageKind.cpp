// Which images a load option may start: applications for boot, system-preparation and recovery options,
// boot-service or runtime drivers for driver options.
#include "BmInternal.h"

namespace {

constexpr UINT16 ApplicationSubsystem = 10, BootServiceDriverSubsystem = 11, RuntimeDriverSubsystem = 12;

}  // namespace

BOOLEAN EFIAPI IsLoadOptionImage(IN CONST VOID *Buffer, IN UINTN BufferSize, IN LOAD_OPTION_TYPE OptionType) {
  UINT16 Subsystem = 0;
  if (Buffer == nullptr || !ReadImageSubsystem(Buffer, BufferSize, &Subsystem)) {
    return FALSE;
  }
  if (OptionType == LoadOptionTypeDriver) {
    return Subsystem == BootServiceDriverSubsystem || Subsystem == RuntimeDriverSubsystem;
  }
  return Subsystem == ApplicationSubsystem;
}
