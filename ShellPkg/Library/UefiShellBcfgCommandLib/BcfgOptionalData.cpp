// -opt: an option's optional data replaced (quoted text or a file's contents), or a hot key for a boot option.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/SimpleFileSystem.h>
#include <Uefi/UefiLoadOption.h>

#include "BcfgCommand.h"

namespace {

// Only the space character counts as a blank; a tab is part of a word.
CONST CHAR16 *SkipBlanks(CONST CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  return Text;
}

// Stops at the blank or at the closing NUL, so the caller can tell from the result whether more
// text follows.
CONST CHAR16 *NextBlank(CONST CHAR16 *Text) {
  while (*Text != u'\0' && *Text != u' ') {
    Text++;
  }
  return Text;
}

// A number of at most Max at *Walker (decimal, or hexadecimal as the text shows), followed by a blank when
// Blank is set; *Walker then moves to the next word.
BOOLEAN ReadField(IN OUT CONST CHAR16 **Walker, IN UINT64 Max, IN BOOLEAN Blank, OUT UINT64 *Value) {
  // The word's end is found before anything is changed, and *Walker moves only on success, so a
  // caller can print the text that failed. From "12 abc" the value is 12 and *Walker ends at
  // "abc".
  CONST CHAR16 *End = NextBlank(*Walker);
  if (EFI_ERROR(ShellTextToUint64(*Walker, Value, FALSE, TRUE)) || *Value > Max || (Blank && *End != u' ')) {
    return FALSE;
  }
  *Walker = SkipBlanks(End);
  return TRUE;
}

// Data owned by the caller, in pool.
struct OptionalData {
  // Set by QuotedData or FileData and freed by the destructor, so their error paths need no
  // cleanup of it.
  VOID *Bytes = nullptr;
  UINTN Size = 0;
  ~OptionalData() { ShellFreeIfSet(Bytes); }
};

// Text starts at the opening quote, and the closing one must be the very last character. The
// length test refuses a lone quote, which would otherwise pass as both. Quotes in between are kept
// as data.
SHELL_STATUS QuotedData(CONST CHAR16 *Text, OptionalData *Data) {
  const UINTN Length = StrLen(Text);
  if (Length < 2 || Text[Length - 1] != u'"') {
    BcfgPrint(STR_GEN_PARAM_INV, Text);
    return SHELL_INVALID_PARAMETER;
  }
  // Two quotes go and one NUL comes. For "ab" in quotes the length is 4, so the size is 3
  // characters or 6 bytes: two copied and the NUL at index 2. An empty pair gives just the NUL.
  Data->Size = (Length - 1) * sizeof(CHAR16);
  auto *Copy = static_cast<CHAR16 *>(PoolAlloc(Data->Size));
  if (Copy == nullptr) {
    BcfgPrint(STR_BCFG_MEM_ALLOC);
    return SHELL_OUT_OF_RESOURCES;
  }
  CopyMem(Copy, Text + 1, Data->Size - sizeof(CHAR16));
  Copy[Length - 2] = u'\0';
  Data->Bytes = Copy;
  return SHELL_SUCCESS;
}

// The file's bytes become the optional data as they are, with no conversion and no terminator
// counted. OptionName serves only for the messages.
SHELL_STATUS FileData(CONST CHAR16 *FileName, CONST CHAR16 *OptionName, OptionalData *Data) {
  if (EFI_ERROR(ShellLibFileExists(FileName))) {
    BcfgPrint(STR_GEN_FILE_NF, FileName);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_FILE_HANDLE File = nullptr;
  UINT64 Size = 0;
  if (EFI_ERROR(ShellLibOpenFileByName(FileName, &File, EFI_FILE_MODE_READ, 0))) {
    BcfgPrint(STR_BCFG_SET_FAIL, OptionName);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (EFI_ERROR(ShellLibGetFileSize(File, &Size)) || Size > 0xFFFFFFFFU) {
    BcfgPrint(STR_BCFG_SET_FAIL, OptionName);
    Status = SHELL_INVALID_PARAMETER;
  } else if ((Data->Bytes = PoolAllocZero(static_cast<UINTN>(Size) + 1)) == nullptr) {
    BcfgPrint(STR_BCFG_MEM_NONE);
    Status = SHELL_OUT_OF_RESOURCES;
  } else {
    // The spare zero byte of the allocation is left out of the size, and it keeps the request
    // above zero for an empty file.
    Data->Size = static_cast<UINTN>(Size);
    UINTN Read = Data->Size;
    // A short read counts as a failure, so a partly filled buffer never reaches the option.
    if (EFI_ERROR(ShellLibReadFile(File, &Read, Data->Bytes)) || Read != Data->Size) {
      BcfgPrint(STR_BCFG_SET_FAIL, OptionName);
      Status = SHELL_INVALID_PARAMETER;
    }
  }
  // Reached on success and on each failure after the open, which is why the branches above set
  // Status and do not return.
  ShellLibCloseFile(&File);
  return Status;
}

// The option's header (everything before its optional data) followed by Data.
SHELL_STATUS ReplaceOptionalData(CONST CHAR16 *OptionName, CONST OptionalData *Data) {
  VOID *Old = nullptr;
  UINTN OldSize = 0;
  const EFI_STATUS ReadStatus = ReadVariableToPool(OptionName, &gEfiGlobalVariableGuid, &Old, &OldSize);
  ShellPoolGuard OldGuard{Old};
  BCFG_LOAD_OPTION_VIEW Option;
  if (EFI_ERROR(ReadStatus) || EFI_ERROR(BcfgParseLoadOption(Old, OldSize, &Option))) {
    BcfgPrint(STR_BCFG_SET_FAIL, OptionName);
    return SHELL_INVALID_PARAMETER;
  }
  // What remains after taking off the optional data is header, description and path. An option of
  // 100 bytes with 20 optional keeps 80, and 6 new bytes make it 86.
  const UINTN HeaderSize = OldSize - Option.OptionalDataSize;
  auto *New = static_cast<UINT8 *>(PoolAlloc(HeaderSize + Data->Size));
  ShellPoolGuard NewGuard{New};
  if (New == nullptr) {
    BcfgPrint(STR_BCFG_MEM_NONE);
    return SHELL_OUT_OF_RESOURCES;
  }
  // The front part is copied as raw bytes, so attributes, description and path stay exactly as
  // they were.
  CopyMem(New, Old, HeaderSize);
  CopyMem(New + HeaderSize, Data->Bytes, Data->Size);
  if (EFI_ERROR(BcfgSetVariable(OptionName, HeaderSize + Data->Size, New))) {
    BcfgPrint(STR_BCFG_SET_FAIL, OptionName);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

// A Key#### naming boot option BootOption, under the lowest Key number not in use.
SHELL_STATUS HotKey(CONST CHAR16 *Walker, UINT16 BootOption) {
  UINT64 KeyData = 0;
  // The blank is required because keystroke numbers are expected after this word. On failure
  // Walker still points at the bad word, which the message shows.
  if (!ReadField(&Walker, 0xFFFFFFFF, TRUE, &KeyData)) {
    BcfgPrint(STR_GEN_PARAM_INV, Walker);
    return SHELL_INVALID_PARAMETER;
  }
  // In the UEFI layout the top two bits of the 32-bit key data hold the number of keystrokes, so
  // 0x40000000 asks for one and no more than three can follow.
  const UINTN KeyCount = static_cast<UINTN>(KeyData >> EFI_BOOT_KEY_INPUT_COUNT_SHIFT);
  const UINTN Size = sizeof(EFI_KEY_OPTION) + KeyCount * sizeof(EFI_INPUT_KEY);
  auto *Key = static_cast<UINT8 *>(PoolAllocZero(Size));
  if (Key == nullptr) {
    BcfgPrint(STR_BCFG_MEM_NONE);
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard KeyGuard{Key};
  EFI_KEY_OPTION Header = {static_cast<UINT32>(KeyData), 0, BootOption};
  for (UINTN Index = 0; Index < KeyCount; Index++) {
    UINT64 ScanCode = 0;
    UINT64 Char = 0;
    // Each keystroke is a scan code and a character. A blank must follow every number except the
    // last character, so with two keystrokes the third number must be followed by a blank and the
    // fourth need not be.
    if (!ReadField(&Walker, 0xFFFF, TRUE, &ScanCode) || !ReadField(&Walker, 0xFFFF, Index + 1 < KeyCount, &Char)) {
      BcfgPrint(STR_GEN_PARAM_INV, Walker);
      return SHELL_INVALID_PARAMETER;
    }
    const EFI_INPUT_KEY Input = {static_cast<UINT16>(ScanCode), static_cast<CHAR16>(Char)};
    CopyMem(Key + sizeof(Header) + Index * sizeof(Input), &Input, sizeof(Input));
  }
  // The firmware honours the key only while the option still has the contents this CRC was taken of.
  CHAR16 Name[BCFG_NAME_CHARS];
  BcfgOptionName(BcfgTargetBoot, BootOption, Name);
  VOID *Option = nullptr;
  UINTN OptionSize = 0;
  if (!EFI_ERROR(ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &Option, &OptionSize)) && Option != nullptr) {
    gBS->CalculateCrc32(Option, OptionSize, &Header.BootOptionCrc);
  }
  ShellFreeIfSet(Option);
  // The header goes in last because its CRC is known only now; the keystrokes already stand behind
  // it.
  CopyMem(Key, &Header, sizeof(Header));
  // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
  for (UINTN Number = 0; Number <= 0xFFFF; Number++) {
    UnicodeFormat(Name, sizeof(Name), u"Key%04x", static_cast<UINT32>(Number));
    VOID *Existing = nullptr;
    // Only the status matters here; the contents are freed at once, before the test, so no probe
    // leaves a buffer behind.
    const EFI_STATUS Status = ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &Existing, nullptr);
    ShellFreeIfSet(Existing);
    // Only a definite not-found makes a number free. Any other read error is treated like a number
    // in use, and the search moves on.
    if (Status == EFI_NOT_FOUND) {
      if (EFI_ERROR(BcfgSetVariable(Name, Size, Key))) {
        BcfgPrint(STR_BCFG_SET_FAIL, Name);
        return SHELL_INVALID_PARAMETER;
      }
      return SHELL_SUCCESS;
    }
  }
  BcfgPrint(STR_BCFG_KEY_FULL);
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

// The text after the index decides the case: a leading quote means quoted data, a single word a
// file name, and several words a hot key. So "0 args.bin" reads a file, and "0 0x40000000 0 0x41"
// defines a key with one keystroke.
SHELL_STATUS BcfgSetOptionalData(IN CONST BCFG_REQUEST *Request) {
  CONST CHAR16 *Walker = SkipBlanks(Request->OptData);
  UINT64 Index = 0;
  // The blank is required, so an index with nothing after it is refused. The range test must come
  // before the index is used on the order list.
  if (!ReadField(&Walker, 0xFFFF, TRUE, &Index) || Index >= Request->OrderCount) {
    BcfgPrint(STR_GEN_PARAM_INV, u"Option Index");
    return SHELL_INVALID_PARAMETER;
  }
  const UINT16 OptionNumber = Request->Order[Index];
  CHAR16 OptionName[BCFG_NAME_CHARS];
  BcfgOptionName(Request->Target, OptionNumber, OptionName);
  // Declared ahead of the branches so that the data is freed on every return, after
  // ReplaceOptionalData has copied it.
  OptionalData Data;
  SHELL_STATUS Status;
  if (*Walker == u'"') {
    Status = QuotedData(Walker, &Data);
  } else if (*NextBlank(Walker) == u'\0') {
    Status = FileData(Walker, OptionName, &Data);
  } else if (Request->Target != BcfgTargetBoot) {
    BcfgPrint(STR_BCFG_BOOT_ONLY);
    return SHELL_INVALID_PARAMETER;
  } else {
    // Returns directly because a hot key gets a variable of its own and the option's optional data
    // stays as it is.
    return HotKey(Walker, OptionNumber);
  }
  return Status == SHELL_SUCCESS ? ReplaceOptionalData(OptionName, &Data) : Status;
}
