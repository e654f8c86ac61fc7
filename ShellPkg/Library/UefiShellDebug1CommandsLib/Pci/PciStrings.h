// The strings of pci: its messages and its help text, merged into the library's package at build time.
#pragma once

#include "Pci.h"

namespace PciText {

// The adjacent literals join into one string, so each line must carry its own \r\n. The .TH line
// titles the page and the .SH lines start its sections, which is how the shell finds a part of the
// help, so these markers must stay at the start of a line. A doubled backslash yields one, as in
// the fs0:\> prompts.
inline constexpr CONST CHAR16 kHelpPci[] =
    u".TH pci 0 \"Displays PCI device information.\"\r\n"
    u".SH NAME\r\n"
    u"Displays PCI device list or PCI function configuration space.\r\n"
    u".SH SYNOPSIS\r\n"
    u"PCI [Bus Dev [Func] [-s Seg] [-i [-ec ID]]]\r\n"
    u".SH OPTIONS\r\n"
    u"  -s   - Specifies the optional segment number (hexadecimal number).\r\n"
    u"  -i   - Displays interpreted information.\r\n"
    u"  -ec  - Displays detailed interpretation of the specified PCIe extended capability ID (hexadecimal\r\n"
    u"         number).\r\n"
    u"  Bus  - Specifies a bus number (hexadecimal number).\r\n"
    u"  Dev  - Specifies a device number (hexadecimal number).\r\n"
    u"  Func - Specifies a function number (hexadecimal number).\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. This command displays a list of all the PCI devices found in the system. It\r\n"
    u"     also displays the configuration space of a PCI device according to the\r\n"
    u"     specified bus (Bus), device (Dev), and function (Func) addresses.\r\n"
    u"  2. If the function address is not specified, it defaults to 0.\r\n"
    u"  3. The -i flag displays verbose information for the specified PCI device;\r\n"
    u"     for a PCI Express device, its capability structure and extended\r\n"
    u"     capabilities follow.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To display all PCI devices in the system:\r\n"
    u"    fs0:\\> pci\r\n"
    u"  * To display the configuration space of Bus 0, Device 0, Function 0:\r\n"
    u"    fs0:\\> pci 00 00 00 -i\r\n"
    u"  * To display the Advanced Error Reporting capability of Bus 1, Device 0:\r\n"
    u"    fs0:\\> pci 01 00 -i -ec 1\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             Data was displayed.\r\n"
    u"  SHELL_INVALID_PARAMETER   An argument was missing, extra or not a valid number.\r\n"
    u"  SHELL_NOT_FOUND           No PCI root bridge serves the segment and bus.\r\n"
    u"  SHELL_ACCESS_DENIED       The configuration space could not be read.\r\n";

// Each text fixes the number, order and width of the arguments its caller must pass.
// STR_PCI_NO_FIND, for instance, takes the command name, then the segment, then the bus, while
// STR_PCI_NOT_HEX takes two strings, the name and the rejected argument. %H switches highlighting
// on and %N returns to normal, so they are used in pairs and take no argument.
inline constexpr HiiBuild::StringEntry kStrings[] = {
    {STR_GET_HELP_PCI, kHelpPci},
    {STR_PCI_NO_FIND, u"%H%s%N: Cannot find protocol interface for segment %x, bus %x.\r\n"},
    {STR_PCI_HANDLE_CFG_ERR, u"%H%s%N: Handle protocol or configuration error.\r\n"},
    {STR_PCI_CANNOT_READ, u"%H%s%N: Cannot read configuration data.\r\n"},
    {STR_PCI_NOT_HEX, u"%H%s%N: Invalid parameter - '%H%s%N'. Must be hexadecimal.\r\n"},
};

}  // namespace PciText

// Built from the table by name, so a new entry in kStrings needs no change here.
inline constexpr DEBUG1_STRINGS kPciStrings{PciText::kStrings};
