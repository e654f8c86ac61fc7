// The engine's start: its texts, its two protocols on one handle, its hot keys with the browser, and an
// unload that takes the protocols away before the image goes.
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FormBrowserExtension.h>
#include <Protocol/LoadedImage.h>

#include "Display.h"
#include "Formvista.h"
#include "FormvistaStrings.h"

namespace {

constexpr UINTN kFormDisplayPrivateSignature = FormDisplaySignature('F', 'D', 'D', 'V');

// The addresses of FormDisplayProt and HiiPopup are what gets installed on Handle, so this block
// must stay allocated until both interfaces are uninstalled.
struct FORM_DISPLAY_PRIVATE_DATA {
  UINTN Signature;
  EFI_HANDLE Handle;
  FORM_DISPLAY_PROTOCOL FormDisplayProt;
  EFI_HII_POPUP_PROTOCOL HiiPopup;
};

constinit EFI_GUID kEnginePackageListGuid = {
    0xe38c1029, 0xe38f, 0x45b9, {0x8f, 0x0d, 0xe2, 0xe6, 0x0b, 0xc9, 0xb2, 0x62}};
constinit EFI_GUID kLibraryPackageListGuid = {
    0x99fdc8fd, 0x849b, 0x4eba, {0xad, 0x13, 0xfb, 0x96, 0x99, 0xc9, 0x0a, 0x4d}};

constinit FORM_DISPLAY_PRIVATE_DATA *mPrivate = nullptr;
constinit EFI_HII_HANDLE gHiiHandle = nullptr;
constinit EFI_HII_HANDLE mCDLStringPackHandle = nullptr;

// Serves failed starts as well as unload, so each handle is tested before use and cleared
// afterwards. If only one of the two lists was published, just that one is withdrawn.
VOID RemovePackages() {
  if (gHiiHandle != nullptr) {
    HiiUnpublishPackageList(gHiiHandle);
    gHiiHandle = nullptr;
  }
  if (mCDLStringPackHandle != nullptr) {
    HiiUnpublishPackageList(mCDLStringPackHandle);
    mCDLStringPackHandle = nullptr;
  }
  FreeTexts();
}

EFI_STATUS EFIAPI FormvistaUnload(IN EFI_HANDLE) {
  // The browser holds these interfaces: they go before the code does, or the image stays.
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(mPrivate->Handle, &gFormDisplayProtocolGuid, &mPrivate->FormDisplayProt,
                                               &gEfiHiiPopupProtocolGuid, &mPrivate->HiiPopup, nullptr);
  // Packages, texts and mPrivate are still intact on this path, so the interfaces that stay
  // installed keep the data they need.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  RemovePackages();
  PoolFree(mPrivate);
  mPrivate = nullptr;
  return EFI_SUCCESS;
}

// The extension protocol is looked up once, at start; without it no keys are registered and the
// entry point still succeeds. Scan codes 0x14 and 0x13 are F10 and F9 in UEFI. Each Help is a pool
// string owned here and may be null, hence the test before it is freed.
VOID RegisterHotKeys() {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gFormBrowserExtensionProtocolGuid, nullptr, &Interface))) {
    return;
  }
  FORM_BROWSER_EXTENSION_PROTOCOL *Extension = static_cast<FORM_BROWSER_EXTENSION_PROTOCOL *>(Interface);
  EFI_INPUT_KEY Save = {0x14, 0};
  EFI_INPUT_KEY Defaults = {0x13, 0};
  EFI_STRING Help = HiiLookupString(gHiiHandle, STR_F10_SAVE, nullptr);
  Extension->AddHotKey(&Save, BROWSER_ACTION_SUBMIT, 0, Help);
  if (Help != nullptr) {
    PoolFree(Help);
  }
  Help = HiiLookupString(gHiiHandle, STR_F9_DEFAULTS, nullptr);
  Extension->AddHotKey(&Defaults, BROWSER_ACTION_DEFAULT, EFI_HII_DEFAULT_CLASS_STANDARD, Help);
  if (Help != nullptr) {
    PoolFree(Help);
  }
}

}  // namespace

VOID EFIAPI EndDisplay(VOID) {
  // ClearScreen fills the screen with the current background, so the attribute, light grey on
  // black, has to be set first.
  gST->ConOut->SetAttribute(gST->ConOut, 0x07);
  gST->ConOut->ClearScreen(gST->ConOut);
  FormvistaRepaintAll();
}

UINTN EFIAPI AskSaveChanges(VOID) {
  EFI_INPUT_KEY Key{};
  // Takes one keystroke that may already be waiting off the console input before the question is
  // asked.
  gST->ConIn->ReadKeyStroke(gST->ConIn, &Key);
  const CHAR16 *Lines[] = {LibraryText(LIB_EMPTY), LibraryText(LIB_NOT_SAVED), LibraryText(LIB_SAVE_PROMPT),
                           LibraryText(LIB_EMPTY)};
  // Setting bit 0x20 folds ASCII letters to lower case: 'Y' (0x59) and 'y' (0x79) both become
  // 0x79. Indexing [0] needs no null test because LibraryText falls back to a fixed text.
  const CHAR16 Yes = LibraryText(LIB_YES)[0] | 0x20;
  const CHAR16 No = LibraryText(LIB_NO)[0] | 0x20;
  for (;;) {
    CreateDialog(&Key, Lines, 4);
    if ((Key.UnicodeChar | 0x20) == Yes) {
      return BROWSER_ACTION_SUBMIT;
    }
    if ((Key.UnicodeChar | 0x20) == No) {
      return BROWSER_ACTION_DISCARD;
    }
    // Escape carries no character, so it matches neither letter above and is recognised by its
    // scan code. Any other key draws the dialog again.
    if (Key.ScanCode == SCAN_ESC) {
      return BROWSER_ACTION_NONE;
    }
  }
}

EFI_STATUS EFIAPI FormvistaEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  // The library constructors are called by hand here, and they must run before the first use of
  // gBS or of the HII functions below.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  ASSERT_EFI_ERROR(Status);
  mCDLStringPackHandle = HiiPublishPackageList(&kLibraryPackageListGuid, nullptr, LibraryStringPackages(), nullptr);
  gHiiHandle = HiiPublishPackageList(&kEnginePackageListGuid, ImageHandle, EngineStringPackages(), nullptr);
  // A list that could not be published shows up as a null handle, which LoadTexts rejects.
  if (!LoadTexts(gHiiHandle, mCDLStringPackHandle)) {
    RemovePackages();
    return EFI_OUT_OF_RESOURCES;
  }
  mPrivate = static_cast<FORM_DISPLAY_PRIVATE_DATA *>(PoolAllocZero(sizeof(FORM_DISPLAY_PRIVATE_DATA)));
  if (mPrivate == nullptr) {
    RemovePackages();
    return EFI_OUT_OF_RESOURCES;
  }
  // The zeroed block leaves Handle null, which makes the install call below create a new handle
  // for the two protocols.
  mPrivate->Signature = kFormDisplayPrivateSignature;
  mPrivate->FormDisplayProt = {RunForm, EndDisplay, AskSaveChanges};
  mPrivate->HiiPopup = {EFI_HII_POPUP_PROTOCOL_REVISION, CreatePopup};
  Status =
      gBS->InstallMultipleProtocolInterfaces(&mPrivate->Handle, &gFormDisplayProtocolGuid, &mPrivate->FormDisplayProt,
                                             &gEfiHiiPopupProtocolGuid, &mPrivate->HiiPopup, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(mPrivate);
    mPrivate = nullptr;
    RemovePackages();
    return Status;
  }
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
    // Set only once mPrivate is valid and installed, because FormvistaUnload dereferences it
    // without a test.
    Image->Unload = FormvistaUnload;
  }
  RegisterHotKeys();
  return EFI_SUCCESS;
}
