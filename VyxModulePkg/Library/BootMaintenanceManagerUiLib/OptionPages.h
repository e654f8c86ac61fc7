// The boot and driver options of the boot maintenance pages: their menus read from the order variables, the
// pages that delete and reorder them, and BootNext, all committed back into the variables.
#pragma once

#include <Uefi.h>
#include <Library/UefiBootManagerLib.h>

#include "BmmData.h"

// What the pages of boot options and of driver options differ in.
struct OPTION_KIND {
  LOAD_OPTION_TYPE Type;
  const CHAR16 *OrderName;
  const CHAR16 *VariablePrefix;
  UINT32 (BMM_FAKE_NV_DATA::*Order)[MAX_MENU_NUMBER];
  UINT8 (BMM_FAKE_NV_DATA::*Delete)[MAX_MENU_NUMBER];
  UINT8 (BMM_FAKE_NV_DATA::*DeleteMark)[MAX_MENU_NUMBER];
  UINT16 OrderOffset, DeleteOffset;  // of the two arrays above, where the pages' questions store them
  EFI_QUESTION_ID OrderQuestion, DeleteFirstQuestion;
  EFI_STRING_ID OrderPrompt;
};
extern const OPTION_KIND kBootOptions, kDriverOptions;

// Both menus afresh from the variables; the record's orders and BootNext follow them.
VOID ReadOptionMenus(EFI_HII_HANDLE HiiHandle, BMM_FAKE_NV_DATA *Data);
// The one-of options of BootNext: each boot option by its menu index, then NONE.
VOID AppendBootNextOptions(VOID *Options, const BMM_FAKE_NV_DATA *Data);
UINTN BootOptionCount();

// The delete page: a check box per option, ticks left unconfirmed by a page's commit cleared in both copies.
VOID AppendDeletePage(VOID *OpCodes, const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Working, BMM_FAKE_NV_DATA *Committed);
// The order page: the options as an ordered list, its order taken from the menu unless the user changed it.
VOID AppendOrderPage(VOID *OpCodes, const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Working,
                     const BMM_FAKE_NV_DATA *Committed);
// A check box of a delete page as the user ticks or clears it; FALSE for any other question.
BOOLEAN MarkDeletion(EFI_QUESTION_ID QuestionId, BOOLEAN Ticked, BMM_FAKE_NV_DATA *Data);
// Ticks the user did not make (left from an earlier visit) cleared in both copies, except on the delete page
// just left.
VOID CleanDeleteMarks(EFI_FORM_ID PreviousPage, BMM_FAKE_NV_DATA *Working, BMM_FAKE_NV_DATA *Committed);

EFI_STATUS CommitBootNext(const BMM_FAKE_NV_DATA *Data);
// Removes the options ticked on the delete page; BootNext goes with the option it names.
EFI_STATUS CommitDeletions(const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Data);
EFI_STATUS CommitOrder(const OPTION_KIND &Kind, const BMM_FAKE_NV_DATA *Data);
