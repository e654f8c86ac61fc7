// The managed network service. One MNP_DEVICE per simple network controller; on it one MNP_SERVICE per VLAN
// (VLAN 0, untagged, on the controller's own handle; each configured VLAN on a child handle of its own), and
// under each service the MNP_INSTANCE children that users make through its service binding.
#pragma once

#include <Uefi.h>
#include <Protocol/Dpc.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/ManagedNetwork.h>
#include <Protocol/VlanConfig.h>

#include "MnpFrame.h"

inline constexpr UINT32 MNP_DEVICE_SIGNATURE = 0x4D4E5044;    // "MNPD"
inline constexpr UINT32 MNP_SERVICE_SIGNATURE = 0x4D4E5053;   // "MNPS"
inline constexpr UINT32 MNP_INSTANCE_SIGNATURE = 0x4D4E5049;  // "MNPI"

// Receive tokens a child may have waiting, and frames kept for it while it has none.
inline constexpr UINTN MNP_MAX_RX_TOKENS = 32;
inline constexpr UINTN MNP_MAX_QUEUED_FRAMES = 64;
// Frames one poll takes from the card before it lets others run.
inline constexpr UINTN MNP_FRAMES_PER_POLL = 64;
// The background poll's period, in 100-ns units.
inline constexpr UINT64 MNP_POLL_PERIOD = 100000;

struct MNP_SERVICE;
struct MNP_INSTANCE;

struct MNP_DEVICE {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE ImageHandle;
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  EFI_VLAN_CONFIG_PROTOCOL VlanConfig;
  EFI_LIST_ENTRY Services;
  // The recycle event of the frame given back last. Some firmware cannot be relied on to survive an event
  // closed from its own notification, so each is closed when the next frame comes back.
  EFI_EVENT SpentRecycle;
  EFI_EVENT PollTimer;
  UINT8 *RxBuffer;
  UINT8 *TxBuffer;
  UINT32 BufferSize;
  BOOLEAN SnpStartedHere;
};

struct MNP_SERVICE {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  MNP_DEVICE *Device;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  EFI_HANDLE Handle;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // a VLAN's own path; NULL on the controller
  UINT16 VlanId;
  UINT8 Priority;
  EFI_LIST_ENTRY Children;
};

// A frame kept for or handed to a child: its own copy, untagged, with the receive data that points into it.
struct MNP_DELIVERY {
  EFI_LIST_ENTRY Link;
  MNP_INSTANCE *Instance;
  EFI_MANAGED_NETWORK_RECEIVE_DATA RxData;
  UINT32 Length;
  UINT8 Frame[1];
};

struct MNP_GROUP {
  EFI_LIST_ENTRY Link;
  EFI_MAC_ADDRESS Address;
};

struct MNP_INSTANCE {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  MNP_SERVICE *Service;
  EFI_MANAGED_NETWORK_PROTOCOL Protocol;
  EFI_HANDLE Handle;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  EFI_MANAGED_NETWORK_CONFIG_DATA Config;
  EFI_LIST_ENTRY Groups;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN *RxTokens[MNP_MAX_RX_TOKENS];
  UINTN RxTokenCount;
  EFI_LIST_ENTRY Queued;  // frames waiting for a token
  UINTN QueuedCount;
  EFI_LIST_ENTRY Outstanding;  // frames the child holds until it signals their recycle event
};

#define MNP_INSTANCE_FROM_PROTOCOL(Pointer) CR(Pointer, MNP_INSTANCE, Protocol, MNP_INSTANCE_SIGNATURE)
#define MNP_SERVICE_FROM_BINDING(Pointer) CR(Pointer, MNP_SERVICE, ServiceBinding, MNP_SERVICE_SIGNATURE)
#define MNP_DEVICE_FROM_VLAN_CONFIG(Pointer) CR(Pointer, MNP_DEVICE, VlanConfig, MNP_DEVICE_SIGNATURE)

extern EFI_DRIVER_BINDING_PROTOCOL gMnpDriverBinding;
extern DPC_PROTOCOL *gMnpDpc;

// Services (MnpService.cpp).
EFI_STATUS MnpAddService(IN MNP_DEVICE *Device, IN UINT16 VlanId, IN UINT8 Priority, OUT MNP_SERVICE **Service);
// Fails, leaving the service, while a child cannot be destroyed.
EFI_STATUS MnpRemoveService(IN MNP_SERVICE *Service);
MNP_SERVICE *MnpFindService(IN MNP_DEVICE *Device, IN UINT16 VlanId);
EFI_STATUS MnpDestroyInstance(IN MNP_INSTANCE *Instance);

// The protocol (MnpProtocol.cpp).
VOID MnpInitializeProtocol(OUT EFI_MANAGED_NETWORK_PROTOCOL *Protocol);
// Undoes a child's configuration: its waiting tokens are aborted, its kept frames dropped, its groups left.
VOID MnpResetInstance(IN MNP_INSTANCE *Instance);

// Frames in (MnpReceive.cpp).
VOID MnpPollDevice(IN MNP_DEVICE *Device);
VOID MnpDeliverFrame(IN MNP_DEVICE *Device, IN CONST UINT8 *Frame, IN UINT32 Length);
// Hands kept frames to waiting tokens.
VOID MnpCompleteReceives(IN MNP_INSTANCE *Instance);
VOID MnpFreeDelivery(IN MNP_DELIVERY *Delivery);
// Sets the card's receive filters and multicast list to what the configured children ask for together.
EFI_STATUS MnpUpdateFilters(IN MNP_DEVICE *Device);
VOID MnpDispatchDpcs();
MNP_GROUP *MnpFindGroup(IN MNP_INSTANCE *Instance, IN CONST UINT8 *Address);

// VLANs (MnpVlan.cpp).
VOID MnpInitializeVlanConfig(OUT EFI_VLAN_CONFIG_PROTOCOL *Protocol);
// Makes the services of the VLANs kept for this controller.
VOID MnpRestoreVlans(IN MNP_DEVICE *Device);
