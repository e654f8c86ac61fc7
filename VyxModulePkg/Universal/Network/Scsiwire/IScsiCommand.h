// SCSI commands through a logged-in session: the command PDU, the target's Data-In and its response.
#pragma once

#include <Protocol/ExtScsiPassThru.h>

#include "IScsiSession.h"

inline constexpr UINT32 ISCSI_COMMAND_MAX_MS = 60000;  // a packet without a time-out still ends

// Runs Packet's CDB on the LUN Lun (its eight bytes as sent): reads, writes (the data sent as the target asks
// for it) and commands without data; bidirectional ones are EFI_UNSUPPORTED. A target that breaks the
// protocol (data or requests outside the buffer or out of order, a foreign tag, an oversize segment) ends
// the session: EFI_DEVICE_ERROR.
EFI_STATUS IscsiExecuteScsiCommand(IN OUT ISCSI_SESSION *Session, IN CONST UINT8 *Lun,
                                   IN OUT EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet);
