/*
 * Moves HII package lists between the HII database and files, and finds the HII handle that
 * belongs to a device path or an EFI handle. Import reads the whole file into memory, then either
 * updates the list resolved from a given handle or walks the file and matches its device-path
 * packages against the database. Export resolves the handle the same way, has the database fill a
 * buffer and writes that out. One bounds-checked walker serves both the file's bytes and the
 * database's own exports, and one helper does the size query, allocation and fill for the database
 * calls.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/SortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/SimpleFileSystem.h>

#include "DrvCfg.h"

namespace {

// A little-endian 32-bit field at any alignment.
UINT32 ReadField32(CONST UINT8 *Bytes) {
  // Each byte is widened before its shift: a UINT8 would promote to a signed int, and a top byte
  // of 0x80 or more shifted by 24 would run into the sign bit.
  return static_cast<UINT32>(Bytes[0]) | static_cast<UINT32>(Bytes[1]) << 8 | static_cast<UINT32>(Bytes[2]) << 16 |
         static_cast<UINT32>(Bytes[3]) << 24;
}

// Visit (List, Path) for each device-path package of the package lists in Buffer, until it answers FALSE.
// Lengths come from outside (a file): a list or package that does not fit ends the walk with FALSE, and a
// path must be well formed inside its package.
template <typename Visit>
BOOLEAN ForEachDevicePathPackage(CONST UINT8 *Buffer, UINTN Size, Visit &&Each) {
  // An empty buffer skips the loop and counts as well formed. The checks below force every length
  // to cover at least its own header, so both offsets move forward and the walk ends.
  for (UINTN ListOffset = 0; ListOffset < Size;) {
    CONST UINT8 *ListBytes = Buffer + ListOffset;
    // The loop condition keeps ListOffset below Size, so the subtraction cannot wrap. With 50
    // bytes and a first list of 40, the 10 left cannot hold the 20-byte header; the length becomes
    // 0 and the next check refuses it.
    const UINTN ListLength = Size - ListOffset < sizeof(EFI_HII_PACKAGE_LIST_HEADER)
                                 ? 0
                                 : ReadField32(ListBytes + OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
    if (ListLength < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || ListLength > Size - ListOffset) {
      return FALSE;
    }
    const auto *List = reinterpret_cast<CONST EFI_HII_PACKAGE_LIST_HEADER *>(ListBytes);
    for (UINTN Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER); Offset < ListLength;) {
      const UINT32 Word = ListLength - Offset < sizeof(EFI_HII_PACKAGE_HEADER) ? 0 : ReadField32(ListBytes + Offset);
      // The low 24 bits are the package length with its header, the high 8 bits the type:
      // 0x08000026 is a package of 38 bytes and type 0x08.
      const UINTN Length = Word & 0xFFFFFF;
      if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > ListLength - Offset) {
        return FALSE;
      }
      const UINT8 Type = static_cast<UINT8>(Word >> 24);
      // The end package closes this list alone. The outer loop goes on at ListLength, so bytes
      // between the end package and the list's end are not looked at.
      if (Type == EFI_HII_PACKAGE_END) {
        break;
      }
      const auto *Path =
          reinterpret_cast<CONST EFI_DEVICE_PATH_PROTOCOL *>(ListBytes + Offset + sizeof(EFI_HII_PACKAGE_HEADER));
      // The path is checked before Each sees it, because the visitors compare and format it
      // without a length. A malformed path is passed over and the walk continues. A visitor that
      // answers FALSE has finished, which is no format error, hence TRUE.
      if (Type == EFI_HII_PACKAGE_DEVICE_PATH &&
          IsDevicePathWellFormed(Path, Length - sizeof(EFI_HII_PACKAGE_HEADER)) && !Each(List, Path)) {
        return TRUE;
      }
      Offset += Length;
    }
    ListOffset += ListLength;
  }
  return TRUE;
}

// Sizes, allocates (zeroed) and fills a buffer through Fill (Size*, Buffer); NULL on any failure.
template <typename Fill>
VOID *QueryBuffer(UINTN *Size, EFI_STATUS *Status, Fill &&Ask) {
  *Size = 0;
  *Status = Ask(Size, nullptr);
  // Asked with size 0, a call that has data must answer "too small" and set the size. Any other
  // answer ends here, even success, so callers must test the returned pointer and not just
  // *Status.
  if (*Status != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  VOID *Buffer = PoolAllocZero(*Size);
  if (Buffer == nullptr) {
    *Status = EFI_OUT_OF_RESOURCES;
    return nullptr;
  }
  *Status = Ask(Size, Buffer);
  if (EFI_ERROR(*Status)) {
    PoolFree(Buffer);
    return nullptr;
  }
  return Buffer;
}

VOID *ExportLists(EFI_HII_DATABASE_PROTOCOL *Database, EFI_HII_HANDLE Handle, UINTN *Size, EFI_STATUS *Status) {
  return QueryBuffer(Size, Status, [Database, Handle](UINTN *Length, VOID *Buffer) {
    return Database->ExportPackageLists(Database, Handle, Length, static_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Buffer));
  });
}

// The comparison takes the addresses of the two path pointers, in the manner of a sort callback,
// not the paths themselves.
BOOLEAN SamePath(CONST EFI_DEVICE_PATH_PROTOCOL *One, CONST EFI_DEVICE_PATH_PROTOCOL *Other) {
  return DevicePathTextCompare(&One, &Other) == 0;
}

// Prints its own message on failure, so callers just turn NULL into a shell status.
EFI_HII_DATABASE_PROTOCOL *LocateDatabase() {
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Database)))) {
    DrvcfgPrint(STR_GEN_PROTOCOL_NF, u"drvcfg", u"EfiHiiDatabaseProtocol", &gEfiHiiDatabaseProtocolGuid);
    return nullptr;
  }
  return Database;
}

// Handle's HII handle, or the not-valid message; NULL Handle stands for all lists.
BOOLEAN ResolveHiiHandle(EFI_HANDLE Handle, EFI_HII_DATABASE_PROTOCOL *Database, EFI_HII_HANDLE *HiiHandle) {
  if (EFI_ERROR(DrvcfgHiiHandleFromHandle(Handle, HiiHandle, Database))) {
    DrvcfgPrint(STR_GEN_HANDLE_NOT, u"drvcfg", HandleParsingIndexOfHandle(Handle), u"Device");
    return FALSE;
  }
  return TRUE;
}

SHELL_STATUS ReportUpdate(EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    DrvcfgPrint(STR_GEN_UEFI_FUNC_ERROR, u"drvcfg", u"HiiDatabase->UpdatePackageList", Status);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

// Each list of the file goes to the HII handle that owns its device path; lists of unknown devices are skipped.
// A file whose lists or packages do not fit together is reported as unreadable, after what came before the break.
SHELL_STATUS ImportByPath(EFI_HII_DATABASE_PROTOCOL *Database, CONST UINT8 *Buffer, UINTN Size, CONST CHAR16 *File) {
  SHELL_STATUS Result = SHELL_SUCCESS;
  const BOOLEAN WellFormed = ForEachDevicePathPackage(
      Buffer, Size, [&](CONST EFI_HII_PACKAGE_LIST_HEADER *List, CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
        // A fresh NULL for every package: DrvcfgFindHiiHandleByPath asserts it and takes a
        // non-NULL value for a match already made.
        EFI_HII_HANDLE HiiHandle = nullptr;
        if (EFI_ERROR(DrvcfgFindHiiHandleByPath(Path, &HiiHandle, Database))) {
          CHAR16 *Text = FormatDevicePathText(Path, TRUE, TRUE);
          DrvcfgPrint(STR_DRVCFG_IN_FILE_NF, Text != nullptr ? Text : u"");
          ShellFreeIfSet(Text);
          return TRUE;
        }
        // The database gets the whole enclosing list; the device-path package in it merely tells
        // which HII handle is meant.
        Result = ReportUpdate(Database->UpdatePackageList(Database, HiiHandle, List));
        // Stopping the visitor makes the walker return TRUE, so Result is the one place where a
        // failed update is remembered.
        if (Result != SHELL_SUCCESS) {
          return FALSE;
        }
        // LocateDevicePath moves the pointer it is given past the part it matched, so it works on
        // a copy of the pointer. The lookup serves the message alone; when it fails, the import
        // still counts.
        auto *Remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
        EFI_HANDLE Owner = nullptr;
        if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiHiiConfigAccessProtocolGuid, &Remaining, &Owner))) {
          DrvcfgPrint(STR_DRVCFG_DONE_HII, HandleParsingIndexOfHandle(Owner));
        }
        return TRUE;
      });
  // A failed update has printed its own message, so the read error is kept for a broken layout.
  // Lists imported before the break stay in the database.
  if (Result == SHELL_SUCCESS && !WellFormed) {
    DrvcfgPrint(STR_FILE_READ_FAIL, u"drvcfg", File);
    return SHELL_DEVICE_ERROR;
  }
  return Result;
}

// The file's bytes in a zeroed pool buffer; NULL after the read-error message.
UINT8 *ReadWholeFile(SHELL_FILE_HANDLE File, CONST CHAR16 *Name, UINTN *Size) {
  UINT64 FileSize = 0;
  UINT8 *Buffer = nullptr;
  // The top value is excluded so that the extra byte below cannot wrap the size to 0. That byte
  // also gives an empty file a real one-byte buffer, which keeps NULL as the sign of failure.
  if (!EFI_ERROR(ShellLibGetFileSize(File, &FileSize)) && FileSize < static_cast<UINTN>(-1)) {
    *Size = static_cast<UINTN>(FileSize);
    Buffer = static_cast<UINT8 *>(PoolAllocZero(*Size + 1));
  }
  if (Buffer != nullptr) {
    UINTN Read = *Size;
    // A short read is a failure too: *Size is the bound for the later walk and must equal the
    // number of bytes really read.
    if (EFI_ERROR(ShellLibReadFile(File, &Read, Buffer)) || Read != *Size) {
      PoolFree(Buffer);
      Buffer = nullptr;
    }
  }
  if (Buffer == nullptr) {
    DrvcfgPrint(STR_FILE_READ_FAIL, u"drvcfg", Name);
  }
  return Buffer;
}

SHELL_STATUS OpenFile(CONST CHAR16 *Name, UINT64 Mode, SHELL_FILE_HANDLE *File) {
  if (EFI_ERROR(ShellLibOpenFileByName(Name, File, Mode, 0))) {
    DrvcfgPrint(STR_GEN_FILE_OPEN_FAIL, u"drvcfg", Name);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS Complete() {
  DrvcfgPrint(STR_DRVCFG_COMP);
  return SHELL_SUCCESS;
}

}  // namespace

// Lists the HII handles that have a device-path package, exports them one at a time and walks each
// export until a path equals DevPath1. The first match wins and ends both loops. *HiiHandle must
// be NULL on entry, since it doubles as the "found" flag.
EFI_STATUS DrvcfgFindHiiHandleByPath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevPath1, OUT EFI_HII_HANDLE *HiiHandle,
                                     IN EFI_HII_DATABASE_PROTOCOL *HiiDb) {
  ASSERT(DevPath1 != nullptr && HiiHandle != nullptr && *HiiHandle == nullptr && HiiDb != nullptr);
  UINTN Size = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  auto *Handles = static_cast<EFI_HII_HANDLE *>(QueryBuffer(&Size, &Status, [HiiDb](UINTN *Length, VOID *Buffer) {
    return HiiDb->ListPackageLists(HiiDb, EFI_HII_PACKAGE_DEVICE_PATH, nullptr, Length,
                                   static_cast<EFI_HII_HANDLE *>(Buffer));
  }));
  if (Handles == nullptr) {
    // Without a list, Status can be success (nothing to list) or "too small" (the set grew between
    // the two calls). Both become "not found"; other errors pass through.
    return EFI_ERROR(Status) && Status != EFI_BUFFER_TOO_SMALL ? Status : EFI_NOT_FOUND;
  }
  // Size counts bytes, so it is divided to give the number of handles.
  for (UINTN Index = 0; Index < Size / sizeof(EFI_HII_HANDLE) && *HiiHandle == nullptr; Index++) {
    UINTN ListsSize = 0;
    auto *Lists = static_cast<UINT8 *>(ExportLists(HiiDb, Handles[Index], &ListsSize, &Status));
    // A list that cannot be exported does not end the search. Status is overwritten here, but the
    // final result depends on *HiiHandle alone.
    if (Lists == nullptr) {
      continue;
    }
    ForEachDevicePathPackage(Lists, ListsSize,
                             [&](CONST EFI_HII_PACKAGE_LIST_HEADER *, CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
                               if (SamePath(Path, DevPath1)) {
                                 *HiiHandle = Handles[Index];
                               }
                               return *HiiHandle == nullptr;
                             });
    PoolFree(Lists);
  }
  PoolFree(Handles);
  return *HiiHandle != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS DrvcfgHiiHandleFromHandle(IN EFI_HANDLE Handle OPTIONAL, OUT EFI_HII_HANDLE *HiiHandle,
                                     IN EFI_HII_DATABASE_PROTOCOL *HiiDatabase) {
  if (HiiHandle == nullptr || HiiDatabase == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *HiiHandle = nullptr;
  // No handle is a valid request: success with a NULL HII handle, which the export call takes as
  // all package lists.
  if (Handle == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  // An open with GET_PROTOCOL needs no matching close.
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Path), gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_NOT_FOUND;
  }
  return DrvcfgFindHiiHandleByPath(Path, HiiHandle, HiiDatabase);
}

SHELL_STATUS DrvcfgImport(IN EFI_HANDLE Handle OPTIONAL, IN CONST CHAR16 *File) {
  SHELL_FILE_HANDLE Opened = nullptr;
  SHELL_STATUS Status = OpenFile(File, EFI_FILE_MODE_READ, &Opened);
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  EFI_HII_DATABASE_PROTOCOL *Database = LocateDatabase();
  if (Database == nullptr) {
    // The guard for the buffer does not cover the file, so this early return closes it by hand.
    ShellLibCloseFile(&Opened);
    return SHELL_NOT_FOUND;
  }
  UINTN Size = 0;
  UINT8 *Buffer = ReadWholeFile(Opened, File, &Size);
  // The bytes are in memory now; closing here, before the result is tested, spares every later
  // return from doing it.
  ShellLibCloseFile(&Opened);
  if (Buffer == nullptr) {
    return SHELL_DEVICE_ERROR;
  }
  ShellPoolGuard Guard{Buffer};
  if (Handle == nullptr) {
    Status = ImportByPath(Database, Buffer, Size, File);
  } else {
    EFI_HII_HANDLE HiiHandle = nullptr;
    if (!ResolveHiiHandle(Handle, Database, &HiiHandle)) {
      return SHELL_DEVICE_ERROR;
    }
    Status = Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)
                 ? ReportUpdate(EFI_INVALID_PARAMETER)
                 : ReportUpdate(Database->UpdatePackageList(
                       Database, HiiHandle, reinterpret_cast<CONST EFI_HII_PACKAGE_LIST_HEADER *>(Buffer)));
  }
  return Status == SHELL_SUCCESS ? Complete() : Status;
}

SHELL_STATUS DrvcfgExport(IN EFI_HANDLE Handle OPTIONAL, IN CONST CHAR16 *File) {
  SHELL_FILE_HANDLE Opened = nullptr;
  // The firmware accepts the create mode only together with read and write.
  SHELL_STATUS Status = OpenFile(File, EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &Opened);
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  EFI_HII_DATABASE_PROTOCOL *Database = LocateDatabase();
  EFI_HII_HANDLE HiiHandle = nullptr;
  // The conditions are tried in order, so the handle is not resolved without a database. Both
  // failures have printed their message by then, and the test of Status below keeps a second one
  // from following.
  Status = Database == nullptr                               ? SHELL_NOT_FOUND
           : !ResolveHiiHandle(Handle, Database, &HiiHandle) ? SHELL_DEVICE_ERROR
                                                             : SHELL_SUCCESS;
  UINTN Size = 0;
  EFI_STATUS Exported = EFI_SUCCESS;
  VOID *Buffer = Status == SHELL_SUCCESS ? ExportLists(Database, HiiHandle, &Size, &Exported) : nullptr;
  ShellPoolGuard Guard{Buffer};
  if (Status == SHELL_SUCCESS && (Buffer == nullptr || EFI_ERROR(ShellLibWriteFile(Opened, &Size, Buffer)))) {
    DrvcfgPrint(STR_FILE_WRITE_FAIL, u"drvcfg", File);
    Status = SHELL_DEVICE_ERROR;
  }
  ShellLibCloseFile(&Opened);
  return Status == SHELL_SUCCESS ? Complete() : Status;
}
