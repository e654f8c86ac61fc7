// Form packages from outside: the browser's parser takes any package list, and whatever it accepts is
// walked as the browser would (conditions evaluated, defaults applied, values read) within its bounds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Core/Machine.h"
#include "FormSet.h"
#include "Values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static hostfw::Machine *Machine = new hostfw::Machine;
  Browser::gBrowserBs = Machine->BootServices();
  Browser::gBrowserRt = Machine->RuntimeServices();
  Browser::FormSet Set{};
  if (EFI_ERROR(Browser::ParseFormSet(Data, Size, nullptr, &Set))) {
    return 0;
  }
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    Set.Storages[Index].Edit = static_cast<UINT8 *>(Browser::AllocateZero(Set.Storages[Index].Size));
    Set.Storages[Index].Saved = static_cast<UINT8 *>(Browser::AllocateZero(Set.Storages[Index].Size));
  }
  Browser::ApplyDefaults(Set, 0, Browser::kNone);
  for (UINTN Index = 0; Index < Set.Statements.Count(); ++Index) {
    Browser::Statement &Item = Set.Statements[Index];
    (void)Browser::IsHidden(Set, Item.When);
    (void)Browser::IsGrayedOut(Set, Item.When);
    HII_QUESTION_VALUE Value;
    if (Browser::ReadValue(Set, Item, &Value)) {
      Browser::WriteValue(Set, Item, Value);
      Browser::Free(Value.Buffer);
    }
  }
  for (UINTN Index = 0; Index < Set.Options.Count(); ++Index) {
    (void)Browser::IsHidden(Set, Set.Options[Index].When);
  }
  Browser::ReleaseFormSet(&Set);
  return 0;
}
