// Storages: loading a form set's values from its driver or variables, submitting and discarding changes,
// and the configuration strings exchanged on the way.
#pragma once

#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>

#include "FormSet.h"

namespace Browser {

struct HiiProtocols {
  EFI_HII_DATABASE_PROTOCOL *Database;
  EFI_HII_STRING_PROTOCOL *String;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
};
extern HiiProtocols gHii;

// "GUID=...&NAME=...&PATH=..." of a storage of the form set, written into Writer.
void WriteConfigHeader(const FormSet &Set, const Storage &Store, ConfigWriter &Writer);

// A new pool copy of the string in the package list's first language; NULL when there is none.
CHAR16 *LookupString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);

// A string id of the package list holding Text for a driver's callback to read, 0 when it cannot be made;
// the database cannot drop a string, so a secret is wiped by emptying its string once the callback is done.
EFI_STRING_ID NewTemporaryString(EFI_HII_HANDLE Handle, const CHAR16 *Text);
VOID WipeTemporaryString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);

// Finds the driver of the form set's package list and its configuration access and device path.
EFI_STATUS BindDriver(FormSet &Set);
// Reads one storage's values; a variable that does not exist yet gives its questions their standard defaults.
EFI_STATUS LoadStorage(FormSet &Set, UINTN Index);
// Reads every storage's values; a storage its driver refuses fails the whole form set with the driver's
// status.
EFI_STATUS LoadStorages(FormSet &Set);
// Writes the changed storages; stops at the first one its driver or the variable store refuses.
EFI_STATUS SubmitStorages(FormSet &Set);
VOID DiscardStorages(FormSet &Set);
bool StoragesChanged(const FormSet &Set);

// Reads the "NAME=hex" value of Name from a name/value response into Width bytes; FALSE when it is missing
// or malformed.
bool ReadNamedValue(const CHAR16 *Response, const CHAR16 *Name, UINT8 *Value, UINTN Width);

// The browser's side of the browser-callback exchange: the storage's values as element strings without a
// header (Retrieve), or element strings applied to them.
EFI_STATUS ExchangeStorage(FormSet &Set, Storage &Store, UINTN *ResultsDataSize, EFI_STRING ResultsData,
                           BOOLEAN Retrieve);

}  // namespace Browser
