/*
 * Keeps the host's multicast memberships in one reference-counted list per service and speaks IGMP
 * for them. Instances join and leave through Ip4InstanceJoinLeave, which keeps each instance's own
 * address array in step with the shared list. A query starts a delay on the groups it covers,
 * another host's report clears it, and Ip4IgmpTicking counts it down and reports when it reaches
 * zero. Ip4InitIgmp comes first: it enters the all-systems group and seeds the random delays.
 */
#include "Ip4Igmp.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4IcmpIgmp.h"
#include "Ip4Instance.h"

namespace {

constexpr INTN kUnsolicitedReportDelay = 10;  // seconds until a new group is reported once more
constexpr INTN kV1RouterPresent = 400;        // seconds an IGMPv1 querier is assumed after its query
constexpr UINT32 kV1ResponseTime = 100;       // tenths of a second: a version 1 query carries none

UINT32 mIgmpRandom;

IP4_IGMP_GROUP *GroupOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<IP4_IGMP_GROUP *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_IGMP_GROUP, Link));
}

template <typename Visit>
void ForEachGroup(IGMP_SERVICE_DATA *IgmpCtrl, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = IgmpCtrl->Groups.ForwardLink, *Next = Link->ForwardLink; Link != &IgmpCtrl->Groups;
       Link = Next, Next = Link->ForwardLink) {
    Each(GroupOf(Link));
  }
}

// A report delay drawn from 1 to Most seconds, so that the hosts a query reaches do not all answer at once
// and one report can stand for the others.
INTN RandomDelay(INTN Most) {
  // The low bits of such a generator repeat in short cycles, so the upper 16 are used. With Most
  // 10, a remainder of 0 to 9 becomes 1 to 10. A result of zero would mean no timer, and Most must
  // not be zero.
  mIgmpRandom = mIgmpRandom * 1103515245 + 12345;
  return 1 + INTN((mIgmpRandom >> 16) % UINT32(Most));
}

EFI_STATUS IgmpSend(IP4_SERVICE_DATA *IpSb, IP4_ADDR Dst, UINT8 Type, IP4_ADDR Group) {
  NET_PACKET *Packet = Ip4BuildIgmp(Type, Group);
  if (Packet == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  IP4_HEADER Head{};
  // A TTL of 1 keeps the message on the local link, where the querier is.
  Head.Ttl = 1;
  Head.Protocol = IP4_PROTO_IGMP;
  Head.Dst = Dst;
  const EFI_STATUS Status = Ip4SendDatagram(IpSb, nullptr, Packet, &Head, IGMP_ROUTER_ALERT, sizeof(IGMP_ROUTER_ALERT),
                                            0, Ip4OwnPacketDone, nullptr);
  // Only a failed send leaves the packet ours to free.
  if (EFI_ERROR(Status)) {
    NetBufferFree(Packet);
  }
  return Status;
}

EFI_STATUS IgmpReport(IP4_SERVICE_DATA *IpSb, const IP4_IGMP_GROUP *Group) {
  // While the version 1 countdown runs, reports go out in the form such a querier understands.
  const UINT8 Type = IpSb->IgmpCtrl.Igmpv1QuerySeen > 0 ? IGMP_V1_MEMBERSHIP_REPORT : IGMP_V2_MEMBERSHIP_REPORT;
  return IgmpSend(IpSb, Group->Address, Type, Group->Address);
}

// Only the first join of an address sends a report and opens the receive filter; later ones just
// add a reference. The record is linked last, so a failure has nothing to unlink.
EFI_STATUS JoinGroup(IP4_SERVICE_DATA *IpSb, IP4_ADDR Address) {
  IP4_IGMP_GROUP *Group = Ip4IgmpFindGroup(&IpSb->IgmpCtrl, Address);
  if (Group != nullptr) {
    Group->RefCnt++;
    return EFI_SUCCESS;
  }
  Group = static_cast<IP4_IGMP_GROUP *>(PoolAllocZero(sizeof(IP4_IGMP_GROUP)));
  if (Group == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  Group->RefCnt = 1;
  Group->Address = Address;
  Group->DelayTime = kUnsolicitedReportDelay;
  Group->ReportByUs = TRUE;
  EFI_STATUS Status = Ip4MulticastMacOf(IpSb->Mnp, Address, &Group->Mac);
  if (!EFI_ERROR(Status)) {
    Status = IgmpReport(IpSb, Group);
  }
  if (!EFI_ERROR(Status)) {
    Status = IpSb->Mnp->Groups(IpSb->Mnp, TRUE, &Group->Mac);
  }
  // EFI_ALREADY_STARTED means the filter already has this MAC, as when another joined group maps
  // to the same one.
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    PoolFree(Group);
    return EFI_DEVICE_ERROR;
  }
  InsertEntryAtHead(&IpSb->IgmpCtrl.Groups, &Group->Link);
  return EFI_SUCCESS;
}

EFI_STATUS LeaveGroup(IP4_SERVICE_DATA *IpSb, IP4_ADDR Address) {
  IP4_IGMP_GROUP *Group = Ip4IgmpFindGroup(&IpSb->IgmpCtrl, Address);
  if (Group == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Group->RefCnt > 1) {
    Group->RefCnt--;
    return EFI_SUCCESS;
  }
  // Groups whose addresses differ only in the bits the link address drops share one filter entry.
  bool MacShared = false;
  // An Ethernet multicast MAC keeps 23 of the 28 group bits, so 32 groups map to each one. Closing
  // the filter while another such group is joined would cut that group off.
  ForEachGroup(&IpSb->IgmpCtrl, [&](IP4_IGMP_GROUP *Other) {
    MacShared = MacShared || (Other != Group && CompareMem(&Other->Mac, &Group->Mac, sizeof(Group->Mac)) == 0);
  });
  if (!MacShared) {
    const EFI_STATUS Status = IpSb->Mnp->Groups(IpSb->Mnp, FALSE, &Group->Mac);
    if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
      return EFI_DEVICE_ERROR;  // the group stays joined, its reference kept
    }
  }
  // A version 1 querier does not know leaves; another host reported last, so it still has members.
  if (Group->ReportByUs && IpSb->IgmpCtrl.Igmpv1QuerySeen == 0) {
    IgmpSend(IpSb, IP4_ALLROUTERS_ADDRESS, IGMP_LEAVE_GROUP, Group->Address);
  }
  RemoveListEntry(&Group->Link);
  PoolFree(Group);
  return EFI_SUCCESS;
}

VOID Answer(IP4_SERVICE_DATA *IpSb, const IGMP_HEAD &Query) {
  UINT32 Tenths = Query.MaxRespTime;
  if (Tenths == 0) {
    IpSb->IgmpCtrl.Igmpv1QuerySeen = kV1RouterPresent;
    Tenths = kV1ResponseTime;
  }
  // Delays run in whole seconds: 25 tenths give 2, while 5 tenths would give 0 and are raised to
  // 1, so RandomDelay does not divide by zero.
  const INTN Most = Tenths / 10 != 0 ? INTN(Tenths / 10) : 1;
  const IP4_ADDR Asked = ByteSwap32(Query.Group);
  if (Asked == IP4_ALLSYSTEMS_ADDRESS) {
    return;
  }
  ForEachGroup(&IpSb->IgmpCtrl, [&](IP4_IGMP_GROUP *Group) {
    // The all-systems group is never reported, not even when a general query covers it.
    if (Group->Address == IP4_ALLSYSTEMS_ADDRESS || (Asked != 0 && Asked != Group->Address)) {
      return;
    }
    // A timer that already ends within the limit is kept, so repeated queries cannot put a report
    // off. With Most 10, a timer at 4 stays, while one at 0 or 12 is drawn anew.
    if (Group->DelayTime == 0 || Group->DelayTime > Most) {
      Group->DelayTime = RandomDelay(Most);
    }
  });
}

}  // namespace

// Enters the all-systems group without a report or a timer. Its first reference belongs to the
// service, so an instance that joins and leaves the group does not remove it.
EFI_STATUS Ip4InitIgmp(IP4_SERVICE_DATA *IpSb) {
  auto *Group = static_cast<IP4_IGMP_GROUP *>(PoolAllocZero(sizeof(IP4_IGMP_GROUP)));
  if (Group == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Group->RefCnt = 1;
  Group->Address = IP4_ALLSYSTEMS_ADDRESS;
  EFI_STATUS Status = Ip4MulticastMacOf(IpSb->Mnp, IP4_ALLSYSTEMS_ADDRESS, &Group->Mac);
  if (!EFI_ERROR(Status)) {
    Status = IpSb->Mnp->Groups(IpSb->Mnp, TRUE, &Group->Mac);
  }
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    PoolFree(Group);
    return Status;
  }
  InsertEntryAtHead(&IpSb->IgmpCtrl.Groups, &Group->Link);
  UINT64 Count = 0;
  gBS->GetNextMonotonicCount(&Count);
  // The last two MAC bytes are mixed in so that hosts started together still draw different
  // delays.
  mIgmpRandom ^=
      UINT32(Count) ^ UINT32(IpSb->SnpMode.CurrentAddress.Addr[4]) << 8 ^ IpSb->SnpMode.CurrentAddress.Addr[5];
  return EFI_SUCCESS;
}

// Only frees the records: no leave messages are sent and the receive filters are not changed.
VOID Ip4CleanIgmp(IP4_SERVICE_DATA *IpSb) {
  ForEachGroup(&IpSb->IgmpCtrl, [](IP4_IGMP_GROUP *Group) {
    RemoveListEntry(&Group->Link);
    PoolFree(Group);
  });
}

IP4_IGMP_GROUP *Ip4IgmpFindGroup(IGMP_SERVICE_DATA *IgmpCtrl, IP4_ADDR Address) {
  IP4_IGMP_GROUP *Found = nullptr;
  ForEachGroup(IgmpCtrl, [&](IP4_IGMP_GROUP *Group) {
    if (Found == nullptr && Group->Address == Address) {
      Found = Group;
    }
  });
  return Found;
}

// Takes over Packet and frees it on every path, also when the check fails.
VOID Ip4IgmpHandle(IP4_SERVICE_DATA *IpSb, const IP4_HEADER *, NET_PACKET *Packet) {
  IGMP_HEAD Igmp{};
  if (Ip4CheckIgmp(Packet, &Igmp)) {
    if (Igmp.Type == IGMP_MEMBERSHIP_QUERY) {
      Answer(IpSb, Igmp);
    } else if (Igmp.Type == IGMP_V1_MEMBERSHIP_REPORT || Igmp.Type == IGMP_V2_MEMBERSHIP_REPORT) {
      // Another member answered first: ours would say nothing new.
      IP4_IGMP_GROUP *Group = Ip4IgmpFindGroup(&IpSb->IgmpCtrl, ByteSwap32(Igmp.Group));
      if (Group != nullptr && Group->DelayTime > 0) {
        // Zero cancels our pending report, and the cleared flag later stops LeaveGroup from
        // sending a leave message.
        Group->DelayTime = 0;
        Group->ReportByUs = FALSE;
      }
    }
  }
  NetBufferFree(Packet);
}

// Needs one call a second, the unit both countdowns use. The delay of 10 set on joining thus sends
// the second report on the tenth call. A delay of zero is idle and is not counted down.
VOID Ip4IgmpTicking(IP4_SERVICE_DATA *IpSb) {
  IGMP_SERVICE_DATA *IgmpCtrl = &IpSb->IgmpCtrl;
  if (IgmpCtrl->Igmpv1QuerySeen > 0) {
    IgmpCtrl->Igmpv1QuerySeen--;
  }
  ForEachGroup(IgmpCtrl, [&](IP4_IGMP_GROUP *Group) {
    if (Group->DelayTime > 0 && --Group->DelayTime == 0) {
      IgmpReport(IpSb, Group);
      Group->ReportByUs = TRUE;
    }
  });
}

// Joins or leaves a group for one instance. GroupAddress may be null only when leaving, and then
// stands for all the instance's groups.
EFI_STATUS Ip4InstanceJoinLeave(IP4_PROTOCOL_INSTANCE *IpInstance, BOOLEAN JoinFlag,
                                const EFI_IPv4_ADDRESS *GroupAddress) {
  IP4_SERVICE_DATA *IpSb = IpInstance->Service;
  if (JoinFlag) {
    const IP4_ADDR Address = NetIp4FromAddress(*GroupAddress);
    if (Ip4InstanceInGroup(IpInstance, Address)) {
      return EFI_ALREADY_STARTED;
    }
    // The longer array is allocated before JoinGroup, so nothing can fail once the shared
    // reference is taken.
    auto *Groups = static_cast<EFI_IPv4_ADDRESS *>(PoolAlloc((IpInstance->GroupCount + 1) * sizeof(EFI_IPv4_ADDRESS)));
    if (Groups == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (IpInstance->GroupCount != 0) {
      CopyMem(Groups, IpInstance->Groups, IpInstance->GroupCount * sizeof(EFI_IPv4_ADDRESS));
    }
    Groups[IpInstance->GroupCount] = *GroupAddress;
    const EFI_STATUS Status = JoinGroup(IpSb, Address);
    if (EFI_ERROR(Status)) {
      PoolFree(Groups);
      return Status;
    }
    if (IpInstance->Groups != nullptr) {
      PoolFree(IpInstance->Groups);
    }
    IpInstance->Groups = Groups;
    IpInstance->GroupCount++;
    return EFI_SUCCESS;
  }
  // Walking from the end means that leaving all groups removes the last entry each time and shifts
  // nothing. If LeaveGroup fails midway, the groups already left are gone and the others remain
  // listed.
  for (UINT32 Index = IpInstance->GroupCount; Index-- > 0;) {
    const IP4_ADDR Address = NetIp4FromAddress(IpInstance->Groups[Index]);
    if (GroupAddress != nullptr && Address != NetIp4FromAddress(*GroupAddress)) {
      continue;
    }
    if (EFI_ERROR(LeaveGroup(IpSb, Address))) {
      return EFI_DEVICE_ERROR;
    }
    // Closes the gap in order: leaving entry 1 of 3 moves entry 2 into slot 1.
    for (UINT32 Later = Index + 1; Later < IpInstance->GroupCount; Later++) {
      IpInstance->Groups[Later - 1] = IpInstance->Groups[Later];
    }
    if (--IpInstance->GroupCount == 0) {
      PoolFree(IpInstance->Groups);
      IpInstance->Groups = nullptr;
    }
    if (GroupAddress != nullptr) {
      return EFI_SUCCESS;
    }
  }
  return GroupAddress != nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

BOOLEAN Ip4InstanceInGroup(const IP4_PROTOCOL_INSTANCE *IpInstance, IP4_ADDR Dst) {
  for (UINT32 Index = 0; Index < IpInstance->GroupCount; Index++) {
    if (NetIp4FromAddress(IpInstance->Groups[Index]) == Dst) {
      return TRUE;
    }
  }
  return FALSE;
}
