// Descriptions a device gives of itself: USB string descriptors, ATA identify and SCSI inquiry data, NVMe
// controller identify data.
#pragma once

#include <Uefi.h>

// Each a new pool text, or NULL when the handle is not such a device or tells nothing.
CHAR16 *UsbDescription(EFI_HANDLE Handle);
CHAR16 *DiskInfoDescription(EFI_HANDLE Handle);
CHAR16 *NvmeDescription(EFI_HANDLE Handle);
