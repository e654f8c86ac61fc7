/*
 * Prints controllers as an indented tree, parents above the children their bus drivers created.
 * RunDevTree fetches the line format in the chosen language and packs it with the naming options
 * into one TreeStyle, which the whole recursion shares. With a handle argument the walk starts
 * there; without one, ShowRoots starts it at each parentless device-path handle. DevtreeShowHandle
 * prints one line and then calls itself for the children.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/HiiLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kDevTreeFlags[] = {
    {u"-d", ShellFlagPlain}, {u"-l", ShellFlagValue}, {nullptr, ShellFlagPlain}};

// Borrows its pointers: LineFormat belongs to RunDevTree, whose guard frees it only after the walk
// has returned.
struct TreeStyle {
  CONST CHAR8 *Language;
  BOOLEAN UseDevicePath;
  CONST CHAR16 *LineFormat;
};

// One controller, Indent blanks in, and below it the children its bus drivers made.
SHELL_STATUS DevtreeShowHandle(EFI_HANDLE Handle, CONST TreeStyle &Style, UINTN Indent) {
  // Checked before each handle, so a long tree can be interrupted; the status then stops the
  // sibling loops on the way up.
  if (ShellLibCheckExecutionBreak()) {
    return SHELL_ABORTED;
  }
  // Drivers and loaded images are not devices. Success is returned so that the caller carries on
  // with the next sibling.
  if (Driver1HandleHas(Handle, &gEfiDriverBindingProtocolGuid) ||
      Driver1HandleHas(Handle, &gEfiLoadedImageProtocolGuid)) {
    return SHELL_SUCCESS;
  }
  // StrSize counts bytes including the terminator; the 20 more make room for 10 characters of
  // prefix.
  const UINTN FormatSize = StrSize(Style.LineFormat) + 20;
  auto *Format = static_cast<CHAR16 *>(PoolAllocZero(FormatSize));
  if (Format == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard FormatGuard{Format};
  // Builds a format for the print below. Indent 4 gives "%4s " followed by the line format, whose
  // own placeholders are copied unexpanded; the empty string printed first is then padded to 4
  // blanks.
  UnicodeFormat(Format, FormatSize, u"%%%ds %s", Indent, Style.LineFormat);
  const EFI_SHELL_DEVICE_NAME_FLAGS Flags = Style.UseDevicePath
                                                ? EFI_DEVICE_NAME_USE_DEVICE_PATH
                                                : EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH;
  // With -d just the device path is asked for; otherwise the component name is allowed too. A null
  // result is shown as "Unknown".
  CHAR16 *Name = Driver1DeviceName(Handle, Flags, Style.Language);
  ShellPoolGuard NameGuard{Name};
  ShellPrintAt(-1, -1, Format, u"", HandleParsingIndexOfHandle(Handle), Name != nullptr ? Name : u"Unknown");
  EFI_HANDLE *Children = nullptr;
  UINTN Count = 0;
  // A failed child lookup makes this handle a leaf, not an error, since its own line is already
  // printed.
  if (EFI_ERROR(HandleParsingChildControllers(Handle, &Count, &Children))) {
    return SHELL_SUCCESS;
  }
  ShellPoolGuard ChildGuard{Children};
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (UINTN Index = 0; Index < Count && Status == SHELL_SUCCESS; Index++) {
    Status = DevtreeShowHandle(Children[Index], Style, Indent + 2);
  }
  return Status;
}

// Every root controller, in database order: a device path and no parent. A handle uninstalled since it was
// numbered does not hide the roots after it.
SHELL_STATUS ShowRoots(CONST TreeStyle &Style) {
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(&gEfiDevicePathProtocolGuid);
  ShellPoolGuard Guard{Handles};
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (EFI_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; Handle++) {
    UINTN Parents = 0;
    // A failed parent lookup counts as having no parent, so such a handle is shown as a root.
    if (EFI_ERROR(HandleParsingMatchRelations(nullptr, *Handle, HandleRelationParent, &Parents, nullptr)) ||
        Parents == 0) {
      Status = DevtreeShowHandle(*Handle, Style, 0);
    }
  }
  return Status;
}

SHELL_STATUS RunDevTree(SHELL_ARG_PACKAGE *Package, CONST CHAR8 *Language) {
  CHAR16 *LineFormat = HiiLookupString(gShellDriver1HiiHandle, STR_DEVTREE_LINE, Language);
  ShellPoolGuard Guard{LineFormat};
  if (LineFormat == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  const TreeStyle Style = {Language, ShellArgsHasFlag(Package, u"-d"), LineFormat};
  CONST CHAR16 *Value = ShellArgsGetPositional(Package, 1);
  if (Value == nullptr) {
    return ShowRoots(Style);
  }
  DRIVER1_TYPED_HANDLE Typed;
  if (!Driver1ReadHandle(u"devtree", Value, &Typed)) {
    return SHELL_INVALID_PARAMETER;
  }
  // The starting handle may have parents of its own; it is still printed at the left edge.
  return DevtreeShowHandle(Typed.Handle, Style, 0);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDevTree(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"devtree", kDevTreeFlags, [](SHELL_ARG_PACKAGE *Package) {
    // The count includes the command name, so 2 means one handle was given.
    if (ShellArgsCountPositional(Package) > 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"devtree");
      return SHELL_INVALID_PARAMETER;
    }
    return Driver1WithLanguage(u"devtree", Package, nullptr,
                               [Package](CONST CHAR8 *Language) { return RunDevTree(Package, Language); });
  });
}
