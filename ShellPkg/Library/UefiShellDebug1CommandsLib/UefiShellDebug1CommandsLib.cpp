/*
 * Ties the diagnostic commands to the shell: one table of rows gives each command's name, handler,
 * help id and strings, and everything else is derived from it at compile time. One derivation
 * yields the rows the command library registers, the other merges the commands' strings with the
 * shared ones into a single package. At load the constructor hands both to
 * ShellCommandLibraryStart, which also receives the address of the package handle, and then offers
 * bcfg if no one has yet. The destructor gives the same handle address to ShellCommandLibraryStop.
 */
#include <Library/ShellBcfgCommandLib.h>
#include <Library/ShellDebug1CommandsLib.h>

#include "Comp/Comp.h"
#include "Dblk/Dblk.h"
#include "Debug1CommonStrings.h"
#include "Dmem/Dmem.h"
#include "DmpStore/DmpStore.h"
#include "EfiCompress/EfiCompressCommands.h"
#include "LoadPciRom/LoadPciRom.h"
#include "MemMap/MemMap.h"
#include "Mm/Mm.h"
#include "Mode/Mode.h"
#include "SerMode/SerMode.h"
#include "SetSize/SetSize.h"
#include "SetVar/SetVar.h"
#include "Debug1StringPackage.h"
#include "Edit/TextEditor.h"
#include "EditorShared/EditorShared.h"
#include "HexEdit/HexEditor.h"
#include "Pci/Pci.h"
#include "Pci/PciStrings.h"
#include "SmbiosView/SmbiosView.h"
#include "SmbiosView/SmbiosViewStrings.h"
#include "UefiShellDebug1CommandsLib.h"

// Constant initialization sets this before any code runs. Debug1WithArguments reads it on each
// command run, so handlers rely on the constructor having finished.
constinit EFI_HII_HANDLE gDebug1PackageHandle = nullptr;

namespace {

// In registration order: setsize, comp, mode, memmap, eficompress, efidecompress, dmem, loadpcirom, mm, setvar,
// sermode, pci, smbiosview, dmpstore, dblk, edit, hexedit. A new command's row goes to its place in that order.
constexpr DEBUG1_COMMAND kCommands[] = {
    {u"setsize", SetSizeCommand, STR_GET_HELP_SETSIZE, kSetSizeStrings},
    {u"comp", CompCommand, STR_GET_HELP_COMP, kCompStrings},
    {u"mode", ModeCommand, STR_GET_HELP_MODE, kModeStrings},
    {u"memmap", MemMapCommand, STR_GET_HELP_MEMMAP, kMemMapStrings},
    {u"eficompress", EfiCompressCommand, STR_GET_HELP_EFICOMPRESS, kEfiCompressStrings},
    {u"efidecompress", EfiDecompressCommand, STR_GET_HELP_EFIDECOMPRESS, kEfiDecompressStrings},
    {u"dmem", DmemCommand, STR_GET_HELP_DMEM, kDmemStrings},
    {u"loadpcirom", LoadPciRomCommand, STR_GET_HELP_LOADPCIROM, kLoadPciRomStrings},
    {u"mm", MmCommand, STR_GET_HELP_MM, kMmStrings},
    {u"setvar", SetVarCommand, STR_GET_HELP_SETVAR, kSetVarStrings},
    {u"sermode", SerModeMain, STR_GET_HELP_SERMODE, kSerModeStrings},
    {u"dmpstore", DmpStoreMain, STR_GET_HELP_DMPSTORE, kDmpStoreStrings},
    {u"dblk", DblkMain, STR_GET_HELP_DBLK, kDblkStrings},
    {u"pci", PciMain, STR_GET_HELP_PCI, kPciStrings},
    {u"smbiosview", SmbiosViewMain, STR_GET_HELP_SMBIOSVIEW, kSmbiosViewStrings},
    {u"edit", EditCommandHandler, STR_GET_HELP_EDIT, kEditStrings},
    {u"hexedit", HexEditCommandHandler, STR_GET_HELP_HEXEDIT, kHexEditStrings},
    {nullptr, nullptr, 0, {}},
};

// Typing mem runs dmem. The pair of null pointers ends the list, so new aliases go before it.
constexpr SHELL_LIBRARY_ALIAS kAliases[] = {{u"mem", u"dmem"}, {nullptr, nullptr}};

// The command table as the command library registers it.
constexpr UINTN kCommandRows = sizeof(kCommands) / sizeof(kCommands[0]);
// The wrapper exists because a function cannot return a plain array; LibraryCommands returns this
// instead.
struct LIBRARY_COMMANDS {
  SHELL_LIBRARY_COMMAND Rows[kCommandRows];
};
// Being consteval, this leaves no code in the image: a row that cannot be evaluated at compile
// time stops the build.
consteval LIBRARY_COMMANDS LibraryCommands() {
  LIBRARY_COMMANDS Out{};
  // The loop includes the closing null row, so the result carries its own terminator: 17 commands
  // give 18 rows.
  for (UINTN Index = 0; Index < kCommandRows; ++Index) {
    const DEBUG1_COMMAND &Command = kCommands[Index];
    // The third value is the shell level, 0 for each row. The name test makes the lasterror flag
    // TRUE for real commands and FALSE for the terminator.
    Out.Rows[Index] = {Command.Name, Command.Handler, 0, Command.Name != nullptr, Command.HelpStringId};
  }
  return Out;
}
constexpr LIBRARY_COMMANDS kLibraryCommands = LibraryCommands();

// The messages several commands print and the editors' bars.
constexpr DEBUG1_STRINGS kLibraryStrings[] = {kDebug1CommonStrings, kEditorBarStrings};

// Counting comes first because the total is a template argument that sizes the merged array on the
// next line.
constexpr UINTN kStringCount = Debug1Build::CountStrings(kLibraryStrings, kCommands);
constexpr auto kMergedStrings = Debug1Build::MergeStrings<kStringCount>(kLibraryStrings, kCommands);
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_DEBUG1_LANGUAGE_NAME, kMergedStrings.Entries};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// Passed to the command library as a callback in the constructor, not called here.
CONST CHAR16 *EFIAPI Debug1ManFileName() {
  return u"Debug1Commands";
}

EFI_STATUS EFIAPI ShellDebug1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  const SHELL_COMMAND_LIBRARY Library = {&gShellDebug1HiiGuid,  kStrings.Bytes, Debug1ManFileName, u"Debug1",
                                         kLibraryCommands.Rows, kAliases};
  const EFI_STATUS Status = ShellCommandLibraryStart(ImageHandle, &Library, &gDebug1PackageHandle);
  // A failed start ends the constructor before bcfg is touched, so nothing is offered on behalf of
  // a library that did not register.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // bcfg belongs to whichever of Debug1 and Install1 offers it first.
  if (!BcfgCommandInstalled()) {
    BcfgInstallCommand(ImageHandle, u"Debug1");
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellDebug1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellCommandLibraryStop(&gDebug1PackageHandle);
  return EFI_SUCCESS;
}
