// Dialogs of the display loop: the confirmation of a hot key and the browser's status reports.
#pragma once

#include <Protocol/FormDisplay.h>

// Asks whether to carry out a hot key's actions; TRUE for yes.
bool ConfirmHotKey(UINT32 Action);
// Shows the browser's report (with the text of the check op-code that caused it, a count-down for warnings)
// and answers what the user decided.
EFI_STATUS ReportStatus(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_USER_INPUT *Input);
