// The names of PCI class codes: base class, sub-class and programming interface.
#pragma once

#include <Uefi.h>

struct PCI_CLASS_NAME_ENTRY {
  UINT8 Code;
  CONST CHAR16 *Name;  // NULL ends a table
  CONST PCI_CLASS_NAME_ENTRY *LowerLevel;
};

struct PCI_CLASS_NAMES {
  CONST CHAR16 *BaseClass;
  CONST CHAR16 *SubClass;
  CONST CHAR16 *PIFClass;
};

// ClassCode is base class << 16 | sub-class << 8 | programming interface; a level not found is "UNDEFINED",
// and so are the levels below it.
VOID PciClassCodeNames(IN UINT32 ClassCode, OUT PCI_CLASS_NAMES *Names);
