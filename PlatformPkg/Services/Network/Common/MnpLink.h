// A service's own child of the managed network service: made on the controller, held BY_DRIVER, with one
// receive always posted while it is configured and frames sent through it one at a time.
#pragma once

#include <Uefi.h>
#include <Protocol/ManagedNetwork.h>

using MNP_LINK_ON_FRAME = VOID (*)(IN VOID *Context, IN EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData);

struct MNP_LINK {
  EFI_HANDLE Controller;
  EFI_HANDLE Image;
  EFI_HANDLE ChildHandle;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN RxToken;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN TxToken;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA TxData;
  MNP_LINK_ON_FRAME OnFrame;
  VOID *Context;
  BOOLEAN Configured;
  BOOLEAN Receiving;
  // Some firmware signals an event only once until it is reset, and offers no reset for one with a
  // notification: each receive after a completion gets a fresh event, the spent one closed a turn later
  // (never from its own notification).
  BOOLEAN Heard;
  EFI_EVENT Spent;
};

// Makes the child and holds it for Image on Controller; frames for it go to OnFrame at TPL_CALLBACK.
EFI_STATUS MnpLinkOpen(OUT MNP_LINK *Link, IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN MNP_LINK_ON_FRAME OnFrame,
                       IN VOID *Context);
// Configures the child (and posts its receive), or with NULL stops it.
EFI_STATUS MnpLinkConfigure(IN MNP_LINK *Link, IN EFI_MANAGED_NETWORK_CONFIG_DATA *Config OPTIONAL);
// Sends Length bytes of Data to Destination as one frame of EtherType.
EFI_STATUS MnpLinkSend(IN MNP_LINK *Link, IN CONST UINT8 *Destination, IN UINT16 EtherType, IN VOID *Data,
                       IN UINT32 Length);
// The card's mode (addresses, media state), whether or not the child is configured.
EFI_STATUS MnpLinkMode(IN MNP_LINK *Link, OUT EFI_SIMPLE_NETWORK_MODE *Mode);
// Marks Child as a child of this link's controller for Image (BY_CHILD_CONTROLLER on the managed network).
EFI_STATUS MnpLinkAdopt(IN MNP_LINK *Link, IN EFI_HANDLE Child);
VOID MnpLinkRelease(IN MNP_LINK *Link, IN EFI_HANDLE Child);
// Undoes MnpLinkOpen.
VOID MnpLinkClose(IN MNP_LINK *Link);
