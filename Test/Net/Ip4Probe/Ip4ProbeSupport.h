// What the IPv4 probe's commands share: the station's static address and IPv4 children on the default address.
#pragma once

#include <Protocol/Ip4.h>

#include "NetProbeSupport.h"

// An IPv4 child on the station's default address for Protocol (and ICMP errors about it when IcmpErrors).
EFI_STATUS Ip4ProbeOpenChild(IN EFI_HANDLE Nic, IN UINT8 Protocol, IN BOOLEAN IcmpErrors, OUT EFI_HANDLE *Child,
                             OUT EFI_IP4_PROTOCOL **Ip4);

// Echo requests of Size data bytes to Peer, one by one, each waited for up to a second; the replies counted.
UINTN Ip4ProbePing(IN EFI_IP4_PROTOCOL *Ip4, IN CONST EFI_IPv4_ADDRESS &Peer, IN UINTN Count, IN UINTN Size);

// The commands besides the default one: "groups STATION MASK GROUP SECONDS" and
// "redirect STATION MASK GATEWAY FAR COUNT", "raw STATION MASK PEER", "release STATION MASK PEER" and
// "serve STATION MASK SECONDS" and "hold STATION MASK SECONDS...".
EFI_STATUS Ip4ProbeGroups(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS Ip4ProbeRaw(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS Ip4ProbeRelease(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS Ip4ProbeServe(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS Ip4ProbeHold(IN PROBE_ARGUMENTS *Arguments);
EFI_STATUS Ip4ProbeRedirect(IN PROBE_ARGUMENTS *Arguments);
