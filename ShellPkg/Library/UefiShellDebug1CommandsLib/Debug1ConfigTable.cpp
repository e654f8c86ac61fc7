/*
 * Finds a system configuration table by its GUID: the first match in the list wins, and *Table
 * keeps its old value when EFI_NOT_FOUND is returned.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "UefiShellDebug1CommandsLib.h"

EFI_STATUS Debug1FindConfigTable(IN CONST EFI_GUID *TableGuid, OUT VOID **Table) {
  ASSERT_NOT_NULL(Table);
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (GuidEquals(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
