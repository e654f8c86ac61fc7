// A managed network, an ARP service and the DPC queue as the IPv4 driver's tests need them: frames sent
// are recorded, completions and resolutions happen when the test says so, cancellations complete at once.
#pragma once

#include <Library/DpcLib.h>
#include <Protocol/Arp.h>
#include <Protocol/ManagedNetwork.h>

#include <deque>
#include <map>
#include <vector>

struct FakeLink {
  FakeLink();
  ~FakeLink();

  // Managed network.
  EFI_MANAGED_NETWORK_PROTOCOL Mnp{};
  EFI_SIMPLE_NETWORK_MODE Mode{};
  std::vector<EFI_MANAGED_NETWORK_COMPLETION_TOKEN *> Sent;  // transmits not completed yet
  struct Frame {
    std::vector<UINT8> Bytes;
    EFI_MAC_ADDRESS Dst;
  };
  std::vector<Frame> Wire;  // every frame transmitted, in order
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Receive = nullptr;
  EFI_MANAGED_NETWORK_RECEIVE_DATA RxData{};
  std::deque<std::vector<UINT8>> RxFrames;  // held as a managed network holds them until recycled
  int Recycled = 0;
  std::vector<std::vector<UINT8>> Joined;  // multicast MACs of the filter, in joining order
  int GroupJoins = 0;
  void CompleteSends(EFI_STATUS Status = EFI_SUCCESS);
  // Delivers a frame to the outstanding receive.
  void Deliver(const std::vector<UINT8> &Bytes, BOOLEAN Broadcast = FALSE);

  // ARP: a cache, pending resolutions with their events, and the children made.
  EFI_SERVICE_BINDING_PROTOCOL ArpService{};
  EFI_ARP_PROTOCOL Arp{};
  std::map<UINT32, EFI_MAC_ADDRESS> ArpCache;  // network-order address
  struct Pending {
    UINT32 Ip;
    EFI_EVENT Event;
    UINT8 *Mac;
  };
  std::vector<Pending> ArpPending;
  int ArpRequestsWithEvent = 0;
  int ArpChildren = 0, ArpChildrenMost = 0;
  // Resolves (or, with no MAC, times out) every pending request for Ip.
  void Resolve(UINT32 Ip, const EFI_MAC_ADDRESS *Mac);

  DPC_PROTOCOL Dpc{};
  std::vector<std::pair<EFI_DPC_PROCEDURE, VOID *>> Queued;

  EFI_HANDLE Controller = nullptr;
  // The managed network's service binding on Controller; its children all share Mnp.
  EFI_SERVICE_BINDING_PROTOCOL MnpService{};
  int MnpChildren = 0;
  std::vector<EFI_HANDLE> MnpChildHandles;  // alive, in creation order

  static FakeLink *Current;
};
