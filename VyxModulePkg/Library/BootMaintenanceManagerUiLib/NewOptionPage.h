// An option added from a file: the file picked in the file explorer, the description page shown for it, and
// the option made from the page's fields when the page is committed.
#pragma once

#include <Uefi.h>
#include <Library/UefiBootManagerLib.h>

#include "BmmData.h"

// What the pages of a new boot option and of a new driver option differ in.
struct NEW_OPTION_KIND {
  LOAD_OPTION_TYPE Type;
  const CHAR16 *VariablePrefix;
  EFI_FORM_ID Page;
  CHAR16 (BMM_FAKE_NV_DATA::*Description)[MAX_DESCRIPTION_LENGTH];
  CHAR16 (BMM_FAKE_NV_DATA::*OptionalData)[MAX_OPTIONAL_DATA_LENGTH];
  UINT8 BMM_FAKE_NV_DATA::*Changed;
};
extern const NEW_OPTION_KIND kNewBootOption, kNewDriverOption;

// The pages' record, the copy last committed and their package list, shared with the rest of the pages.
struct NEW_OPTION_CONTEXT {
  EFI_HII_HANDLE HiiHandle;
  BMM_FAKE_NV_DATA *Working;
  BMM_FAKE_NV_DATA *Committed;
};

// Lets the user pick a file and describe the option for it on Kind's page.
VOID AddOptionFromFile(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind);
// Commit and discard on Kind's page, as the user chooses them.
VOID CommitPage(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind);
VOID DiscardPage(const NEW_OPTION_CONTEXT &Context, const NEW_OPTION_KIND &Kind);
// The option the committed fields of Kind's page describe, for the file picked last; the next free number,
// with its variable's name as the description when none was given.
EFI_STATUS CommitNewOption(const BMM_FAKE_NV_DATA *Data, const NEW_OPTION_KIND &Kind);
// Frees the file picked last.
VOID ReleaseNewOption();
