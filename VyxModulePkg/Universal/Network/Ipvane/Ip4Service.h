// One IPv4 service per network controller: its interfaces, default route table and reassembly table,
// the managed-network child all interfaces share, and the driver-wide identification counter.
#pragma once

#include <Protocol/DevicePath.h>
#include <Protocol/Dhcp4.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/Ip4Config2.h>
#include <Protocol/ManagedNetwork.h>

#include "Ip4If.h"
#include "Ip4Igmp.h"
#include "Ip4Reassembly.h"
#include "Ip4Route.h"

inline constexpr UINT32 IP4_SERVICE_SIGNATURE = NetSignature('I', 'P', '4', 'S');

enum : INTN { IP4_SERVICE_UNSTARTED = 0, IP4_SERVICE_STARTED = 1, IP4_SERVICE_CONFIGED = 2, IP4_SERVICE_DESTROY = 3 };

inline constexpr UINT32 IP4_CONFIG2_INSTANCE_SIGNATURE = NetSignature('I', 'P', 'C', '2');
inline constexpr UINT8 DATA_ATTRIB_SIZE_FIXED = 0x1;
inline constexpr UINT8 DATA_ATTRIB_VOLATILE = 0x2;

struct IP4_CONFIG2_INSTANCE;
struct IP4_CONFIG2_DATA_ITEM;
using IP4_CONFIG2_SET_DATA = EFI_STATUS (*)(IP4_CONFIG2_INSTANCE *Instance, UINTN DataSize, VOID *Data);
using IP4_CONFIG2_GET_DATA = EFI_STATUS (*)(IP4_CONFIG2_INSTANCE *Instance, UINTN *DataSize, VOID *Data);

struct IP4_CONFIG2_DATA_ITEM {
  IP4_CONFIG2_SET_DATA SetData;  // NULL: read-only
  IP4_CONFIG2_GET_DATA GetData;  // NULL: the stored bytes
  EFI_STATUS Status;             // EFI_NOT_FOUND while the item holds no data
  UINT8 Attribute;
  NET_KEY_MAP EventMap;
  VOID *Data;
  UINTN DataSize;
};

inline constexpr UINT32 IP4_FORM_CALLBACK_INFO_SIGNATURE = NetSignature('I', 'F', 'C', 'I');

// The configuration form of the service: the child handle with the form's device path and access.
struct IP4_FORM_RECORD {
  UINT32 Signature;
  EFI_HANDLE ChildHandle;
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  EFI_HII_HANDLE HiiHandle;
  BOOLEAN BindingOpened;  // the controller's managed-network binding, opened for the child handle
};

struct IP4_CONFIG2_INSTANCE {
  UINT32 Signature;
  BOOLEAN Initialized;
  EFI_LIST_ENTRY Link;  // in the driver's list, by interface index
  UINT16 IfIndex;
  EFI_IP4_CONFIG2_PROTOCOL Ip4Config2;
  EFI_IP4_CONFIG2_INTERFACE_INFO InterfaceInfo;
  UINT32 Policy;
  IP4_CONFIG2_DATA_ITEM DataItem[Ip4Config2DataTypeMaximum];
  EFI_EVENT Dhcp4SbNotifyEvent;  // waits for a DHCP4 service installed later
  VOID *Registration;
  EFI_HANDLE Dhcp4Handle;
  EFI_DHCP4_PROTOCOL *Dhcp4;
  EFI_EVENT Dhcp4Event;
  BOOLEAN DhcpSuccess;
  // Seconds until the lease is taken again: the DHCP client here does not renew, so the driver runs the
  // exchange anew at half the lease time rather than keep an address the server may hand out again.
  UINT32 RenewIn;
  IP4_FORM_RECORD CallbackInfo;
};

struct IP4_SERVICE_DATA {
  UINT32 Signature;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  INTN State;
  UINTN NumChildren;
  EFI_LIST_ENTRY Children;
  EFI_LIST_ENTRY Interfaces;
  IP4_LINK_INTERFACE *DefaultInterface;
  IP4_ROUTES *DefaultRouteTable;
  IP4_ASSEMBLE_TABLE Assemble;
  IGMP_SERVICE_DATA IgmpCtrl;
  EFI_HANDLE Image;
  EFI_HANDLE Controller;
  EFI_HANDLE MnpChildHandle;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_MANAGED_NETWORK_CONFIG_DATA MnpConfigData;
  EFI_SIMPLE_NETWORK_MODE SnpMode;
  EFI_EVENT Timer;
  EFI_EVENT ReconfigCheckTimer;
  BOOLEAN MediaPresent;
  BOOLEAN Reconfig;  // a fresh default interface is due before the next address
  IP4_CONFIG2_INSTANCE Ip4Config2Instance;
  CHAR16 *MacString;
  UINT32 MaxPacketSize;
  UINT32 OldMaxPacketSize;
};

inline IP4_SERVICE_DATA *Ip4ServiceOfConfig2(IP4_CONFIG2_INSTANCE *Instance) {
  return reinterpret_cast<IP4_SERVICE_DATA *>(reinterpret_cast<UINT8 *>(Instance) -
                                              OFFSET_OF(IP4_SERVICE_DATA, Ip4Config2Instance));
}

// The configuration protocol of a service: set up at start (reading or writing the stored
// configuration), applied again after the protocols are installed, and cleaned up with the service.
EFI_STATUS Ip4Config2InitInstance(IP4_CONFIG2_INSTANCE *Instance);
EFI_STATUS Ip4Config2ReadConfigData(CHAR16 *VarName, IP4_CONFIG2_INSTANCE *Instance);
VOID Ip4Config2CleanInstance(IP4_CONFIG2_INSTANCE *Instance);
// The DHCP4 driver takes its child away (a stop naming Dhcp4Handle): the configuration lets go of it, if it is
// the one DHCP runs on, and waits for the policy to be set again or the cable to come back.
EFI_STATUS Ip4Config2ReleaseDhcp4(IP4_CONFIG2_INSTANCE *Instance, EFI_HANDLE Dhcp4Handle);
// One second passes: a lease due for renewal is taken again.
VOID Ip4Config2Tick(IP4_CONFIG2_INSTANCE *Instance);
// The cable came back: under the DHCP policy the address is acquired again on a fresh interface.
VOID Ip4Config2Reconfigure(IP4_CONFIG2_INSTANCE *Instance);
// A fresh default interface and route table in place of the old ones, receiving.
EFI_STATUS Ip4ReplaceDefaultInterface(IP4_SERVICE_DATA *IpSb);

// The next identification of a datagram the driver numbers.
extern UINT16 mIp4Id;

// Frame accept of the default interface's receive: the whole input path, then the next receive.
VOID Ip4AcceptFrame(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 Flag,
                    VOID *Context);

// Sends one datagram of a child, or (IpInstance NULL) of the driver. Head in host order (for the driver, a
// source of 0.0.0.0 is chosen here); Gateway 0 for none. On an error the caller keeps the packet; otherwise
// CallBack reports its final status.
EFI_STATUS Ip4SendDatagram(IP4_SERVICE_DATA *IpSb, IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet,
                           IP4_HEADER *Head, const UINT8 *Option, UINT32 OptLen, IP4_ADDR GateWay,
                           IP4_FRAME_DONE CallBack, VOID *Context);
// The frame callback of the driver's own datagrams and fragments: freed whatever became of them.
VOID Ip4OwnPacketDone(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 LinkFlag,
                      VOID *Context);
// The service's view of a destination (cast types of Ip4Common.h); IP4_NOT_CAST: not for this host.
INTN Ip4ServiceCastType(IP4_SERVICE_DATA *IpSb, IP4_ADDR Dst, IP4_ADDR Src);

// Installs the driver binding on the image (the DPC protocol is required).
EFI_STATUS Ip4DriverInit(EFI_HANDLE ImageHandle);
