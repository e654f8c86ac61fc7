// What the probe's commands share: their arguments, waiting with a time limit, finding service handles and
// printing addresses.
#pragma once

#include <Uefi.h>
#include <Protocol/ServiceBinding.h>

inline constexpr UINTN PROBE_MAX_WORDS = 10;

struct PROBE_ARGUMENTS {
  UINTN Count;
  CONST CHAR16 *Words[PROBE_MAX_WORDS];
};

// Waits for Event (one without a notification) at most Milliseconds; FALSE on time-out.
BOOLEAN ProbeWait(IN EFI_EVENT Event, IN UINTN Milliseconds);
// Lets the firmware run (timers, polls) for Milliseconds.
VOID ProbeIdle(IN UINTN Milliseconds);
// The first handle with Protocol, or the one whose device path ends in a VLAN node of VlanId (not 0).
EFI_HANDLE ProbeFindHandle(IN EFI_GUID *Protocol, IN UINT16 VlanId);
// A child of the service binding Binding on Handle, and its protocol Protocol.
EFI_STATUS ProbeCreateChild(IN EFI_HANDLE Handle, IN EFI_GUID *Binding, IN EFI_GUID *Protocol, OUT EFI_HANDLE *Child,
                            OUT VOID **Interface);
EFI_STATUS ProbeDestroyChild(IN EFI_HANDLE Handle, IN EFI_GUID *Binding, IN EFI_HANDLE Child);
BOOLEAN ProbeParseIp(IN CONST CHAR16 *Text, OUT EFI_IPv4_ADDRESS *Address);
VOID ProbePrintMac(IN CONST CHAR16 *Label, IN CONST UINT8 *Mac);
VOID ProbePrintIp(IN CONST CHAR16 *Label, IN CONST UINT8 *Ip);
// The image handle of the driver that names itself Name.
EFI_HANDLE ProbeFindDriverImage(IN CONST CHAR16 *Name);

// The static address Station/Mask through the card's IPv4 configuration protocol.
EFI_STATUS ProbeSetStation(IN EFI_HANDLE Nic, IN CONST EFI_IPv4_ADDRESS &Station, IN CONST EFI_IPv4_ADDRESS &Mask);

// The words of Image's load options after the image's own name, split in place.
EFI_STATUS ProbeImageWords(IN EFI_HANDLE Image, OUT PROBE_ARGUMENTS *Arguments);

// The commands.
EFI_STATUS ProbeArp(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeDhcp(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeFrames(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeEcho(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeMedia(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeDeferred(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeVlan(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeMulticast(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS ProbeCycle(IN PROBE_ARGUMENTS *Arguments);
// ARP resolution of Peer from a child configured with Station on Handle, then answering for Seconds.
EFI_STATUS ProbeResolve(IN EFI_HANDLE Handle, IN CONST CHAR16 *Peer, IN CONST CHAR16 *Station, IN UINTN Seconds);
