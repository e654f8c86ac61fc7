// The file explorer: the volumes first, then the folders and files of the folder the user entered; choosing a
// file (of the ".efi" kind, or of no kind) ends the choice with its full path.
#include <Library/FileExplorerLib.h>

#include <Guid/FileInfo.h>
#include <Guid/FileSystemInfo.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/MenudeckPageLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/SimpleFileSystem.h>

#include "FileExplorerFiles.h"
#include "FileExplorerData.h"

namespace {

// Runs a browser form whose content is rebuilt each time the user enters a folder. PickFile lists
// the volumes and hands control to the form browser, which calls back for each question; the
// callback maps the question id to an entry, then either lists that folder or offers the file to
// the handler. Entries, shown directory and current path are module state shared by these steps,
// so only one choice can run at a time. The constructor must have published the forms before
// PickFile can work. Two further forms create a file or folder in the directory shown.
constexpr UINTN DirectoryBufferSize = 1112;
constexpr CHAR16 Filter[] = u".efi";

// An entry owns its FileName, which FreeEntries releases; the text shown to the user lives in the
// HII string database under DisplayToken.
struct FILE_ENTRY {
  EFI_HANDLE Volume;
  CHAR16 *FileName;  // from the volume's root
  BOOLEAN IsDirectory;
  EFI_STRING_ID DisplayToken;
};

// The vendor node takes the GUID of the menu application's own file.
constinit HII_VENDOR_DEVICE_PATH mVendorPath =
    HiiVendorDevicePath(EFI_GUID{0x462caa21, 0x7614, 0x4503, {0x83, 0x6e, 0x8a, 0xb6, 0xf4, 0x66, 0x23, 0x31}});
constinit EFI_HANDLE mDriverHandle = nullptr;
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
constinit FILE_ENTRY *mEntries = nullptr;
constinit UINTN mCount = 0;
// Moves on with each listing, so that the same row gets a different question id after a rebuild.
constinit UINT16 mQuestionBase = 0;
// Owned here and replaced on each selection, until PickFile hands it to its caller or frees it.
constinit EFI_DEVICE_PATH_PROTOCOL *mCurrentPath = nullptr;
// Decides whether a chosen file ends the dialog; when null, any listed file does.
constinit CHOOSE_HANDLER mHandler = nullptr;
// The directory the listing shows (none while it shows the volumes), where new files and folders go.
constinit EFI_HANDLE mShownVolume = nullptr;
constinit CHAR16 *mShownDirectory = nullptr;
constinit UINT16 mNewEntryQuestion = 0;
constinit CHAR16 mNewFileName[NEW_NAME_MAX + 1] = {};
constinit CHAR16 mNewFolderName[NEW_NAME_MAX + 1] = {};

void ForgetShownDirectory() {
  if (mShownDirectory != nullptr) {
    PoolFree(mShownDirectory);
  }
  mShownDirectory = nullptr;
  mShownVolume = nullptr;
}

void FreeEntries() {
  for (UINTN Index = 0; Index < mCount; ++Index) {
    PoolFree(mEntries[Index].FileName);
  }
  if (mEntries != nullptr) {
    PoolFree(mEntries);
  }
  mEntries = nullptr;
  mCount = 0;
}

// Takes over FileName and Display whatever the outcome, so callers can pass fresh allocations,
// even null ones, without checking them. On failure the listing keeps its entries and the count
// does not change.
bool AddEntry(EFI_HANDLE Volume, CHAR16 *FileName, bool IsDirectory, CHAR16 *Display) {
  auto *Grown =
      static_cast<FILE_ENTRY *>(PoolRealloc(mCount * sizeof(FILE_ENTRY), (mCount + 1) * sizeof(FILE_ENTRY), mEntries));
  if (Grown == nullptr || FileName == nullptr || Display == nullptr) {
    if (Grown != nullptr) {
      // The reallocation has already released the old array, so the grown one must be kept even
      // though no entry is added.
      mEntries = Grown;
    }
    if (FileName != nullptr) {
      PoolFree(FileName);
    }
    if (Display != nullptr) {
      PoolFree(Display);
    }
    return false;
  }
  mEntries = Grown;
  mEntries[mCount++] = {Volume, FileName, BOOLEAN(IsDirectory), HiiStoreString(mHiiHandle, 0, Display)};
  PoolFree(Display);
  return true;
}

CHAR16 *Copy(const CHAR16 *Text) {
  return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
}

// Returns the label in memory the caller frees, or null when it cannot be read or is empty, which
// makes ListVolumes show the substitute text.
CHAR16 *VolumeLabel(EFI_FILE_PROTOCOL *Root) {
  UINTN Size = 0;
  // Asking with a size of zero is meant to fail with EFI_BUFFER_TOO_SMALL and leave the needed
  // size in Size.
  if (Root->GetInfo(Root, &gEfiFileSystemVolumeLabelInfoIdGuid, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // One extra zeroed character keeps the text terminated even if the file system returns it
  // without a terminator.
  auto *Label = static_cast<CHAR16 *>(PoolAllocZero(Size + sizeof(CHAR16)));
  if (Label != nullptr &&
      (EFI_ERROR(Root->GetInfo(Root, &gEfiFileSystemVolumeLabelInfoIdGuid, &Size, Label)) || Label[0] == 0)) {
    PoolFree(Label);
    Label = nullptr;
  }
  return Label;
}

void ListVolumes() {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &Count, &Handles))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    EFI_FILE_PROTOCOL *Root = nullptr;
    if (EFI_ERROR(OpenVolumeRoot(Handles[Index], &Root))) {
      // A volume that cannot be opened is left out, and the others are still listed.
      continue;
    }
    CHAR16 *Label = VolumeLabel(Root);
    Root->Close(Root);
    CHAR16 *Path = FormatDevicePathText(GetHandleDevicePath(Handles[Index]), FALSE, TRUE);
    CHAR16 *NoLabel = Label == nullptr ? HiiLookupString(mHiiHandle, STR_NO_VOLUME_LABEL, nullptr) : nullptr;
    CHAR16 *Display =
        AppendFormattedString(nullptr, u"%s, [%s]", Label != nullptr ? Label : NoLabel, Path != nullptr ? Path : u"");
    // Choosing a volume means entering its root folder. AddEntry frees Display, which is why it is
    // missing from the texts freed below.
    AddEntry(Handles[Index], Copy(u"\\"), true, Display);
    CHAR16 *Owned[] = {Label, Path, NoLabel};
    for (CHAR16 *Text : Owned) {
      if (Text != nullptr) {
        PoolFree(Text);
      }
    }
  }
  PoolFree(Handles);
}

// A file is listed when it has no kind, or its kind (lower-cased) is one the filter names.
bool Listed(const CHAR16 *Name) {
  const CHAR16 *Dot = nullptr;
  for (const CHAR16 *At = Name; *At != 0; ++At) {
    Dot = *At == u'.' ? At : Dot;
  }
  // A leading dot does not start a kind, so ".profile" counts as a name without one and is listed.
  // In "a.b.efi" the last dot counts, giving ".efi".
  if (Dot == nullptr || Dot == Name) {
    return true;
  }
  CHAR16 Kind[16] = {};
  UINTN Length = 0;
  for (; Dot[Length] != 0 && Length + 1 < sizeof(Kind) / sizeof(CHAR16); ++Length) {
    Kind[Length] = Dot[Length] >= u'A' && Dot[Length] <= u'Z' ? CHAR16(Dot[Length] - u'A' + u'a') : Dot[Length];
  }
  // Kind holds 15 characters including the dot. If a longer kind was cut off, Dot[Length] is not
  // the terminator and the file is not listed.
  return Dot[Length] == 0 && StrStr(Filter, Kind) != nullptr;
}

// The folders, then the files, of one directory of a volume, in place of the listing.
EFI_STATUS ListDirectory(EFI_HANDLE VolumeHandle, const CHAR16 *Directory) {
  EFI_FILE_PROTOCOL *Root = nullptr;
  EFI_FILE_PROTOCOL *Folder = nullptr;
  EFI_STATUS Status = OpenVolumeRoot(VolumeHandle, &Root);
  if (!EFI_ERROR(Status)) {
    Status = Root->Open(Root, &Folder, const_cast<CHAR16 *>(Directory), EFI_FILE_MODE_READ, 0);
    // The folder has its own handle, so the root can be closed at once, whether or not the open
    // succeeded.
    Root->Close(Root);
  }
  auto *Info = static_cast<EFI_FILE_INFO *>(PoolAlloc(DirectoryBufferSize));
  if (EFI_ERROR(Status) || Info == nullptr) {
    if (Folder != nullptr) {
      Folder->Close(Folder);
    }
    if (Info != nullptr) {
      PoolFree(Info);
    }
    return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;
  }
  // The directory is read twice from its start: pass 0 keeps the folders and pass 1 the files,
  // which puts folders first without sorting.
  for (int Pass = 0; Pass < 2; ++Pass) {
    Folder->SetPosition(Folder, 0);
    for (;;) {
      UINTN Size = DirectoryBufferSize;
      // A size of zero marks the end of the directory; a read error also ends the pass, keeping
      // the entries found so far.
      if (EFI_ERROR(Folder->Read(Folder, &Size, Info)) || Size == 0) {
        break;
      }
      const bool IsDirectory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
      // The entry "." is dropped because it would only list the same folder again, while ".."
      // stays as the way up.
      if (IsDirectory != (Pass == 0) || (!IsDirectory && !Listed(Info->FileName)) ||
          StrCompare(Info->FileName, u".") == 0) {
        continue;
      }
      AddEntry(VolumeHandle, AppendFileName(Directory, Info->FileName), IsDirectory,
               IsDirectory ? AppendFormattedString(nullptr, u"<%s>", Info->FileName) : Copy(Info->FileName));
    }
  }
  PoolFree(Info);
  Folder->Close(Folder);
  // Set only after a successful read. The callback clears the old directory beforehand, so no
  // earlier copy is overwritten here.
  mShownVolume = VolumeHandle;
  mShownDirectory = Copy(Directory);
  return EFI_SUCCESS;
}

// Replaces what lies between the form's two labels with rows for the current entries. It must run
// after mEntries and mShownDirectory are set, since both decide what is shown.
void BuildListing() {
  mQuestionBase = UINT16(mQuestionBase + FILE_QUESTION_BASE_STEP);
  VOID *Start = HiiLabelledOpCodeHandle(FILE_EXPLORER_LABEL_START);
  VOID *End = HiiLabelledOpCodeHandle(FILE_EXPLORER_LABEL_END);
  // The volume list has no directory to create anything in, so the two creation rows appear only
  // inside a folder.
  if (mShownDirectory != nullptr) {
    mNewEntryQuestion = UINT16((mNewEntryQuestion + 1) & 0xFFF);
    HiiAppendRefOpCode(Start, NEW_FILE_FORM_ID, STR_NEW_FILE, STR_NEW_FILE_HELP, EFI_IFR_FLAG_CALLBACK,
                       EFI_QUESTION_ID(NEW_FILE_QUESTION_BASE + mNewEntryQuestion));
    HiiAppendRefOpCode(Start, NEW_FOLDER_FORM_ID, STR_NEW_FOLDER, STR_NEW_FOLDER_HELP, EFI_IFR_FLAG_CALLBACK,
                       EFI_QUESTION_ID(NEW_FOLDER_QUESTION_BASE + mNewEntryQuestion));
    HiiAppendSubtitleOpCode(Start, STR_FE_BLANK, 0);
  }
  for (UINTN Index = 0; Index < mCount; ++Index) {
    // The low 15 bits carry base plus index and wrap around. With a base of 0x7FF0, index 0x20
    // becomes 0x0010.
    const auto Question = EFI_QUESTION_ID(FILE_ENTRY_BIT | ((mQuestionBase + Index) & 0x7FFF));
    if (mEntries[Index].IsDirectory) {
      // A folder row is a reference to this same form, so following it shows the form again with
      // the new content; a file row is a plain action.
      HiiAppendRefOpCode(Start, FILE_EXPLORER_FORM_ID, mEntries[Index].DisplayToken, STR_FE_BLANK,
                         EFI_IFR_FLAG_CALLBACK, Question);
    } else {
      HiiAppendActionOpCode(Start, Question, mEntries[Index].DisplayToken, STR_FE_BLANK);
    }
  }
  HiiUpdateFormAtLabels(mHiiHandle, &gFileExplorerFormSetGuid, FILE_EXPLORER_FORM_ID, Start, End);
  HiiOpCodeHandleFree(Start);
  HiiOpCodeHandleFree(End);
}

// The listed entry a question names; NULL for an id of an earlier listing.
FILE_ENTRY *EntryOf(EFI_QUESTION_ID Question) {
  if ((Question & FILE_ENTRY_BIT) == 0) {
    return nullptr;
  }
  // Undoes the sum made in BuildListing, with the same wrap: for base 0x7FF0 and id bits 0x0010,
  // the difference masked to 15 bits is 0x20 again.
  const UINTN Index = UINTN(((Question & 0x7FFF) - mQuestionBase) & 0x7FFF);
  return Index < mCount ? &mEntries[Index] : nullptr;
}

void SetCurrentPath(const FILE_ENTRY &Entry) {
  if (mCurrentPath != nullptr) {
    PoolFree(mCurrentPath);
  }
  mCurrentPath = BuildFileDevicePath(Entry.Volume, Entry.FileName);
}

// The name typed on a new-entry form, kept whole up to its 20 characters.
EFI_STATUS KeepName(EFI_STRING_ID Typed, CHAR16 (&Name)[NEW_NAME_MAX + 1]) {
  CHAR16 *Text = HiiLookupString(mHiiHandle, Typed, nullptr);
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Clearing the whole array first removes a longer earlier name and supplies the terminator,
  // since at most NEW_NAME_MAX of its NEW_NAME_MAX + 1 characters are filled.
  ZeroMem(Name, sizeof(Name));
  for (UINTN At = 0; At < NEW_NAME_MAX && Text[At] != 0; ++At) {
    Name[At] = Text[At];
  }
  PoolFree(Text);
  return EFI_SUCCESS;
}

// Makes the named file or folder in the directory shown, which becomes the chosen path; a refusal is shown.
EFI_STATUS CreateNewFileOrFolder(const CHAR16 *Name, BOOLEAN IsFile) {
  if (mShownDirectory == nullptr) {
    return EFI_NOT_READY;
  }
  CHAR16 *FullName = nullptr;
  const EFI_STATUS Status = CreateInDirectory(mShownVolume, mShownDirectory, Name, IsFile, &FullName);
  if (EFI_ERROR(Status)) {
    CHAR16 *Refused = HiiLookupString(mHiiHandle, STR_CANNOT_CREATE, nullptr);
    CHAR16 *Message =
        AppendFormattedString(nullptr, u"\"%s\" %s: %r", Name, Refused != nullptr ? Refused : u"", Status);
    if (Message != nullptr) {
      EFI_INPUT_KEY Key{};
      // The null pointer ends the variable list of lines.
      ShowConsolePopUp(EFI_LIGHTGRAY | EFI_BACKGROUND_BLUE, &Key, Message, static_cast<const CHAR16 *>(nullptr));
      PoolFree(Message);
    }
    if (Refused != nullptr) {
      PoolFree(Refused);
    }
    return Status;
  }
  if (mCurrentPath != nullptr) {
    PoolFree(mCurrentPath);
  }
  mCurrentPath = BuildFileDevicePath(mShownVolume, FullName);
  PoolFree(FullName);
  return EFI_SUCCESS;
}

// The questions of the new-file and new-folder forms; EFI_NOT_FOUND for any other.
EFI_STATUS AnswerNewEntry(EFI_QUESTION_ID QuestionId, EFI_IFR_TYPE_VALUE *Value,
                          EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // Relies on the ids of the new-file form lying below NEW_FOLDER_NAME and those of the new-folder
  // form starting there.
  const bool IsFile = QuestionId < NEW_FOLDER_NAME;
  CHAR16(&Name)[NEW_NAME_MAX + 1] = IsFile ? mNewFileName : mNewFolderName;
  switch (QuestionId) {
    case NEW_FILE_NAME:
    case NEW_FOLDER_NAME:
      // Typing a name only stores it; the form stays open and the name waits for the create or
      // discard action.
      return KeepName(Value->string, Name);
    case CREATE_FILE:
    case CREATE_FOLDER:
      // With an empty name nothing is created, but the form is left all the same. It is also left
      // after a refusal, which has been shown by then.
      if (Name[0] != 0) {
        CreateNewFileOrFolder(Name, IsFile);
      }
      break;
    case DISCARD_FILE:
    case DISCARD_FOLDER:
      break;
    default:
      return EFI_NOT_FOUND;
  }
  // The name is cleared after create and discard alike, so the next use starts with an empty one.
  ZeroMem(Name, sizeof(Name));
  *ActionRequest = EFI_BROWSER_ACTION_REQUEST_EXIT;
  return EFI_SUCCESS;
}

// The browser calls twice for a row: with CHANGING before the change takes effect, and with
// CHANGED after it. Folders are listed on CHANGING, so the form is rebuilt by the time the
// reference is followed. Files are accepted on CHANGED, where the request to exit can be given.
EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                           IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action > EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (Value == nullptr || (Action == EFI_BROWSER_ACTION_CHANGED && ActionRequest == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Action == EFI_BROWSER_ACTION_CHANGED) {
    // EFI_NOT_FOUND means that the id belongs to neither creation form, and only then is it looked
    // up among the listed entries.
    if (const EFI_STATUS Answered = AnswerNewEntry(QuestionId, Value, ActionRequest); Answered != EFI_NOT_FOUND) {
      return Answered;
    }
  }
  FILE_ENTRY *Entry = EntryOf(QuestionId);
  if (Entry == nullptr) {
    return EFI_SUCCESS;
  }
  SetCurrentPath(*Entry);
  if (Action == EFI_BROWSER_ACTION_CHANGED) {
    // If the handler returns false, no exit is requested and the user can choose another file.
    if (!Entry->IsDirectory && (mHandler == nullptr || mHandler(mCurrentPath))) {
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_EXIT;
    }
    return EFI_SUCCESS;
  }
  if (!Entry->IsDirectory) {
    return EFI_SUCCESS;
  }
  // The folder's entries take the listing's place.
  const EFI_HANDLE Volume = Entry->Volume;
  // The name is copied because FreeEntries releases the entry it belongs to; Entry must not be
  // used after that call.
  CHAR16 *Directory = Copy(Entry->FileName);
  FreeEntries();
  ForgetShownDirectory();
  const EFI_STATUS Status = Directory != nullptr ? ListDirectory(Volume, Directory) : EFI_OUT_OF_RESOURCES;
  if (Directory != nullptr) {
    PoolFree(Directory);
  }
  // A folder that cannot be read leaves an empty listing, so no stale entry can be chosen.
  BuildListing();
  return Status;
}

// Only the callback is specific to the explorer, and every question of its forms arrives there.
constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {FrontPageExtractConfig, FrontPageRouteConfig, Callback};

}  // namespace

// Joins a folder path and a name and resolves the dots in the result; the caller frees it. "\EFI"
// and "Boot" give "\EFI\Boot". Null is returned when the sizes would overflow or memory runs out.
CHAR16 *EFIAPI AppendFileName(IN CONST CHAR16 *Path, IN CONST CHAR16 *Name) {
  const UINTN PathSize = StrSize(Path);
  const UINTN NameSize = StrSize(Name);
  if (PathSize > ~UINTN(0) - NameSize - sizeof(CHAR16)) {
    return nullptr;
  }
  auto *Joined = static_cast<CHAR16 *>(PoolAllocZero(PathSize + NameSize + sizeof(CHAR16)));
  if (Joined == nullptr) {
    return nullptr;
  }
  // Both sizes include a terminator, and one more character is added for the separator. "\EFI" and
  // "Boot" give 5 + 5 + 1 = 11, where 10 are needed.
  const UINTN Max = (PathSize + NameSize) / sizeof(CHAR16) + 1;
  StrCopyS(Joined, Max, Path);
  // The root already ends in a separator, so a second one is not added.
  if (StrCompare(Path, u"\\") != 0) {
    StrAppendS(Joined, Max, u"\\");
  }
  StrAppendS(Joined, Max, Name);
  // "\." goes, and "\.." before another component takes the component before it along; a "\.." that ends the
  // path stays, so that the parent-folder entry keeps its name.
  for (UINTN At = 0; Joined[At] != 0;) {
    if (Joined[At] == u'\\' && Joined[At + 1] == u'.' && (Joined[At + 2] == u'\\' || Joined[At + 2] == 0)) {
      // Moves the rest, terminator included, over the two characters and looks at the same
      // position again: "\EFI\." becomes "\EFI".
      CopyMem(&Joined[At], &Joined[At + 2], StrSize(&Joined[At + 2]));
      continue;
    }
    if (Joined[At] == u'\\' && Joined[At + 1] == u'.' && Joined[At + 2] == u'.' && Joined[At + 3] == u'\\') {
      UINTN Before = At;
      // Walks back to the start of the component before the dots. In "\EFI\Boot\..\X", At is 9,
      // Before stops at 5 and From is 4, which leaves "\EFI\X". At the root there is nothing to
      // remove, so "\..\X" becomes "\X".
      while (Before > 0 && Joined[Before - 1] != u'\\') {
        --Before;
      }
      const UINTN From = Before > 0 ? Before - 1 : 0;
      CopyMem(&Joined[From], &Joined[At + 3], StrSize(&Joined[At + 3]));
      // Continuing from the joint lets a further "\.." that has moved there be resolved as well.
      At = From;
      continue;
    }
    ++At;
  }
  // A path whose components all went away, such as "\.", stands for the root.
  if (Joined[0] == 0) {
    Joined[0] = u'\\';
    Joined[1] = 0;
  }
  return Joined;
}

// Runs the dialog and returns when the browser does. File receives the last path recorded, or null
// if there was none, and the caller then owns it. If EFI_NOT_READY is returned, File is not
// written.
EFI_STATUS EFIAPI PickFile(IN CHOOSE_HANDLER Handler OPTIONAL, OUT EFI_DEVICE_PATH_PROTOCOL **File OPTIONAL) {
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  if (mHiiHandle == nullptr ||
      EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    return EFI_NOT_READY;
  }
  mHandler = Handler;
  mQuestionBase = 0;
  ForgetShownDirectory();
  ListVolumes();
  BuildListing();
  EFI_HII_HANDLE Handle = mHiiHandle;
  // A form id of zero opens the first form of the set, which has to be the listing.
  const EFI_STATUS Status = Browser->SendForm(Browser, &Handle, 1, &gFileExplorerFormSetGuid, 0, nullptr, nullptr);
  // The entries are released after each run, because ListVolumes adds to the array and does not
  // clear it.
  FreeEntries();
  ForgetShownDirectory();
  if (File != nullptr) {
    *File = mCurrentPath;
  } else if (mCurrentPath != nullptr) {
    PoolFree(mCurrentPath);
  }
  mCurrentPath = nullptr;
  return Status;
}

EFI_STATUS EFIAPI FileExplorerLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  const EFI_STATUS Status =
      gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  // The same path already installed means another copy of the menu runs: this one goes without the explorer.
  if (Status == EFI_ALREADY_STARTED) {
    // With the driver handle and mHiiHandle both null, PickFile answers EFI_NOT_READY and the
    // destructor has nothing to undo.
    mDriverHandle = nullptr;
    return EFI_SUCCESS;
  }
  ASSERT_EFI_ERROR(Status);
  // The package list is tied to the driver handle, through which the browser finds the config
  // access protocol, so the protocols are installed first.
  mHiiHandle = HiiPublishPackageList(&gFileExplorerFormSetGuid, mDriverHandle, FileExplorerStrings(),
                                     FileExplorerForms(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(mHiiHandle != nullptr, "gFileExplorerPrivate.FeHiiHandle != ((void *) 0)");
  return EFI_SUCCESS;
}

// Undoes the constructor: the protocols are removed, then the forms and strings are withdrawn.
EFI_STATUS EFIAPI FileExplorerLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (mDriverHandle == nullptr) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                               &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mDriverHandle = nullptr;
  if (mHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHiiHandle);
    mHiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}
