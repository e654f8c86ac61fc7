// The node parsers of the from-text direction and the parameter readers they share.
#pragma once

#include "Library/DevicePathLib.h"
#include "Library/DevicePathTextLib.h"

// Parameter readers. Each reader cuts its parameter out of *List (writing a NUL) and moves *List on;
// past the last parameter they return an empty string, so a missing parameter reads as empty text.
CHAR16 *SplitTextAt(CHAR16 **List, CHAR16 Separator);
CHAR16 *NextParamText(CHAR16 **List);
BOOLEAN TextIsHexNumber(CONST CHAR16 *Text);
UINTN TextToNumber(CONST CHAR16 *Text);
UINT64 TextToNumber64(CONST CHAR16 *Text);
UINT32 TextToEisaId(CONST CHAR16 *Text);
VOID StrToAsciiAdvance(CONST CHAR16 *Text, CHAR8 **Cursor);
CHAR16 *StrCopyToPool(CONST CHAR16 *Text);
BOOLEAN TextIs(CONST CHAR16 *Text, CONST CHAR16 *Word);

// A zeroed node of Length bytes; NULL when Length does not fit a node's 16-bit length.
EFI_DEVICE_PATH_PROTOCOL *CreateCheckedNode(UINT8 Type, UINT8 SubType, UINTN Length);

template <typename NODE>
NODE *CreateNodeOf(UINT8 Type, UINT8 SubType, UINTN Length = sizeof(NODE)) {
  return reinterpret_cast<NODE *>(CreateCheckedNode(Type, SubType, Length));
}

inline UINT8 *NodeBytes(VOID *Node) {
  return static_cast<UINT8 *>(Node);
}

// Sub-type and hexadecimal data: the form that expresses any node of Type.
EFI_DEVICE_PATH_PROTOCOL *GenericNodeFromText(UINT8 Type, CHAR16 *Text);
// GUID and hexadecimal data of a hardware, messaging or media vendor node.
EFI_DEVICE_PATH_PROTOCOL *VendorNodeFromText(UINT8 Type, UINT8 SubType, CHAR16 *Text);
// The four topology parameters of SAS and SasEx nodes.
UINT16 SasTopologyFromText(CHAR16 **List);

#define NODE_FROM_TEXT(Name) EFI_DEVICE_PATH_PROTOCOL *EFIAPI Name([[maybe_unused]] CHAR16 *Text)

NODE_FROM_TEXT(PathFromText);
NODE_FROM_TEXT(HardwarePathFromText);
NODE_FROM_TEXT(PciFromText);
NODE_FROM_TEXT(PcCardFromText);
NODE_FROM_TEXT(MemoryMappedFromText);
NODE_FROM_TEXT(VenHwFromText);
NODE_FROM_TEXT(CtrlFromText);
NODE_FROM_TEXT(BmcFromText);
NODE_FROM_TEXT(AcpiPathFromText);
NODE_FROM_TEXT(AcpiFromText);
NODE_FROM_TEXT(PciRootFromText);
NODE_FROM_TEXT(PcieRootFromText);
NODE_FROM_TEXT(FloppyFromText);
NODE_FROM_TEXT(KeyboardFromText);
NODE_FROM_TEXT(SerialFromText);
NODE_FROM_TEXT(ParallelPortFromText);
NODE_FROM_TEXT(AcpiExFromText);
NODE_FROM_TEXT(AcpiExpFromText);
NODE_FROM_TEXT(AcpiAdrFromText);
NODE_FROM_TEXT(MsgFromText);
NODE_FROM_TEXT(AtaFromText);
NODE_FROM_TEXT(ScsiFromText);
NODE_FROM_TEXT(FibreFromText);
NODE_FROM_TEXT(FibreExFromText);
NODE_FROM_TEXT(I1394FromText);
NODE_FROM_TEXT(UsbFromText);
NODE_FROM_TEXT(I2oFromText);
NODE_FROM_TEXT(InfinibandFromText);
NODE_FROM_TEXT(VenMsgFromText);
NODE_FROM_TEXT(VenPcAnsiFromText);
NODE_FROM_TEXT(VenVt100FromText);
NODE_FROM_TEXT(VenVt100PlusFromText);
NODE_FROM_TEXT(VenUtf8FromText);
NODE_FROM_TEXT(UartFlowCtrlFromText);
NODE_FROM_TEXT(SasFromText);
NODE_FROM_TEXT(SasExFromText);
NODE_FROM_TEXT(NvmeFromText);
NODE_FROM_TEXT(UfsFromText);
NODE_FROM_TEXT(SdFromText);
NODE_FROM_TEXT(EmmcFromText);
NODE_FROM_TEXT(DebugPortFromText);
NODE_FROM_TEXT(MacFromText);
NODE_FROM_TEXT(IPv4FromText);
NODE_FROM_TEXT(IPv6FromText);
NODE_FROM_TEXT(UartFromText);
NODE_FROM_TEXT(UsbClassFromText);
NODE_FROM_TEXT(UsbAudioFromText);
NODE_FROM_TEXT(UsbCdcControlFromText);
NODE_FROM_TEXT(UsbHidFromText);
NODE_FROM_TEXT(UsbImageFromText);
NODE_FROM_TEXT(UsbPrinterFromText);
NODE_FROM_TEXT(UsbMassStorageFromText);
NODE_FROM_TEXT(UsbHubFromText);
NODE_FROM_TEXT(UsbCdcDataFromText);
NODE_FROM_TEXT(UsbSmartCardFromText);
NODE_FROM_TEXT(UsbVideoFromText);
NODE_FROM_TEXT(UsbDiagnosticFromText);
NODE_FROM_TEXT(UsbWirelessFromText);
NODE_FROM_TEXT(UsbDeviceFirmwareUpdateFromText);
NODE_FROM_TEXT(UsbIrdaBridgeFromText);
NODE_FROM_TEXT(UsbTestAndMeasurementFromText);
NODE_FROM_TEXT(UsbWwidFromText);
NODE_FROM_TEXT(UnitFromText);
NODE_FROM_TEXT(IscsiFromText);
NODE_FROM_TEXT(VlanFromText);
NODE_FROM_TEXT(DnsFromText);
NODE_FROM_TEXT(UriFromText);
NODE_FROM_TEXT(BluetoothFromText);
NODE_FROM_TEXT(WiFiFromText);
NODE_FROM_TEXT(BluetoothLeFromText);
NODE_FROM_TEXT(MediaPathFromText);
NODE_FROM_TEXT(HardDriveFromText);
NODE_FROM_TEXT(CdromFromText);
NODE_FROM_TEXT(VenMediaFromText);
NODE_FROM_TEXT(MediaProtocolFromText);
NODE_FROM_TEXT(FvFromText);
NODE_FROM_TEXT(FvFileFromText);
NODE_FROM_TEXT(OffsetFromText);
NODE_FROM_TEXT(RamDiskFromText);
NODE_FROM_TEXT(VirtualDiskFromText);
NODE_FROM_TEXT(VirtualCdFromText);
NODE_FROM_TEXT(PersistentVirtualDiskFromText);
NODE_FROM_TEXT(PersistentVirtualCdFromText);
NODE_FROM_TEXT(BbsPathFromText);
NODE_FROM_TEXT(BbsFromText);
NODE_FROM_TEXT(SataFromText);
