// What a processor's debug support shows: the instruction set it debugs.
#include <Internal/ShellPool.h>
#include <Library/PrintLib.h>
#include <Protocol/DebugSupport.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

struct ISA_NAME {
  EFI_INSTRUCTION_SET_ARCHITECTURE Isa;
  const CHAR16 *Name;
};
constexpr ISA_NAME kIsaNames[] = {{IsaIa32, u"IA-32"}, {IsaIpf, u"IPF"}, {IsaEbc, u"EBC"}};

}  // namespace

CHAR16 *EFIAPI DebugSupportProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Debug = static_cast<EFI_DEBUG_SUPPORT_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiDebugSupportProtocolGuid));
  if (!Verbose || Debug == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  for (const ISA_NAME &Each : kIsaNames) {
    if (Each.Isa == Debug->Isa) {
      return DumpFormat(STR_DEBUG_ISA, Each.Name);
    }
  }
  // Any other instruction set shows its value in hexadecimal.
  CHAR16 *Value = AppendFormattedString(nullptr, u"0x%04x", UINTN(Debug->Isa));
  ShellPoolGuard ValueGuard{Value};
  return Value != nullptr ? DumpFormat(STR_DEBUG_UNKNOWN, Value) : nullptr;
}
