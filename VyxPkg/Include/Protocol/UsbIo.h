// EFI_USB_IO_PROTOCOL: the interface descriptor of a USB interface. Only that member is typed; the table
// keeps every member's slot so that the layout is the firmware's.
#pragma once

#include "Uefi/UefiBaseType.h"

#pragma pack(push, 1)
struct EFI_USB_INTERFACE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT8 InterfaceNumber;
  UINT8 AlternateSetting;
  UINT8 NumEndpoints;
  UINT8 InterfaceClass;
  UINT8 InterfaceSubClass;
  UINT8 InterfaceProtocol;
  UINT8 Interface;
};
#pragma pack(pop)
static_assert(sizeof(EFI_USB_INTERFACE_DESCRIPTOR) == 9);

inline constexpr UINT8 USB_MASS_STORE_CLASS = 0x08;
inline constexpr UINT8 USB_MASS_STORE_8020I = 0x02;  // ATAPI, typically a CD-ROM
inline constexpr UINT8 USB_MASS_STORE_UFI = 0x04;    // floppy
inline constexpr UINT8 USB_MASS_STORE_8070I = 0x05;  // floppy
inline constexpr UINT8 USB_MASS_STORE_SCSI = 0x06;

struct EFI_USB_IO_PROTOCOL;

using EFI_USB_IO_GET_INTERFACE_DESCRIPTOR =
    EFI_STATUS(EFIAPI *)(IN EFI_USB_IO_PROTOCOL *This, OUT EFI_USB_INTERFACE_DESCRIPTOR *InterfaceDescriptor);
// A member this system never calls.
using EFI_USB_IO_UNUSED_MEMBER = VOID *;

struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_UNUSED_MEMBER UsbControlTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbBulkTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbAsyncInterruptTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbSyncInterruptTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbIsochronousTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbGetDeviceDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetConfigDescriptor;
  EFI_USB_IO_GET_INTERFACE_DESCRIPTOR UsbGetInterfaceDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetEndpointDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetStringDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetSupportedLanguages;
  EFI_USB_IO_UNUSED_MEMBER UsbPortReset;
};
static_assert(OFFSET_OF(EFI_USB_IO_PROTOCOL, UsbGetInterfaceDescriptor) == 8 * sizeof(VOID *));
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 13 * sizeof(VOID *));

inline constinit EFI_GUID gEfiUsbIoProtocolGuid = {
    0x2b2f68d6, 0x0cd2, 0x44cf, {0x8e, 0x8b, 0xbb, 0xa2, 0x0b, 0x1b, 0x5b, 0x75}};
