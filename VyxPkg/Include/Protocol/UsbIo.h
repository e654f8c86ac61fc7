// EFI_USB_IO_PROTOCOL: the device and interface descriptors, string descriptors and languages of a USB
// device. Only those members are typed; the table keeps every member's slot so that the layout is the
// firmware's.
#pragma once

#include "Uefi/UefiBaseType.h"

#pragma pack(push, 1)
// Gives the packed descriptor layouts of USB and the firmware table that returns them. A caller
// reads a device or interface descriptor into its own structure and compares class codes to
// recognise mass storage. For text, it takes a string index from the descriptor and a language
// from the device's table and passes both to the string call.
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

#pragma pack(push, 1)
struct EFI_USB_DEVICE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Binary-coded decimal: 0x0210 means USB 2.1.
  UINT16 BcdUSB;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  // This and the next two fields are string indexes, not text; zero means the device has no such
  // string.
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
};
#pragma pack(pop)
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);

inline constexpr UINT8 USB_MASS_STORE_CLASS = 0x08;
// Subclass codes have meaning only together with the interface class: test InterfaceClass for
// USB_MASS_STORE_CLASS first, since other classes reuse the same small numbers.
inline constexpr UINT8 USB_MASS_STORE_8020I = 0x02;  // ATAPI, typically a CD-ROM
inline constexpr UINT8 USB_MASS_STORE_UFI = 0x04;    // floppy
inline constexpr UINT8 USB_MASS_STORE_8070I = 0x05;  // floppy
inline constexpr UINT8 USB_MASS_STORE_SCSI = 0x06;

struct EFI_USB_IO_PROTOCOL;

using EFI_USB_IO_GET_DEVICE_DESCRIPTOR = EFI_STATUS(EFIAPI *)(IN EFI_USB_IO_PROTOCOL *This,
                                                              OUT EFI_USB_DEVICE_DESCRIPTOR *DeviceDescriptor);
// *String is a pool copy the caller frees.
using EFI_USB_IO_GET_STRING_DESCRIPTOR = EFI_STATUS(EFIAPI *)(IN EFI_USB_IO_PROTOCOL *This, IN UINT16 LangID,
                                                              IN UINT8 StringID, OUT CHAR16 **String);
// *LangIDTable stays the device's; TableSize counts bytes.
using EFI_USB_IO_GET_SUPPORTED_LANGUAGE = EFI_STATUS(EFIAPI *)(IN EFI_USB_IO_PROTOCOL *This, OUT UINT16 **LangIDTable,
                                                               OUT UINT16 *TableSize);
using EFI_USB_IO_GET_INTERFACE_DESCRIPTOR = EFI_STATUS(EFIAPI *)(IN EFI_USB_IO_PROTOCOL *This,
                                                                 OUT EFI_USB_INTERFACE_DESCRIPTOR *InterfaceDescriptor);
// A member this system never calls.
using EFI_USB_IO_UNUSED_MEMBER = VOID *;

// Slot order is the binary contract. An untyped member still takes one pointer, so giving it a
// function type later moves nothing, whereas removing or reordering one would redirect the calls
// after it.
struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_UNUSED_MEMBER UsbControlTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbBulkTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbAsyncInterruptTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbSyncInterruptTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbIsochronousTransfer;
  EFI_USB_IO_UNUSED_MEMBER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_GET_DEVICE_DESCRIPTOR UsbGetDeviceDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetConfigDescriptor;
  EFI_USB_IO_GET_INTERFACE_DESCRIPTOR UsbGetInterfaceDescriptor;
  EFI_USB_IO_UNUSED_MEMBER UsbGetEndpointDescriptor;
  EFI_USB_IO_GET_STRING_DESCRIPTOR UsbGetStringDescriptor;
  EFI_USB_IO_GET_SUPPORTED_LANGUAGE UsbGetSupportedLanguages;
  EFI_USB_IO_UNUSED_MEMBER UsbPortReset;
};
// Eight slots precede this one, so it lies at byte 64; the check catches a slot lost or added
// ahead of it.
static_assert(OFFSET_OF(EFI_USB_IO_PROTOCOL, UsbGetInterfaceDescriptor) == 8 * sizeof(VOID *));
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 13 * sizeof(VOID *));

inline constinit EFI_GUID gEfiUsbIoProtocolGuid = {
    0x2b2f68d6, 0x0cd2, 0x44cf, {0x8e, 0x8b, 0xbb, 0xa2, 0x0b, 0x1b, 0x5b, 0x75}};
