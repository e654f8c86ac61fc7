// The handle-parsing library: questions about the firmware's handle database, answered afresh each time.
#pragma once

#include <Uefi.h>

// Every handle that carries Protocol (every handle of the database for NULL), in the firmware's order, in a
// pool array ended by a NULL entry that the caller frees; NULL when there is none or memory runs out.
EFI_HANDLE *EFIAPI HandleParsingHandlesWithProtocol(IN CONST EFI_GUID *ProtocolGuid OPTIONAL);
