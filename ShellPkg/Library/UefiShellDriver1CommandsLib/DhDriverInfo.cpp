/*
 * Prints how a handle takes part in the UEFI driver model, first as a controller and then as a
 * driver. ShowController gathers the managing drivers, parents and children, and its result
 * decides whether ShowDriver runs at all. Both build on Match, which fills a HandleList that frees
 * its own array, and on name helpers whose pool texts the callers put under guards. Missing names
 * are printed as placeholders and do not stop a section.
 */
#include "DhDriverInfo.h"

#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/DriverConfiguration.h>
#include <Protocol/DriverConfiguration2.h>
#include <Protocol/LoadedImage.h>

#include "Driver1Commands.h"

namespace {

// The first two masks are used with a controller given and the driver left open, the other two
// with the driver given. kCreatedChildren also needs the controller.
constexpr HANDLE_RELATION kManagingDrivers = HandleRelationDeviceDriver | HandleRelationBusDriver;
constexpr HANDLE_RELATION kParents = HandleRelationParent;
constexpr HANDLE_RELATION kManagedControllers = HandleRelationController | HandleRelationDevice;
constexpr HANDLE_RELATION kCreatedChildren = HandleRelationChild | HandleRelationDevice;

// A pool array of handles ended by NULL (or NULL itself), with its count.
struct HandleList {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  ~HandleList() { ShellFreeIfSet(Handles); }
};

// A failed query leaves a count of 0, so callers can loop and test Count without looking at a
// status. Each caller passes a fresh list, since an array already held would be overwritten
// without being freed.
VOID Match(EFI_HANDLE Driver, EFI_HANDLE Controller, HANDLE_RELATION Mask, HandleList *List) {
  if (EFI_ERROR(HandleParsingMatchRelations(Driver, Controller, Mask, &List->Count, &List->Handles))) {
    List->Count = 0;
  }
}

CONST CHAR16 *YesNo(BOOLEAN Value) {
  return Value ? u"YES" : u"NO";
}

BOOLEAN HasEither(EFI_HANDLE Handle, CONST EFI_GUID *Newer, CONST EFI_GUID *Older) {
  return Driver1HandleHas(Handle, Newer) || Driver1HandleHas(Handle, Older);
}

// Allows both the component name and the device path as sources. The caller frees the text.
CHAR16 *DeviceName(EFI_HANDLE Handle, CONST CHAR8 *Language) {
  return Driver1DeviceName(Handle, EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH, Language);
}

// The name a driver gives itself: the newer component name protocol when it carries it, else the older one
// (both share one layout), with no fall-back from a failing newer one.
CHAR16 *DriverName(EFI_HANDLE Driver, CONST CHAR8 *Language) {
  EFI_COMPONENT_NAME2_PROTOCOL *Names = nullptr;
  // The second open runs only when the first fails, and NULL is returned only when both do.
  // GET_PROTOCOL opens need no matching close.
  if (EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentName2ProtocolGuid, reinterpret_cast<VOID **>(&Names),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentNameProtocolGuid, reinterpret_cast<VOID **>(&Names),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  // The language handed to the driver is picked from its own supported list, not passed on as the
  // user typed it. No match means no name.
  CHAR8 *Chosen = HandleParsingPickLanguage(Names->SupportedLanguages, Language);
  ShellPoolGuard Guard{Chosen};
  CHAR16 *Name = nullptr;
  if (Chosen == nullptr || EFI_ERROR(Names->GetDriverName(Names, Chosen, &Name)) || Name == nullptr) {
    return nullptr;
  }
  // The string from GetDriverName belongs to the driver and must not be freed, so callers get a
  // pool copy that they can free.
  return ShellCopyText(Name);
}

// The file the driver's image came from, as a pool text, or NULL.
CHAR16 *ImageFilePath(EFI_HANDLE Handle) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image), gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return FormatDevicePathText(Image->FilePath, TRUE, TRUE);
}

VOID PrintNamed(EFI_STRING_ID Id, UINTN Number, CONST CHAR16 *Name) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gShellDriver1HiiHandle, Number, Name != nullptr ? Name : u"<Unknown>");
}

// A titled list of handles with their device names; FALSE when the last name could not be had.
BOOLEAN PrintDeviceList(EFI_STRING_ID Title, EFI_STRING_ID Row, CONST HandleList &List, CONST CHAR8 *Language,
                        BOOLEAN NameFound) {
  // An empty list prints only the title with <None>, and NameFound then goes back to the caller as
  // it came in.
  ShellPrintHiiAt(-1, -1, nullptr, Title, gShellDriver1HiiHandle, List.Count == 0 ? u"<None>" : u"");
  for (UINTN Index = 0; Index < List.Count; Index++) {
    CHAR16 *Name = DeviceName(List.Handles[Index], Language);
    ShellPoolGuard Guard{Name};
    PrintNamed(Row, HandleParsingIndexOfHandle(List.Handles[Index]), Name);
    // Each row overwrites the result, so only the last one counts: a named handle followed by an
    // unnamed one gives FALSE, the reverse gives TRUE.
    NameFound = Name != nullptr;
  }
  return NameFound;
}

// The controller section; FALSE when the handle's last name query failed.
BOOLEAN ShowController(EFI_HANDLE Handle, CONST CHAR8 *Language) {
  HandleList Drivers;
  HandleList Parents;
  HandleList Children;
  Match(nullptr, Handle, kManagingDrivers, &Drivers);
  Match(nullptr, Handle, kParents, &Parents);
  if (EFI_ERROR(HandleParsingChildControllers(Handle, &Children.Count, &Children.Handles))) {
    Children.Count = 0;
  }
  // A handle without any of these relations has no controller section. TRUE lets the caller go on
  // to the driver section.
  if (Drivers.Count == 0 && Parents.Count == 0 && Children.Count == 0) {
    return TRUE;
  }
  CHAR16 *Name = DeviceName(Handle, Language);
  ShellPoolGuard NameGuard{Name};
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_CONTROLLER_NAME, gShellDriver1HiiHandle,
                  Name != nullptr ? Name : u"<Unknown>");
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
  CHAR16 *PathText = Path != nullptr ? FormatDevicePathText(Path, TRUE, FALSE) : nullptr;
  ShellPoolGuard PathGuard{PathText};
  // The type follows from the counts, with parents tested first: no parents gives ROOT even if
  // there are children, one parent and no children gives DEVICE, one parent and two children gives
  // BUS.
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_CONTROLLER_TYPE, gShellDriver1HiiHandle,
                  PathText != nullptr ? PathText : u"<None>",
                  Parents.Count == 0    ? u"ROOT"
                  : Children.Count == 0 ? u"DEVICE"
                                        : u"BUS",
                  YesNo(HasEither(Handle, &gEfiDriverConfiguration2ProtocolGuid, &gEfiDriverConfigurationProtocolGuid)),
                  YesNo(Driver1OffersDiagnostics(Handle)));
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_MANAGED_BY, gShellDriver1HiiHandle, Drivers.Count == 0 ? u"<None>" : u"");
  for (UINTN Index = 0; Index < Drivers.Count; Index++) {
    CHAR16 *Driver = DriverName(Drivers.Handles[Index], Language);
    // A driver that gives no name is shown by its image path. The guard comes after this step so
    // that it owns whichever text was obtained.
    if (Driver == nullptr) {
      Driver = ImageFilePath(Drivers.Handles[Index]);
    }
    ShellPoolGuard Guard{Driver};
    PrintNamed(STR_DH_MANAGED_DRIVER, HandleParsingIndexOfHandle(Drivers.Handles[Index]), Driver);
  }
  // The result is threaded through both lists: the children decide if there are any, else the
  // parents, else the handle's own name.
  BOOLEAN NameFound = Name != nullptr;
  NameFound = PrintDeviceList(STR_DH_PARENTS, STR_DH_PARENT, Parents, Language, NameFound);
  return PrintDeviceList(STR_DH_CHILDREN, STR_DH_CHILD, Children, Language, NameFound);
}

// A handle without a driver binding prints nothing here, which is the normal case for a plain
// device.
VOID ShowDriver(EFI_HANDLE Handle, CONST CHAR8 *Language) {
  EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiDriverBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return;
  }
  HandleList Controllers;
  Match(Handle, nullptr, kManagedControllers, &Controllers);
  // Children are counted in a pass of their own because the type line is printed before the
  // controllers are listed. With two controllers that have 0 and 3 children the sum is 3 and the
  // type is Bus; with 0 and 0 it is Device; without controllers it is <Unknown>.
  UINTN ChildCount = 0;
  for (UINTN Index = 0; Index < Controllers.Count; Index++) {
    HandleList Children;
    Match(Handle, Controllers.Handles[Index], kCreatedChildren, &Children);
    ChildCount += Children.Count;
  }
  CHAR16 *Name = DriverName(Handle, Language);
  ShellPoolGuard NameGuard{Name};
  PrintNamed(STR_DH_DRIVER_NAME, HandleParsingIndexOfHandle(Handle), Name);
  CHAR16 *File = ImageFilePath(Handle);
  ShellPoolGuard FileGuard{File};
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_DRIVER_IMAGE, gShellDriver1HiiHandle, File != nullptr ? File : u"<Unknown>");
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_DRIVER_TYPE, gShellDriver1HiiHandle, Binding->Version,
                  ChildCount != 0          ? u"Bus"
                  : Controllers.Count != 0 ? u"Device"
                                           : u"<Unknown>",
                  YesNo(HasEither(Handle, &gEfiDriverConfiguration2ProtocolGuid, &gEfiDriverConfigurationProtocolGuid)),
                  YesNo(Driver1OffersDiagnostics(Handle)));
  ShellPrintHiiAt(-1, -1, nullptr, STR_DH_MANAGING, gShellDriver1HiiHandle, Controllers.Count == 0 ? u"None" : u"");
  for (UINTN Index = 0; Index < Controllers.Count; Index++) {
    EFI_HANDLE Controller = Controllers.Handles[Index];
    CHAR16 *ControllerName = DeviceName(Controller, Language);
    ShellPoolGuard Guard{ControllerName};
    PrintNamed(STR_DH_MANAGED_CONTROLLER, HandleParsingIndexOfHandle(Controller), ControllerName);
    // Declared inside the loop, so the array of one controller is freed before the next is
    // queried.
    HandleList Children;
    Match(Handle, Controller, kCreatedChildren, &Children);
    for (UINTN Child = 0; Child < Children.Count; Child++) {
      CHAR16 *ChildName = DeviceName(Children.Handles[Child], Language);
      ShellPoolGuard ChildGuard{ChildName};
      PrintNamed(STR_DH_MANAGED_CHILD, HandleParsingIndexOfHandle(Children.Handles[Child]), ChildName);
    }
  }
}

}  // namespace

VOID DhShowDriverInfo(IN EFI_HANDLE Handle, IN CONST CHAR8 *Language) {
  // The driver section depends on the controller section's result, so the two calls cannot be
  // swapped or made independent without changing the output.
  if (ShowController(Handle, Language)) {
    ShowDriver(Handle, Language);
  }
}
