// The explanations of pci -i: the common header, the PCI Express capability structure and the extended
// capabilities. They read only the copies the command made, and only inside them.
#pragma once

#include <Uefi.h>

// Every register offset is printed as its distance from this copy of the 256-byte space (NULL outside -i).
extern CONST UINT8 *mPciConfigBase;

VOID PciExplainCommonHeader(IN CONST UINT8 *Config);
// The capability structure at Capability (an offset in Config) and the extended capabilities in the 0xF00-byte
// copy Extended; Filter is an extended capability id, or 0xFFFF for all. Ends early on Ctrl-C.
VOID PciExplainExpress(IN CONST UINT8 *Config, IN UINT8 Capability, IN CONST UINT8 *Extended, IN UINT16 Filter);
// The extended capabilities alone; LinkWidth is the maximum link width the capability structure gives.
VOID PciExplainExtended(IN CONST UINT8 *Extended, IN UINT16 Filter, IN UINT32 LinkWidth);

// A line of an explanation: two blanks, the label padded to the value column, the value highlighted.
VOID PciExplainLine(IN UINTN Column, IN CONST CHAR16 *Label, IN CONST CHAR16 *Format, ...);
