/*
 * Holds the command library's shared lists and sets them up and tears them down. The constructor
 * also turns script echo on and returns the result of choosing a collation.
 */
#include <Library/MemoryAllocationLib.h>
#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>

#include "CommandRegistration.h"

// An empty circular list is a head that points to itself.
constinit EFI_LIST_ENTRY mRegisteredCommandList = {&mRegisteredCommandList, &mRegisteredCommandList};
constinit EFI_LIST_ENTRY mInitialAliasList = {&mInitialAliasList, &mInitialAliasList};
constinit CHAR16 *mProfileList = nullptr;
constinit UINTN mProfileListSize = 0;

EFI_STATUS EFIAPI ShellCommandLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  InitListHead(&mRegisteredCommandList);
  InitListHead(&mInitialAliasList);
  InitListHead(&gShellMappings);
  gShellActiveMapping = nullptr;
  mProfileList = nullptr;
  mProfileListSize = 0;
  mScriptEcho = TRUE;
  return ShellCommandInitCollation();
}

EFI_STATUS EFIAPI ShellCommandLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandFreeRegistrations();
  ShellCommandFreeAliasList(&mInitialAliasList);
  // Passing NULL pops a script, so this repeats until the stack is empty.
  while (ShellCommandPushPopScript(nullptr) != nullptr) {
  }
  ShellCommandFreeMappings();
  OpenFileTableRelease();
  ShellFreeIfSet(mProfileList);
  mProfileList = nullptr;
  mProfileListSize = 0;
  // The protocol is not owned here, so it is forgotten rather than freed, and a later
  // initialization chooses again.
  gShellCollation = nullptr;
  return EFI_SUCCESS;
}
