// The form browser (EFI_FORM_BROWSER2_PROTOCOL) and its extension, written in UEFI terms so that the host
// firmware and the complement on real firmware carry the same code. It draws through the form display
// engine's protocol, located at each SendForm.
#pragma once

#include <Uefi.h>

// Installs both protocols on a new handle; the HII database must be there already (EFI_NOT_READY). The
// extension's members, which take no This, answer for the browser installed last.
EFI_STATUS FormBrowserInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle);
