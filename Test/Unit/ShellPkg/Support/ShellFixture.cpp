/*
 * Brings up a machine's services, points the shell libraries at them, and puts a shell protocol in
 * place whose file members work on the fixture's strings. Those members get no context argument,
 * so they reach the running fixture through one global pointer, set in SetUp and cleared in
 * TearDown; only one fixture can run at a time. Written text gathers in Output until TakeOutput
 * hands it over, and TypeKeys attaches scripted input after SetUp.
 */
#include "ShellFixture.h"

#include <cstring>

#include <HiiServices.h>
#include <UnicodeCollationService.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

ShellFixture *gFixture = nullptr;

}  // namespace

// The fixture's own class gets at its members through the one instance that runs.
struct ShellFixtureAccess {
  static EFI_STATUS EFIAPI WriteFile(SHELL_FILE_HANDLE, UINTN *Size, VOID *Buffer) {
    // Size counts bytes and the buffer need not be terminated: 10 bytes give five characters.
    const std::u16string Text(static_cast<const char16_t *>(Buffer), *Size / sizeof(char16_t));
    gFixture->Output += Text;
    if (!gFixture->Redirected) {
      // OutputString wants a writable, terminated string, which this copy provides.
      std::u16string Line = Text;
      gST->ConOut->OutputString(gST->ConOut, Line.data());
    }
    return EFI_SUCCESS;
  }
  static VOID EFIAPI EnablePageBreak() {}
  static EFI_STATUS EFIAPI ReadFile(SHELL_FILE_HANDLE Handle, UINTN *Size, VOID *Buffer) {
    EXPECT_EQ(Handle, gFixture->FileHandle);
    const std::string &File = gFixture->File;
    // A position at or past the end leaves 0 instead of wrapping below zero. With 10 bytes in
    // File, position 8 and a request for 4, Left is 2 and 2 bytes are read; at the end the read
    // succeeds with size 0.
    const UINT64 Left = gFixture->FilePosition < File.size() ? File.size() - gFixture->FilePosition : 0;
    *Size = *Size < Left ? *Size : UINTN(Left);
    std::memcpy(Buffer, File.data() + gFixture->FilePosition, *Size);
    gFixture->FilePosition += *Size;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetFilePosition(SHELL_FILE_HANDLE, UINT64 *Position) {
    *Position = gFixture->FilePosition;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetFilePosition(SHELL_FILE_HANDLE, UINT64 Position) {
    gFixture->FilePosition = Position;
    return EFI_SUCCESS;
  }
  static EFI_FILE_INFO *EFIAPI GetFileInfo(SHELL_FILE_HANDLE) {
    // The extra character is the terminator of an empty file name, already zero from the
    // allocation.
    auto *Info = static_cast<EFI_FILE_INFO *>(PoolAllocZero(SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)));
    if (Info == nullptr) {
      return nullptr;
    }
    Info->Size = SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16);
    Info->FileSize = gFixture->File.size();
    return Info;
  }
};

void ShellFixture::SetUp() {
  gFixture = this;
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(UnicodeCollationInstall(Machine.BootServices(), &Handle), EFI_SUCCESS);
  Handle = nullptr;
  ASSERT_EQ(HiiServicesInstall(Machine.SystemTable(), &Handle), EFI_SUCCESS);
  EFI_HANDLE ConsoleHandle = nullptr;
  ASSERT_EQ(Machine.BootServices()->InstallProtocolInterface(&ConsoleHandle, &gEfiSimpleTextOutProtocolGuid,
                                                             EFI_NATIVE_INTERFACE, Console.protocol()),
            EFI_SUCCESS);
  Machine.SetConsoleOut(ConsoleHandle, Console.protocol());
  ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  ASSERT_EQ(UefiHiiServicesLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  char Language[] = "en-US";
  // gRT is set by the runtime table constructor above, so the variable cannot be written earlier.
  // The size is that of the array, 6 bytes with the terminator.
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                             EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Language), Language),
            EFI_SUCCESS);
  ASSERT_EQ(ShellCommandLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  Shell.WriteFile = ShellFixtureAccess::WriteFile;
  Shell.EnablePageBreak = ShellFixtureAccess::EnablePageBreak;
  Shell.ReadFile = ShellFixtureAccess::ReadFile;
  Shell.GetFilePosition = ShellFixtureAccess::GetFilePosition;
  Shell.SetFilePosition = ShellFixtureAccess::SetFilePosition;
  Shell.GetFileInfo = ShellFixtureAccess::GetFileInfo;
  gShellProtocolInstance = &Shell;
  gShellParametersInstance = &Parameters;
}

void ShellFixture::TearDown() {
  // The library is taken down while the shell protocol and gFixture are still set, so that its
  // destructor still finds them.
  ShellCommandLibDestructor(Machine.FirmwareImage(), Machine.SystemTable());
  gShellProtocolInstance = nullptr;
  gShellParametersInstance = nullptr;
  gFixture = nullptr;
}

void ShellFixture::TypeKeys(const std::string &Script) {
  hostfw::console::KeyScript Parsed = hostfw::console::ParseKeyScript(Script);
  ASSERT_TRUE(Parsed.error.empty()) << Parsed.error;
  Keys = std::make_unique<hostfw::console::ScriptKeySource>(std::move(Parsed.steps));
  hostfw::console::TextInOptions Options;
  Options.now = [this] { return Machine.GetClock().Now() / 10000; };
  Options.onIdleEnd = [] { FAIL() << "the prompt waited for more keys than the script has"; };
  // The input reads from *Keys, so Keys is made first; it is also declared before Input and
  // therefore destroyed after it.
  Input = std::make_unique<hostfw::console::TextIn>(*Machine.BootServices(), *Keys, Options);
  ASSERT_EQ(Input->start(), EFI_SUCCESS);
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Machine.BootServices()->InstallProtocolInterface(&Handle, &gEfiSimpleTextInProtocolGuid,
                                                             EFI_NATIVE_INTERFACE, Input->simple()),
            EFI_SUCCESS);
  Machine.SetConsoleIn(Handle, Input->simple());
}

std::u16string ShellFixture::TakeOutput() {
  return std::exchange(Output, {});
}

std::u16string ShellFixture::ScreenRow(uint32_t Row) const {
  std::u16string Text;
  for (uint32_t Column = 0; Column < Screen.columns(); ++Column) {
    Text += Screen.cell(Column, Row).glyph;
  }
  // For "ab" followed by blanks the last other character is at 1, so 2 characters stay. On a blank
  // row the search gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  return Text.substr(0, Text.find_last_not_of(u' ') + 1);
}
