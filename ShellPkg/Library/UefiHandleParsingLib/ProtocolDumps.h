// The protocols whose instances the name table can describe (internal to the library); rows of the other
// protocols have no dump.
#pragma once

#include <Library/HandleParsingLib.h>

// The interface of Protocol on TheHandle, got for the shell's image, or NULL.
VOID *DumpedInterface(EFI_HANDLE TheHandle, EFI_GUID *Protocol);
// A text of the handle-parsing package as a new pool string, or NULL.
CHAR16 *DumpText(EFI_STRING_ID Id);
// The package's format Id filled with the arguments, as a new pool string; NULL when the format is missing or
// memory runs out.
CHAR16 *DumpFormat(UINTN Id, ...);
// Text (freed, when given) followed by the filled format Id, as a new pool string; NULL on any failure.
CHAR16 *DumpAppend(CHAR16 *Text, UINTN Id, ...);
// The name of a memory type as a new pool string; NULL for a value that names no type.
CHAR16 *ConvertMemoryTypeToText(EFI_MEMORY_TYPE Type);

CHAR16 *EFIAPI DevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI LoadedImageDevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI SupportedSpecVersionDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI BlockIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI LoadedImageProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI PciIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI PciRootBridgeIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI GraphicsOutputProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI UsbIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI DebugSupportProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI PartitionInfoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI SimpleTextOutProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI BusSpecificDriverOverrideProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI EdidDiscoveredProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI EdidActiveProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI FirmwareManagementProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI AdapterInformationDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
