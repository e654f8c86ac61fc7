// bcfg: the command line read into a request, the order list read once, then the one operation it names.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellBcfgCommandLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "BcfgCommand.h"

// Filled when BcfgInstallCommand publishes the strings and set back to NULL on uninstall, so it
// also serves as the installed mark.
constinit EFI_HII_HANDLE gShellBcfgHiiHandle = nullptr;

namespace {

constexpr SHELL_FLAG_ITEM kBcfgFlags[] = {
    {u"-v", ShellFlagPlain}, {u"-opt", ShellFlagRestValues}, {nullptr, ShellFlagPlain}};

CONST CHAR16 *EFIAPI BcfgManFileName() {
  return u"ShellCommands";
}

// The comparison ignores case, so DUMP and dump are the same word. gShellCollation must be set
// before this is called.
BOOLEAN Is(CONST CHAR16 *Word, CONST CHAR16 *Name) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Word), const_cast<CHAR16 *>(Name)) == 0;
}

// The order variable with 8 zero bytes to spare; a missing one is an empty list.
SHELL_STATUS ReadOrder(IN OUT BCFG_REQUEST *Request) {
  CHAR16 *Name = const_cast<CHAR16 *>(BcfgOrderName(Request->Target));
  UINTN Size = 0;
  // The first call has no buffer and asks for the size, so EFI_BUFFER_TOO_SMALL is the answer that
  // means the variable exists.
  EFI_STATUS Status = gRT->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, nullptr);
  // Order stays NULL and OrderCount 0, so Entry will refuse any number.
  if (Status == EFI_NOT_FOUND) {
    return SHELL_SUCCESS;
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    BcfgPrint(STR_BCFG_READ_FAIL, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // Stored in the request before the second read, so that RunParsed can release the buffer even
  // when that read fails.
  Request->Order = static_cast<UINT16 *>(PoolAllocZero(Size + 8));
  if (Request->Order == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, Request->Order);
  if (EFI_ERROR(Status)) {
    // Going on with an empty list would let add or rm overwrite entries that could not be read.
    BcfgPrint(STR_BCFG_READ_FAIL, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // An odd trailing byte is dropped: a size of 5 gives 2 entries.
  Request->OrderCount = Size / sizeof(UINT16);
  return SHELL_SUCCESS;
}

// Reads the command line from Position on into Request: the sub-command and its values.
class RequestReader {
 public:
  RequestReader(SHELL_ARG_PACKAGE *Package, BCFG_REQUEST *Request) : Package_(Package), Request_(Request) {}

  // A word left over after a complete sub-command is taken as a sub-command itself. In "rm 1 x"
  // the x therefore ends in the invalid-argument message instead of being ignored.
  SHELL_STATUS Read() {
    for (CONST CHAR16 *Word; Status_ == SHELL_SUCCESS && (Word = Next()) != nullptr;) {
      ReadSubCommand(Word);
    }
    return Status_;
  }

 private:
  CONST CHAR16 *Next() { return ShellArgsGetPositional(Package_, Position_++); }

  // The next value, or the too-few message.
  CONST CHAR16 *Value() {
    // After the first error no more words are read and nothing more is printed. ReadSubCommand can
    // therefore call the readers one after another without checking between them, and the user
    // sees one message.
    CONST CHAR16 *Word = Status_ == SHELL_SUCCESS ? Next() : nullptr;
    if (Word == nullptr && Status_ == SHELL_SUCCESS) {
      BcfgPrint(STR_GEN_TOO_FEW);
      Status_ = SHELL_INVALID_PARAMETER;
    }
    return Word;
  }

  // A failure also gives 0, so the result means something only while Status_ is SHELL_SUCCESS.
  UINT64 Number() {
    CONST CHAR16 *Word = Value();
    UINT64 Result = 0;
    if (Word == nullptr) {
      return 0;
    }
    if (!ShellIsValidNumber(Word, TRUE) || EFI_ERROR(ShellTextToUint64(Word, &Result, TRUE, FALSE))) {
      Fail(STR_GEN_PARAM_INV, Word);
    }
    return Result;
  }

  // A number that names an entry of the order list.
  UINT16 Entry() {
    const UINT16 Result = static_cast<UINT16>(Number());
    // OrderCount must already hold the size of the list. With 3 entries the numbers 0 to 2 pass,
    // and 3 prints that numbers must be under 3.
    if (Status_ == SHELL_SUCCESS && Result >= Request_->OrderCount) {
      BcfgPrint(STR_BCFG_NUMB_RANGE, static_cast<INT32>(Request_->OrderCount));
      Status_ = SHELL_INVALID_PARAMETER;
    }
    return Result;
  }

  VOID Fail(EFI_STRING_ID Id, CONST CHAR16 *Word) {
    BcfgPrint(Id, Word);
    Status_ = SHELL_INVALID_PARAMETER;
  }

  // Each reader call consumes the next word, so the order of the statements in a branch is the
  // order of the arguments on the command line.
  VOID ReadSubCommand(CONST CHAR16 *Word) {
    BCFG_REQUEST *R = Request_;
    if (Is(Word, u"dump")) {
      R->Type = BcfgTypeDump;
      // Looks at the next word without moving Position_, because dump takes no values and needs
      // only to know whether one is there.
      if (ShellArgsGetPositional(Package_, Position_) != nullptr) {
        BcfgPrint(STR_GEN_TOO_MANY);
        Status_ = SHELL_INVALID_PARAMETER;
      }
    } else if (R->Verbose) {
      Fail(STR_GEN_PARAM_INV, u"-v (without dump)");
    } else if (Is(Word, u"add") || Is(Word, u"addp") || Is(Word, u"addh")) {
      R->Type = Is(Word, u"add") ? BcfgTypeAdd : Is(Word, u"addp") ? BcfgTypeAddp : BcfgTypeAddh;
      // Not held to OrderCount here, unlike Entry, which would make it impossible to add to an
      // empty list.
      R->Number1 = static_cast<UINT16>(Number());
      if (R->Type == BcfgTypeAddh) {
        R->HandleIndex = static_cast<UINTN>(Number());
      } else {
        R->FileName = Value();
      }
      R->Description = Value();
    } else if (Is(Word, u"rm")) {
      R->Type = BcfgTypeRm;
      R->Number1 = Entry();
    } else if (Is(Word, u"mv")) {
      R->Type = BcfgTypeMv;
      R->Number1 = Entry();
      R->Number2 = static_cast<UINT16>(Number());
      // BcfgMove relies on both indexes being inside the list. Equal numbers are refused as well,
      // so a list of one entry has no valid move.
      if (Status_ == SHELL_SUCCESS && (R->Number2 == R->Number1 || R->Number2 >= R->OrderCount)) {
        BcfgPrint(STR_BCFG_NUMB_RANGE, static_cast<INT32>(R->OrderCount));
        Status_ = SHELL_INVALID_PARAMETER;
      }
    } else if (Is(Word, u"mod")) {
      R->Type = BcfgTypeMod;
      R->Number1 = Entry();
      R->Description = Value();
    } else if (Is(Word, u"modf") || Is(Word, u"modp")) {
      R->Type = Is(Word, u"modf") ? BcfgTypeModf : BcfgTypeModp;
      R->Number1 = Entry();
      R->FileName = Value();
    } else if (Is(Word, u"modh")) {
      R->Type = BcfgTypeModh;
      R->Number1 = Entry();
      R->HandleIndex = static_cast<UINTN>(Number());
    } else {
      Fail(STR_GEN_PARAM_INV, Word);
    }
  }

  SHELL_ARG_PACKAGE *Package_;
  BCFG_REQUEST *Request_;
  // Position 0 is the command name and position 1 the target, which RunParsed reads itself.
  UINTN Position_ = 2;
  SHELL_STATUS Status_ = SHELL_SUCCESS;
};

SHELL_STATUS RunRequest(CONST BCFG_REQUEST *Request) {
  switch (Request->Type) {
    case BcfgTypeDump:
      return BcfgDump(Request);
    case BcfgTypeAdd:
    case BcfgTypeAddp:
    case BcfgTypeAddh:
      return BcfgAdd(Request);
    case BcfgTypeRm:
      return BcfgRemove(Request);
    case BcfgTypeMv:
      return BcfgMove(Request);
    case BcfgTypeOpt:
      return BcfgSetOptionalData(Request);
    case BcfgTypeMod:
    case BcfgTypeModf:
    case BcfgTypeModp:
    case BcfgTypeModh:
      return BcfgModifyOption(Request);
    case BcfgTypeNone:
      break;
  }
  return SHELL_SUCCESS;
}

// Checks the flags, the argument count and the target before any variable is read. Then it loads
// the order list, reads the sub-command against it and runs the request if all of that succeeded.
SHELL_STATUS RunParsed(SHELL_ARG_PACKAGE *Package) {
  BCFG_REQUEST Request = {BcfgTargetNone, BcfgTypeNone, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, FALSE};
  Request.Verbose = ShellArgsHasFlag(Package, u"-v");
  SHELL_STATUS Status = SHELL_SUCCESS;
  const BOOLEAN HasOpt = ShellArgsHasFlag(Package, u"-opt");
  if (HasOpt) {
    Request.Type = BcfgTypeOpt;
    Request.OptData = ShellArgsGetValue(Package, u"-opt");
    // The error is held in Status while the count and target are checked, so "bcfg -opt" reports
    // both the missing value and the missing target argument.
    if (Request.OptData == nullptr) {
      BcfgPrint(STR_GEN_NO_VALUE, u"-opt");
      Status = SHELL_INVALID_PARAMETER;
    }
  }
  // With -opt the name and target are enough, since the flag itself sets the operation. Without it
  // a sub-command is needed as the third word.
  if (ShellArgsCountPositional(Package) < (HasOpt ? 2U : 3U)) {
    BcfgPrint(STR_GEN_TOO_FEW);
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *Target = ShellArgsGetPositional(Package, 1);
  if (Is(Target, u"driver") || Is(Target, u"boot")) {
    Request.Target = Is(Target, u"boot") ? BcfgTargetBoot : BcfgTargetDriver;
  } else {
    BcfgPrint(STR_BCFG_NEED_TARGET);
    return SHELL_INVALID_PARAMETER;
  }
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  // The list has to be read before RequestReader runs, because Entry and the mv check compare
  // against OrderCount.
  Status = ReadOrder(&Request);
  // Placed after ReadOrder, which sets Order, and before the status test, since a failed read can
  // leave a buffer too.
  ShellPoolGuard OrderGuard{Request.Order};
  if (Status == SHELL_SUCCESS) {
    Status = RequestReader(Package, &Request).Read();
  }
  return Status == SHELL_SUCCESS ? RunRequest(&Request) : Status;
}

}  // namespace

SHELL_STATUS EFIAPI BcfgCommandMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return ShellCommandWithArguments(u"bcfg", kBcfgFlags, TRUE, gShellBcfgHiiHandle, STR_GEN_PROBLEM, RunParsed);
}

EFI_STATUS EFIAPI BcfgInstallCommand(IN EFI_HANDLE ImageHandle, IN CONST CHAR16 *ProfileName) {
  // These tables may live on the stack: ShellCommandLibraryStart walks them during the call, and
  // registration copies the command name and the handler pointer out of them.
  const SHELL_LIBRARY_COMMAND Commands[] = {
      {u"bcfg", BcfgCommandMain, 0, FALSE, STR_GET_HELP_BCFG},
      {nullptr, nullptr, 0, FALSE, 0},
  };
  const SHELL_COMMAND_LIBRARY Library = {
      &gShellBcfgHiiGuid, BcfgStringPackages(), BcfgManFileName, ProfileName, Commands, nullptr};
  return ShellCommandLibraryStart(ImageHandle, &Library, &gShellBcfgHiiHandle);
}

// Reports that the strings were published; the results of the individual registrations are not
// reflected in it.
BOOLEAN EFIAPI BcfgCommandInstalled() {
  return gShellBcfgHiiHandle != nullptr;
}

// A repeated call does nothing, because the stop function tests the handle and sets it to NULL.
VOID EFIAPI BcfgUninstallCommand() {
  ShellCommandLibraryStop(&gShellBcfgHiiHandle);
}
