/*
 * Keeps one menu of existing load options for boot and one for drivers, builds the pages that pick
 * the next boot option, delete options and reorder them, and writes the results back to the
 * variables. ReadOptionMenus must run first: it fills the shared menus and the record, and the
 * page builders and commit functions then work on those menus. Delete ticks and the BootNext field
 * are menu indexes, so they hold only for the menu they were made with, while the order arrays
 * hold option numbers plus one. An OPTION_KIND tells the shared code which variables, fields and
 * questions to use.
 */
#include "OptionPages.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Uefi/UefiLoadOption.h>

// The two offsets must name the same fields as the member pointers: the opcodes address the record
// by offset, the code here by pointer.
const OPTION_KIND kBootOptions = {LoadOptionTypeBoot,
                                  u"BootOrder",
                                  u"Boot",
                                  &BMM_FAKE_NV_DATA::BootOptionOrder,
                                  &BMM_FAKE_NV_DATA::BootOptionDel,
                                  &BMM_FAKE_NV_DATA::BootOptionDelMark,
                                  __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionOrder),
                                  __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionDel),
                                  QUESTION_BOOT_ORDER,
                                  QUESTION_DELETE_BOOT_FIRST,
                                  STR_CHANGE_ORDER};
const OPTION_KIND kDriverOptions = {LoadOptionTypeDriver,
                                    u"DriverOrder",
                                    u"Driver",
                                    &BMM_FAKE_NV_DATA::DriverOptionOrder,
                                    &BMM_FAKE_NV_DATA::DriverOptionDel,
                                    &BMM_FAKE_NV_DATA::DriverOptionDelMark,
                                    __builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionOrder),
                                    __builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionDel),
                                    QUESTION_DRIVER_ORDER,
                                    QUESTION_DELETE_DRIVER_FIRST,
                                    STR_CHANGE_DRIVER_ORDER};

namespace {

constexpr UINT32 VariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The order matters: boot comes first here, in mMenus and in the page list of CleanDeleteMarks,
// which are matched by position.
constexpr const OPTION_KIND *kKinds[] = {&kBootOptions, &kDriverOptions};

// An option menu: the numbers of the order variable's readable options, in order, with their prompts.
struct OptionMenu {
  UINT16 Numbers[MAX_MENU_NUMBER];
  EFI_STRING_ID Prompts[MAX_MENU_NUMBER];
  UINTN Count;
};
constinit OptionMenu mMenus[2] = {};

// The kind is told by its address, so callers must pass kBootOptions itself; a copy of it would
// select the driver menu.
OptionMenu &MenuOf(const OPTION_KIND &Kind) {
  return mMenus[&Kind == &kBootOptions ? 0 : 1];
}

// A variable that is not exactly two bytes long counts as absent: a longer one fails the read, a
// shorter one the size check.
bool ReadBootNext(UINT16 *Next) {
  UINTN Size = sizeof(*Next);
  return gRT->GetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, nullptr, &Size, Next) ==
             EFI_SUCCESS &&
         Size == sizeof(*Next);
}

// Options past MAX_MENU_NUMBER are dropped, which keeps every menu index within the menu's own
// arrays.
void AddToMenu(EFI_HII_HANDLE HiiHandle, OptionMenu &Menu, const LOAD_OPTION_RECORD &Option) {
  if (Menu.Count < MAX_MENU_NUMBER) {
    Menu.Numbers[Menu.Count] = UINT16(Option.OptionNumber);
    Menu.Prompts[Menu.Count++] = HiiStoreString(HiiHandle, 0, Option.Description);
  }
}

// The boot menu as the boot manager reads BootOrder; the driver menu from DriverOrder, where an option that is
// missing or damaged is left out of the menu and the variable left as it is.
void ReadMenu(EFI_HII_HANDLE HiiHandle, const OPTION_KIND &Kind) {
  OptionMenu &Menu = MenuOf(Kind);
  Menu.Count = 0;
  if (Kind.Type == LoadOptionTypeBoot) {
    UINTN Count = 0;
    LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
    for (UINTN Index = 0; Index < Count; ++Index) {
      AddToMenu(HiiHandle, Menu, Options[Index]);
    }
    if (Options != nullptr) {
      ReleaseLoadOptionArray(Options, Count);
    }
    return;
  }
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(Kind.OrderName, reinterpret_cast<VOID **>(&Order), &Size);
  for (UINTN Index = 0; Order != nullptr && Index < Size / sizeof(UINT16); ++Index) {
    CHAR16 Name[16];
    // Order entry 3 of the driver kind reads "Driver0003"; the longest such name takes 11 of the
    // 16 characters with its terminator.
    UnicodeFormat(Name, sizeof(Name), u"%s%04X", Kind.VariablePrefix, UINTN(Order[Index]));
    LOAD_OPTION_RECORD Option;
    if (!EFI_ERROR(ReadLoadOptionVariable(Name, &gEfiGlobalVariableGuid, &Option))) {
      AddToMenu(HiiHandle, Menu, Option);
      ReleaseLoadOption(&Option);
    }
  }
  if (Order != nullptr) {
    PoolFree(Order);
  }
}

// Each number is stored plus one because zero ends the list: option 0000 becomes 1, and 0xFFFF
// becomes 0x10000, which needs the 32-bit entries. CommitOrder subtracts the one again.
void FillOrder(const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Data) {
  const OptionMenu &Menu = MenuOf(Kind);
  ZeroMem(Data->*Kind.Order, sizeof(Data->*Kind.Order));
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    (Data->*Kind.Order)[Index] = UINT32(Menu.Numbers[Index]) + 1;
  }
}

void AppendOrderedList(VOID *OpCodes, const OPTION_KIND &Kind, const UINT32 *Order) {
  const OptionMenu &Menu = MenuOf(Kind);
  // The ordered list opcode is laid out by hand in a byte buffer, hence the unaligned writes. One
  // string serves as both prompt and help, byte 13 is the largest number of entries, and the flag
  // bytes stay zero.
  UINT8 Template[15] = {};
  UnalignedWrite16(Template + 2, Kind.OrderPrompt);
  UnalignedWrite16(Template + 4, Kind.OrderPrompt);
  UnalignedWrite16(Template + 6, Kind.OrderQuestion);
  UnalignedWrite16(Template + 8, VARSTORE_ID_BOOT_MAINT);
  UnalignedWrite16(Template + 10, Kind.OrderOffset);
  Template[13] = UINT8(MAX_MENU_NUMBER);
  HiiAppendOpCodeFromTemplate(OpCodes, Template, EFI_IFR_ORDERED_LIST_OP, sizeof(Template), 0, 1);
  for (UINTN Position = 0; Position < MAX_MENU_NUMBER && Order[Position] != 0; ++Position) {
    for (UINTN Index = 0; Index < Menu.Count; ++Index) {
      // The options follow the record's order, not the menu's, so a pending reorder is shown as
      // the user left it; a value with no menu entry gets no option.
      if (UINT32(Menu.Numbers[Index]) + 1 == Order[Position]) {
        HiiAppendOneOfOptionOpCode(OpCodes, Menu.Prompts[Index], 0, EFI_IFR_TYPE_NUM_SIZE_32, Order[Position]);
        break;
      }
    }
  }
  HiiAppendEndOpCode(OpCodes);
}

}  // namespace

VOID ReadOptionMenus(EFI_HII_HANDLE HiiHandle, BMM_FAKE_NV_DATA *Data) {
  for (const OPTION_KIND *Kind : kKinds) {
    ReadMenu(HiiHandle, *Kind);
    FillOrder(*Kind, Data);
  }
  // The record keeps the menu index, not the option number: with menu numbers 2, 5, 7 and BootNext
  // 5, the field becomes 1. A number the menu lacks leaves NO_BOOT_NEXT.
  UINT16 Next = 0;
  const bool Present = ReadBootNext(&Next);
  Data->BootNext = NO_BOOT_NEXT;
  for (UINTN Index = 0; Present && Index < mMenus[0].Count; ++Index) {
    if (mMenus[0].Numbers[Index] == Next) {
      Data->BootNext = UINT32(Index);
      break;
    }
  }
}

VOID AppendBootNextOptions(VOID *Options, const BMM_FAKE_NV_DATA *Data) {
  const OptionMenu &Boot = mMenus[0];
  for (UINTN Index = 0; Index < Boot.Count; ++Index) {
    HiiAppendOneOfOptionOpCode(Options, Boot.Prompts[Index], Data->BootNext == Index ? EFI_IFR_OPTION_DEFAULT : 0,
                               EFI_IFR_TYPE_NUM_SIZE_32, Index);
  }
  // An index beyond the menu also selects this entry, in line with CommitBootNext, which treats it
  // as no choice.
  HiiAppendOneOfOptionOpCode(Options, STR_NONE, Data->BootNext >= Boot.Count ? EFI_IFR_OPTION_DEFAULT : 0,
                             EFI_IFR_TYPE_NUM_SIZE_32, NO_BOOT_NEXT);
}

UINTN BootOptionCount() {
  return mMenus[0].Count;
}

VOID AppendDeletePage(VOID *OpCodes, const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Working, BMM_FAKE_NV_DATA *Committed) {
  const OptionMenu &Menu = MenuOf(Kind);
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    // A tick without its mark was not confirmed through MarkDeletion, so it is cleared in both
    // records before the box is shown.
    if ((Working->*Kind.Delete)[Index] != 0 && (Working->*Kind.DeleteMark)[Index] == 0) {
      (Working->*Kind.Delete)[Index] = (Committed->*Kind.Delete)[Index] = 0;
    }
    // Question and offset both advance by one per option; MarkDeletion subtracts the first
    // question to get the same index back.
    HiiAppendCheckBoxOpCode(OpCodes, EFI_QUESTION_ID(Kind.DeleteFirstQuestion + Index),
                            UINT16(Kind.DeleteOffset + Index), Menu.Prompts[Index], Menu.Prompts[Index],
                            EFI_IFR_FLAG_CALLBACK, 0);
  }
}

VOID AppendOrderPage(VOID *OpCodes, const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Working,
                     const BMM_FAKE_NV_DATA *Committed) {
  // Equal arrays mean no reorder is pending, so the list is refilled from the current menu; a
  // differing working order is the user's and is kept.
  if (CompareMem(Working->*Kind.Order, Committed->*Kind.Order, sizeof(Working->*Kind.Order)) == 0) {
    FillOrder(Kind, Working);
  }
  if (MenuOf(Kind).Count != 0) {
    AppendOrderedList(OpCodes, Kind, Working->*Kind.Order);
  }
}

BOOLEAN MarkDeletion(EFI_QUESTION_ID QuestionId, BOOLEAN Ticked, BMM_FAKE_NV_DATA *Data) {
  for (const OPTION_KIND *Kind : kKinds) {
    if (QuestionId >= Kind->DeleteFirstQuestion && QuestionId < Kind->DeleteFirstQuestion + MAX_MENU_NUMBER) {
      (Data->*Kind->DeleteMark)[QuestionId - Kind->DeleteFirstQuestion] = Ticked ? 1 : 0;
      return TRUE;
    }
  }
  return FALSE;
}

// Clears unmarked ticks of each kind except the one whose delete page was the previous page:
// coming from FORM_BOOT_DEL_ID, only the driver ticks are cleaned.
VOID CleanDeleteMarks(EFI_FORM_ID PreviousPage, BMM_FAKE_NV_DATA *Working, BMM_FAKE_NV_DATA *Committed) {
  constexpr EFI_FORM_ID DeletePages[] = {FORM_BOOT_DEL_ID, FORM_DRV_DEL_ID};
  for (UINTN Which = 0; Which < 2; ++Which) {
    const OPTION_KIND &Kind = *kKinds[Which];
    for (UINTN Index = 0; PreviousPage != DeletePages[Which] && Index < MenuOf(Kind).Count; ++Index) {
      if ((Working->*Kind.Delete)[Index] != 0 && (Working->*Kind.DeleteMark)[Index] == 0) {
        (Working->*Kind.Delete)[Index] = (Committed->*Kind.Delete)[Index] = 0;
      }
    }
  }
}

EFI_STATUS CommitBootNext(const BMM_FAKE_NV_DATA *Data) {
  if (Data->BootNext == NO_BOOT_NEXT || Data->BootNext >= mMenus[0].Count) {
    // Setting a variable with size zero deletes it; EFI_NOT_FOUND means there was none, which is
    // the wanted result.
    const EFI_STATUS Status =
        gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
    return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
  }
  UINT16 Next = mMenus[0].Numbers[Data->BootNext];
  return gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, VariableAttributes, sizeof(Next),
                          &Next);
}

// Removes the ticked options by the numbers in the menu. The menu itself is not changed, so later
// indexes stay right during the loop, but it names removed options until ReadOptionMenus runs
// again. The first failure ends the loop with the later ticks still set.
EFI_STATUS CommitDeletions(const OPTION_KIND &Kind, BMM_FAKE_NV_DATA *Data) {
  const OptionMenu &Menu = MenuOf(Kind);
  UINT16 Next = 0;
  const bool HasNext = Kind.Type == LoadOptionTypeBoot && ReadBootNext(&Next);
  for (UINTN Index = 0; Index < Menu.Count; ++Index) {
    const bool Deleted = (Data->*Kind.Delete)[Index] != 0;
    (Data->*Kind.Delete)[Index] = (Data->*Kind.DeleteMark)[Index] = 0;
    if (!Deleted) {
      continue;
    }
    const EFI_STATUS Status = RemoveLoadOption(Menu.Numbers[Index], Kind.Type);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // BootNext would otherwise go on naming an option that has just been removed.
    if (HasNext && Next == Menu.Numbers[Index]) {
      gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
    }
  }
  return EFI_SUCCESS;
}

// The order variable in the order of the ordered list; numbers the list does not hold (deleted ones) keep
// their place.
EFI_STATUS CommitOrder(const OPTION_KIND &Kind, const BMM_FAKE_NV_DATA *Data) {
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(Kind.OrderName, reinterpret_cast<VOID **>(&Order), &Size);
  if (Order == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN Count = Size / sizeof(UINT16);
  const UINT32 *Wanted = Data->*Kind.Order;
  // Slots before Position are settled, so each search starts at Position. The wanted number is
  // moved there and the entries between shift back by one: with 3, 1, 2 and 2 wanted first, the
  // result is 2, 3, 1.
  for (UINTN Position = 0; Position < MAX_MENU_NUMBER && Position < Count && Wanted[Position] != 0; ++Position) {
    const UINT32 Number = Wanted[Position] - 1;
    for (UINTN From = Position; From < Count; ++From) {
      if (Order[From] == Number) {
        // Source and destination overlap, which CopyMem handles; the last entry overwritten is the
        // one being moved, so no number is lost.
        CopyMem(&Order[Position + 1], &Order[Position], (From - Position) * sizeof(UINT16));
        Order[Position] = UINT16(Number);
        break;
      }
    }
  }
  // The entries were only rearranged, so the variable is written back with the size it was read
  // with.
  const EFI_STATUS Status =
      gRT->SetVariable(const_cast<CHAR16 *>(Kind.OrderName), &gEfiGlobalVariableGuid, VariableAttributes, Size, Order);
  PoolFree(Order);
  return Status;
}
