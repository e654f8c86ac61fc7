// EFI_HII_DATABASE_PROTOCOL: the store of HII package lists.
#pragma once

#include "Uefi/UefiInternalFormRepresentation.h"

// Registers package lists of forms, strings and other HII data and hands out a handle for each
// list, by which the other HII protocols refer to it. NewPackageList creates the handle,
// UpdatePackageList changes the content behind it, and RemovePackageList ends its life, after
// which it must not be used. Code that has to follow such changes registers a callback for one
// package type and a set of notify bits. Keyboard layouts live in the same database but are
// addressed by GUID instead of by handle.
struct EFI_HII_DATABASE_PROTOCOL;

using EFI_HII_DATABASE_NOTIFY_TYPE = UINTN;
// The notify types are separate bits, so one registration can combine them: NEW_PACK | ADD_PACK is
// 0x09. NEW_PACK reports packages arriving through NewPackageList, ADD_PACK those that
// UpdatePackageList adds to an existing list.
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_NEW_PACK = 0x01;
// Sent before the package goes away, so the callback can still read it.
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_REMOVE_PACK = 0x02;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_EXPORT_PACK = 0x04;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_ADD_PACK = 0x08;

using EFI_HII_DATABASE_NOTIFY = EFI_STATUS(EFIAPI *)(IN UINT8 PackageType, IN CONST EFI_GUID *PackageGuid,
                                                     IN CONST EFI_HII_PACKAGE_HEADER *Package, IN EFI_HII_HANDLE Handle,
                                                     IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

using EFI_HII_DATABASE_NEW_PACK = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                       IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                                       IN EFI_HANDLE DriverHandle OPTIONAL, OUT EFI_HII_HANDLE *Handle);
using EFI_HII_DATABASE_REMOVE_PACK = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          IN EFI_HII_HANDLE Handle);
using EFI_HII_DATABASE_UPDATE_PACK = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          IN EFI_HII_HANDLE Handle,
                                                          IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList);
using EFI_HII_DATABASE_LIST_PACKS = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                                         IN CONST EFI_GUID *PackageGuid,
                                                         IN OUT UINTN *HandleBufferLength, OUT EFI_HII_HANDLE *Handle);
using EFI_HII_DATABASE_EXPORT_PACKS = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                           IN EFI_HII_HANDLE Handle, IN OUT UINTN *BufferSize,
                                                           OUT EFI_HII_PACKAGE_LIST_HEADER *Buffer);
using EFI_HII_DATABASE_REGISTER_NOTIFY = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                              IN UINT8 PackageType, IN CONST EFI_GUID *PackageGuid,
                                                              IN EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                              IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                              OUT EFI_HANDLE *NotifyHandle);
using EFI_HII_DATABASE_UNREGISTER_NOTIFY = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                                IN EFI_HANDLE NotificationHandle);
using EFI_HII_FIND_KEYBOARD_LAYOUTS = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                           IN OUT UINT16 *KeyGuidBufferLength,
                                                           OUT EFI_GUID *KeyGuidBuffer);
using EFI_HII_GET_KEYBOARD_LAYOUT = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         IN CONST EFI_GUID *KeyGuid,
                                                         IN OUT UINT16 *KeyboardLayoutLength,
                                                         OUT EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout);
using EFI_HII_SET_KEYBOARD_LAYOUT = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         IN CONST EFI_GUID *KeyGuid);
using EFI_HII_DATABASE_GET_PACK_HANDLE = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                              IN EFI_HII_HANDLE PackageListHandle,
                                                              OUT EFI_HANDLE *DriverHandle);

// Callers reach these functions by position in the table, so members must keep their order and new
// ones cannot be put between them.
struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  // Replaces the package types present in the new list and leaves other types in place; the handle
  // stays the same, so users of it need not look it up again.
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  // HandleBufferLength is in bytes, not handles. A buffer that is too small gives
  // EFI_BUFFER_TOO_SMALL and the length needed, so callers usually call twice; 5 handles take 40
  // bytes on a 64-bit platform.
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  // A NULL handle exports every package list in the database, one after another, into Buffer.
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  // Takes the NotifyHandle that RegisterPackageNotify returned, not a package list handle.
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  // The length is in bytes and only 16 bits wide: three layouts need 3 * 16 = 48.
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  // Changing the current layout signals the gEfiHiiKeyBoardLayoutGuid event group, which lets
  // keyboard drivers fetch the new one.
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  // Gives back the DriverHandle that was passed to NewPackageList for this list.
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 11 * sizeof(VOID *));

inline constinit EFI_GUID gEfiHiiDatabaseProtocolGuid = {
    0xef9fc172, 0xa1b2, 0x4693, {0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42}};
// The event group signalled when the current keyboard layout changes.
inline constinit EFI_GUID gEfiHiiKeyBoardLayoutGuid = {
    0x14982a4f, 0xb0ed, 0x45b8, {0xa8, 0x11, 0x5a, 0x7a, 0x9b, 0xc2, 0x32, 0xdf}};
