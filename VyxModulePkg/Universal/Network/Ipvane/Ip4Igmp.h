// IGMP (versions 1 and 2) for the multicast groups the children join: a report when a group is joined
// and when a querier asks, a leave when the last member goes, and the managed network's multicast filter
// following the groups. The all-systems group is held from the start and never reported.
#pragma once

#include <Protocol/Ip4.h>

#include "Ip4Common.h"

struct IP4_SERVICE_DATA;
struct IP4_PROTOCOL_INSTANCE;

struct IP4_IGMP_GROUP {
  EFI_LIST_ENTRY Link;
  INTN RefCnt;  // joins by children, and the service's own hold on the all-systems group
  IP4_ADDR Address;
  INTN DelayTime;  // seconds until a report is due; 0: none due
  BOOLEAN ReportByUs;
  EFI_MAC_ADDRESS Mac;
};

struct IGMP_SERVICE_DATA {
  INTN Igmpv1QuerySeen;  // seconds an IGMPv1 querier is still assumed; 0: version 2
  EFI_LIST_ENTRY Groups;
};

// Joins the all-systems group on the service's managed network (Groups already initialised).
EFI_STATUS Ip4InitIgmp(IP4_SERVICE_DATA *IpSb);
// Frees the groups left at the service's end.
VOID Ip4CleanIgmp(IP4_SERVICE_DATA *IpSb);
IP4_IGMP_GROUP *Ip4IgmpFindGroup(IGMP_SERVICE_DATA *IgmpCtrl, IP4_ADDR Address);
// A received IGMP message (header stripped); the packet is consumed.
VOID Ip4IgmpHandle(IP4_SERVICE_DATA *IpSb, const IP4_HEADER *Head, NET_PACKET *Packet);
// One second passes: due reports are sent.
VOID Ip4IgmpTicking(IP4_SERVICE_DATA *IpSb);
// Joins GroupAddress (JoinFlag) or leaves it (NULL: every group of the child).
EFI_STATUS Ip4InstanceJoinLeave(IP4_PROTOCOL_INSTANCE *IpInstance, BOOLEAN JoinFlag,
                                const EFI_IPv4_ADDRESS *GroupAddress);
// TRUE when the child has joined the group of Dst (host order).
BOOLEAN Ip4InstanceInGroup(const IP4_PROTOCOL_INSTANCE *IpInstance, IP4_ADDR Dst);
