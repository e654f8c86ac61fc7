/*
 * Keeps nested scripts on a stack, a linked list whose head is the innermost script. One call does
 * both jobs: a script passed in is pushed, and null pops the top one and frees it. The stack
 * therefore owns what was pushed, and a pointer obtained from ShellCommandCurrentScript must not
 * be used after that script is popped.
 */
#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>

constinit BOOLEAN mScriptEcho = TRUE;

namespace {

// Link comes first because list entries are cast directly to this type.
struct SCRIPT_STACK_NODE {
  EFI_LIST_ENTRY Link;
  SHELL_SCRIPT_FILE *ScriptFile;
};

constinit EFI_LIST_ENTRY mScriptStack = {&mScriptStack, &mScriptStack};

}  // namespace

SHELL_SCRIPT_FILE *EFIAPI ShellCommandCurrentScript() {
  if (IsListEmpty(&mScriptStack)) {
    return nullptr;
  }
  return reinterpret_cast<SCRIPT_STACK_NODE *>(GetFirstNode(&mScriptStack))->ScriptFile;
}

SHELL_SCRIPT_FILE *EFIAPI ShellCommandPushPopScript(IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL) {
  if (ScriptFile != nullptr) {
    SCRIPT_STACK_NODE *Node = static_cast<SCRIPT_STACK_NODE *>(PoolAllocZero(sizeof(SCRIPT_STACK_NODE)));
    // The script was not pushed, so it still belongs to the caller.
    if (Node == nullptr) {
      return nullptr;
    }
    Node->ScriptFile = ScriptFile;
    InsertEntryAtHead(&mScriptStack, &Node->Link);
    return ShellCommandCurrentScript();
  }
  if (IsListEmpty(&mScriptStack)) {
    return nullptr;
  }
  SCRIPT_STACK_NODE *Top = reinterpret_cast<SCRIPT_STACK_NODE *>(GetFirstNode(&mScriptStack));
  RemoveListEntry(&Top->Link);
  // The pop destroys the script as well as its node; the caller gets the next outer script, or
  // null once the stack is empty.
  ShellCommandFreeScript(Top->ScriptFile);
  PoolFree(Top);
  return ShellCommandCurrentScript();
}

VOID EFIAPI ShellCommandFreeScript(IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL) {
  if (ScriptFile == nullptr) {
    return;
  }
  if (ScriptFile->Argv != nullptr) {
    for (UINTN Index = 0; Index < ScriptFile->Argc; ++Index) {
      ShellFreeIfSet(ScriptFile->Argv[Index]);
    }
    PoolFree(ScriptFile->Argv);
  }
  // Cleared before the lines are freed, so that it is not left pointing at one of them.
  ScriptFile->CurrentLine = nullptr;
  while (!IsListEmpty(&ScriptFile->Lines)) {
    SHELL_SCRIPT_LINE *Line = reinterpret_cast<SHELL_SCRIPT_LINE *>(GetFirstNode(&ScriptFile->Lines));
    RemoveListEntry(&Line->Link);
    ShellFreeIfSet(Line->Text);
    ShellFreeIfSet(Line->Data);
    PoolFree(Line);
  }
  // A script that ends inside a loop (exit /b, a goto out of it, an error) leaves its loop variables here.
  ShellCommandFreeAliasList(&ScriptFile->LoopVariables);
  ShellFreeIfSet(ScriptFile->ScriptName);
  PoolFree(ScriptFile);
}
