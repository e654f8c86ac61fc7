// A small application that uses the devices as an image does: it echoes the keys typed up to Enter
// on the console and saves them in a file on the first volume, in a new directory.
#include <Uefi.h>

#include <Protocol/SimpleFileSystem.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

namespace {

constexpr UINTN kLongest = 64;

EFI_STATUS Print(EFI_SYSTEM_TABLE *system, const CHAR16 *text) {
  return system->ConOut->OutputString(system->ConOut, const_cast<CHAR16 *>(text));
}

// The keys up to Enter, echoed as they come; waits on WaitForKey between them.
UINTN ReadLine(EFI_SYSTEM_TABLE *system, CHAR16 *line) {
  UINTN length = 0;
  for (;;) {
    UINTN index = 0;
    system->BootServices->WaitForEvent(1, &system->ConIn->WaitForKey, &index);
    EFI_INPUT_KEY key{};
    if (EFI_ERROR(system->ConIn->ReadKeyStroke(system->ConIn, &key))) {
      continue;
    }
    if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      line[length] = u'\0';
      return length;
    }
    if (key.UnicodeChar >= u' ' && length + 1 < kLongest) {
      CHAR16 echo[2] = {key.UnicodeChar, u'\0'};
      line[length++] = key.UnicodeChar;
      Print(system, echo);
    }
  }
}

EFI_STATUS Save(EFI_SYSTEM_TABLE *system, CHAR16 *line, UINTN length) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *volume = nullptr;
  EFI_STATUS status = system->BootServices->LocateProtocol(&gEfiSimpleFileSystemProtocolGuid, nullptr,
                                                           reinterpret_cast<VOID **>(&volume));
  EFI_FILE_PROTOCOL *root = nullptr;
  if (!EFI_ERROR(status)) {
    status = volume->OpenVolume(volume, &root);
  }
  if (EFI_ERROR(status)) {
    return status;
  }
  EFI_FILE_PROTOCOL *directory = nullptr;
  status = root->Open(root, &directory, const_cast<CHAR16 *>(u"Typed"),
                      EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_DIRECTORY);
  EFI_FILE_PROTOCOL *file = nullptr;
  if (!EFI_ERROR(status)) {
    status = directory->Open(directory, &file, const_cast<CHAR16 *>(u"Line.txt"),
                             EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
    directory->Close(directory);
  }
  if (!EFI_ERROR(status)) {
    UINTN size = length * sizeof(CHAR16);
    status = file->Write(file, &size, line);
    file->Close(file);
  }
  root->Close(root);
  return status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE, EFI_SYSTEM_TABLE *system) {
  Print(system, u"Type> ");
  CHAR16 line[kLongest];
  UINTN length = ReadLine(system, line);
  EFI_STATUS status = Save(system, line, length);
  Print(system, EFI_ERROR(status) ? u"\r\nnot saved\r\n" : u"\r\nsaved\r\n");
  return status;
}
