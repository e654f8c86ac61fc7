// The key=value items of login and text PDUs' data.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>

struct ISCSI_KEY_VALUE_PAIR {
  EFI_LIST_ENTRY Link;
  CHAR8 *Key;
  CHAR8 *Value;
};

// Splits Length bytes of data, in place, into a list of items in their order: each item ends in a NUL and
// its first '=' becomes a NUL. Empty items (the NULs of padding) are passed over. NULL when an item lacks
// its '=' or its ending NUL within Length, or on an allocation failure; nothing is left allocated then.
EFI_LIST_ENTRY *IscsiSplitTextKeys(IN OUT CHAR8 *Data, IN UINT32 Length);
// Unlinks the first item named Key (compared exactly) and returns its value; NULL when there is none.
// Taking a key again finds its next item.
CHAR8 *IscsiTakeTextValue(IN OUT EFI_LIST_ENTRY *List, IN CONST CHAR8 *Key);
VOID IscsiFreeTextKeys(IN EFI_LIST_ENTRY *List);
