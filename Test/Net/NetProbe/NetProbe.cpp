// A probe of the firmware's network services, run in hostfw or on real firmware: its first argument names
// what it exercises, the rest are that command's own. It prints what it finds; the tests compare that with
// what the Linux peer saw.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "NetProbeSupport.h"

EFI_STATUS EFIAPI NetProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

struct COMMAND {
  CONST CHAR16 *Name;
  EFI_STATUS (*Run)(PROBE_ARGUMENTS *Arguments);
};

constexpr COMMAND kCommands[] = {
    {u"arp", ProbeArp},   {u"dhcp", ProbeDhcp},       {u"frames", ProbeFrames},
    {u"vlan", ProbeVlan}, {u"mcast", ProbeMulticast}, {u"cycle", ProbeCycle},
    {u"echo", ProbeEcho}, {u"media", ProbeMedia},     {u"deferred", ProbeDeferred},
};

}  // namespace

EFI_STATUS EFIAPI NetProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  PROBE_ARGUMENTS Arguments = {};
  EFI_STATUS Status = ProbeImageWords(ImageHandle, &Arguments);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (const COMMAND &Command : kCommands) {
    if (Arguments.Count != 0 && StrCompare(Arguments.Words[0], Command.Name) == 0) {
      Status = Command.Run(&Arguments);
      PrintToConOut(u"NetProbe: %s: %r\r\n", Command.Name, Status);
      return Status;
    }
  }
  PrintToConOut(u"NetProbe: usage: arp|dhcp|frames|vlan|mcast|cycle|echo|media|deferred ARGUMENTS\r\n");
  return EFI_INVALID_PARAMETER;
}
