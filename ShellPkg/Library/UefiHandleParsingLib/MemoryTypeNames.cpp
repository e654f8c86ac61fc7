// The names of the memory types a loaded image's code and data live in.
#include <Internal/ShellPool.h>

#include "ProtocolDumps.h"

namespace {

// Indexed by type; 14 has no name.
constexpr const CHAR16 *kMemoryTypeNames[] = {
    u"EfiReservedMemoryType",
    u"EfiLoaderCode",
    u"EfiLoaderData",
    u"EfiBootServicesCode",
    u"EfiBootServicesData",
    u"EfiRuntimeServicesCode",
    u"EfiRuntimeServicesData",
    u"EfiConventionalMemory",
    u"EfiUnusableMemory",
    u"EfiACPIReclaimMemory",
    u"EfiACPIMemoryNVS",
    u"EfiMemoryMappedIO",
    u"EfiMemoryMappedIOPortSpace",
    u"EfiPalCode",
    nullptr,
    u"EfiMaxMemoryType",
};

}  // namespace

CHAR16 *ConvertMemoryTypeToText(EFI_MEMORY_TYPE Type) {
  const UINTN Index = Type;
  if (Index >= sizeof(kMemoryTypeNames) / sizeof(kMemoryTypeNames[0]) || kMemoryTypeNames[Index] == nullptr) {
    return nullptr;
  }
  return ShellCopyText(kMemoryTypeNames[Index]);
}
