// The comparison reads both files in step; a difference point keeps up to DifferentBytes bytes of each, then
// the two are resynchronised on the first position where they agree again. The end of a file differs from
// any byte of the other, so files of different sizes never compare equal.
#include "Comp.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

constexpr SHELL_FLAG_ITEM kCompFlags[] = {{u"-n", ShellFlagValue}, {u"-s", ShellFlagValue}, {nullptr, ShellFlagPlain}};
constexpr UINTN kReadAhead = 4096;

// A file read one byte at a time through a buffer.
struct COMP_FILE {
  // Borrowed: CompCommand owns the string and frees it after the comparison.
  CONST CHAR16 *Name;
  SHELL_FILE_HANDLE Handle;
  UINT8 Data[kReadAhead];
  // Data from Used up to Filled is still unread. Equal values mean an empty buffer, which is also
  // the state of a zeroed COMP_FILE, so the first call of Next reads from the file.
  UINTN Used;
  UINTN Filled;

  // The next byte, or FALSE at the end of the file (or when it cannot be read).
  BOOLEAN Next(UINT8 *Byte) {
    if (Used == Filled) {
      UINTN Size = kReadAhead;
      // Used and Filled stay equal on this path, so a later call simply tries the read again.
      if (EFI_ERROR(ShellLibReadFile(Handle, &Size, Data)) || Size == 0) {
        return FALSE;
      }
      Used = 0;
      Filled = Size;
    }
    *Byte = Data[Used++];
    return TRUE;
  }
};

// The bytes one file contributes to the current difference point.
struct COMP_PART {
  // Bytes has room for DifferentBytes bytes, of which the first Count are valid. Resynchronise
  // drops at least one byte after each report, so there is room again for the next one.
  UINT8 *Bytes;
  UINT64 Count;
};

// OutOfDiff: the files agree at this place. InDiff: bytes are being gathered for a difference
// point. InPrevDiff: the point just reported found no agreement, so further differing bytes belong
// to it and are skipped until a pair agrees.
enum class ReadState { OutOfDiff, InDiff, InPrevDiff };

VOID PrintDifference(CONST CHAR16 *FileName, CONST CHAR16 *FileTag, CONST COMP_PART &Part, UINT64 Address,
                     UINT64 DifferentBytes) {
  ShellPrintAt(-1, -1, u"%s: %s\r\n  %08x:", FileTag, FileName, static_cast<UINT32>(Address));
  for (UINT64 Index = 0; Index < Part.Count; Index++) {
    ShellPrintAt(-1, -1, u" %02x", Part.Bytes[Index]);
  }
  // Both parts grow together while both files have bytes, so a part that is not full means its
  // file ended within this point.
  if (Part.Count < DifferentBytes) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_COMP_END_OF_FILE, gDebug1PackageHandle);
  }
  ShellPrintAt(-1, -1, u"    *");
  for (UINT64 Index = 0; Index < Part.Count; Index++) {
    const UINT8 Byte = Part.Bytes[Index];
    ShellPrintAt(-1, -1, u"%c", Byte >= 0x20 && Byte <= 0x7E ? static_cast<CHAR16>(Byte) : u'.');
  }
  ShellPrintAt(-1, -1, u"*\r\n");
}

// Drops the first Count bytes of a part, zero-filling the freed tail.
VOID Shift(COMP_PART &Part, UINT64 Count, UINT64 Size) {
  // The ranges overlap when less than half is dropped, which CopyMem allows. Count must not exceed
  // Size or the subtraction wraps. With Size 4 and Count 1, a b c d becomes b c d 0.
  CopyMem(Part.Bytes, Part.Bytes + Count, static_cast<UINTN>(Size - Count));
  ZeroMem(Part.Bytes + (Size - Count), static_cast<UINTN>(Count));
  Part.Count = Part.Count > Count ? Part.Count - Count : 0;
}

// An index past the end of either part counts as a disagreement.
BOOLEAN SameAt(CONST COMP_PART &One, CONST COMP_PART &Two, UINT64 Index) {
  return Index < One.Count && Index < Two.Count && One.Bytes[Index] == Two.Bytes[Index];
}

// After a difference point: where the files agree again (the state goes back to OutOfDiff or stays in a
// difference), or that they do not agree within the parts kept (InPrevDiff).
VOID Resynchronise(COMP_PART &One, COMP_PART &Two, UINT64 DifferentBytes, ReadState *State, UINT64 *PointAddress) {
  const UINT64 Shorter = One.Count < Two.Count ? One.Count : Two.Count;
  const UINT64 Longer = One.Count > Two.Count ? One.Count : Two.Count;
  // Byte 0 is where the point began and is known to differ, so the search starts at 1.
  UINT64 Index = 1;
  while (Index < Shorter && !SameAt(One, Two, Index)) {
    Index++;
  }
  // Nothing agreed within the shorter part, as with abcd against wxyz: the whole point is used up
  // and the files still differ.
  if (Index >= Shorter && *State != ReadState::OutOfDiff) {
    *State = ReadState::InPrevDiff;
  } else {
    // Skips the agreeing run to see whether another difference follows in the kept bytes. For abcd
    // against xbcy, Index goes from 1 to 3, the address rises by 3, and d against y opens the next
    // point. For abcd against xbcd it reaches 4 and the difference is over.
    while (Index < Longer && SameAt(One, Two, Index)) {
      Index++;
    }
    if (Index < Longer) {
      *PointAddress += Index;
      *State = ReadState::InDiff;
    } else {
      *State = ReadState::OutOfDiff;
    }
  }
  // Both parts drop the same number of bytes, so equal indexes still stand for equal file
  // positions.
  Shift(One, Index < DifferentBytes ? Index : DifferentBytes, DifferentBytes);
  Shift(Two, Index < DifferentBytes ? Index : DifferentBytes, DifferentBytes);
}

// The number of difference points reported.
UINT64 Compare(COMP_FILE &File1, COMP_FILE &File2, COMP_PART &One, COMP_PART &Two, UINT64 DifferentCount,
               UINT64 DifferentBytes) {
  ReadState State = ReadState::OutOfDiff;
  UINT64 Address = 0;
  UINT64 PointAddress = 0;
  UINT64 Points = 0;
  while (Points < DifferentCount) {
    UINT8 Byte1 = 0;
    UINT8 Byte2 = 0;
    const BOOLEAN Has1 = File1.Next(&Byte1);
    const BOOLEAN Has2 = File2.Next(&Byte2);
    // Raised before it is used, so the first byte of a file has address 1.
    Address++;
    // The end of both files stops the loop only when nothing is gathered. Bytes left from an
    // unfinished point fall through and are reported first.
    if (!Has1 && !Has2 && One.Count == 0 && Two.Count == 0) {
      break;
    }
    // Both bytes are 0 when nothing was read, so comparing Has1 with Has2 is what tells a real
    // zero byte from the end of a file.
    const BOOLEAN Differ = Has1 != Has2 || Byte1 != Byte2;
    if (State == ReadState::InPrevDiff) {
      // The files already differ at this place and that point was reported, so an end here adds no
      // new one.
      if (!Has1 || !Has2) {
        break;
      }
      if (!Differ) {
        State = ReadState::OutOfDiff;
      }
    } else if (State == ReadState::InDiff || Differ) {
      if (State == ReadState::OutOfDiff) {
        PointAddress = Address;
        State = ReadState::InDiff;
      }
      // Within a point equal bytes are kept as well, since Resynchronise needs both parts aligned
      // to find where the files agree.
      if (Has1) {
        One.Bytes[One.Count++] = Byte1;
      }
      if (Has2) {
        Two.Bytes[Two.Count++] = Byte2;
      }
    }
    // A point is reported once a part is full or both files have ended. If only one file has
    // ended, the other goes on filling its part.
    if (One.Count < DifferentBytes && Two.Count < DifferentBytes && (Has1 || Has2)) {
      continue;
    }
    Points++;
    ShellPrintHiiAt(-1, -1, nullptr, STR_COMP_DIFFERENCE_POINT, gDebug1PackageHandle, static_cast<UINT32>(Points));
    PrintDifference(File1.Name, u"File1", One, PointAddress, DifferentBytes);
    PrintDifference(File2.Name, u"File2", Two, PointAddress, DifferentBytes);
    // An empty part means that its file ended before this point. With ab against abcdef and 4
    // bytes per point, File1 shows only the end mark, File2 shows cdef, and this single point
    // stands for the whole tail.
    if (One.Count == 0 || Two.Count == 0) {
      break;
    }
    Resynchronise(One, Two, DifferentBytes, &State, &PointAddress);
  }
  return Points;
}

// A count of -n or -s: a number above 0 (decimal unless it reads only as hexadecimal), or for -n "all".
BOOLEAN ReadCount(SHELL_ARG_PACKAGE *Package, CONST CHAR16 *Flag, BOOLEAN AllowAll, UINT64 *Value) {
  // An absent flag succeeds without touching Value, so the caller's default stands.
  if (!ShellArgsHasFlag(Package, Flag)) {
    return TRUE;
  }
  CONST CHAR16 *Text = ShellArgsGetValue(Package, Flag);
  if (Text == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gDebug1PackageHandle, u"comp", Flag);
    return FALSE;
  }
  if (AllowAll &&
      gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Text), const_cast<CHAR16 *>(u"all")) == 0) {
    *Value = static_cast<UINT64>(-1);
    return TRUE;
  }
  UINT64 Number = 0;
  const BOOLEAN Hex = !ShellIsNumberText(Text, FALSE, TRUE, FALSE);
  // Zero is refused because a point must hold at least the byte that differs.
  if (EFI_ERROR(ShellTextToUint64(Text, &Number, Hex, TRUE)) || Number == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gDebug1PackageHandle, u"comp", Text, Flag);
    return FALSE;
  }
  *Value = Number;
  return TRUE;
}

// On failure the message is already printed and Status is set. FullName may be set even then, when
// the file was found but not opened, so the caller frees it in both cases.
BOOLEAN OpenCompared(CONST CHAR16 *Argument, CHAR16 **FullName, SHELL_FILE_HANDLE *Handle, SHELL_STATUS *Status) {
  *FullName = ShellLibFindFileInPath(Argument);
  if (*FullName == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NF, gDebug1PackageHandle, u"comp", Argument);
    *Status = SHELL_NOT_FOUND;
    return FALSE;
  }
  if (EFI_ERROR(ShellLibOpenFileByName(*FullName, Handle, EFI_FILE_MODE_READ, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, u"comp", Argument);
    *Status = SHELL_NOT_FOUND;
    return FALSE;
  }
  return TRUE;
}

SHELL_STATUS CompareFiles(SHELL_ARG_PACKAGE *Package, COMP_FILE &File1, COMP_FILE &File2) {
  UINT64 Size1 = 0;
  UINT64 Size2 = 0;
  ShellLibGetFileSize(File1.Handle, &Size1);
  ShellLibGetFileSize(File2.Handle, &Size2);
  UINT64 DifferentCount = 10;
  UINT64 DifferentBytes = 4;
  if (!ReadCount(Package, u"-n", TRUE, &DifferentCount) || !ReadCount(Package, u"-s", FALSE, &DifferentBytes)) {
    return SHELL_INVALID_PARAMETER;
  }
  const UINT64 Larger = Size1 > Size2 ? Size1 : Size2;
  // A point never needs more room than the larger file: -s 1000 on files of 10 and 20 bytes
  // becomes 20. Two empty files give 1, which keeps the buffers from having zero size.
  if (DifferentBytes > Larger) {
    DifferentBytes = Larger != 0 ? Larger : 1;
  }
  // Checked before the casts below, which would cut off a 64-bit count where UINTN has 32 bits.
  if (DifferentBytes > static_cast<UINTN>(-1) / 2) {
    return SHELL_OUT_OF_RESOURCES;
  }
  COMP_PART One = {static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(DifferentBytes))), 0};
  COMP_PART Two = {static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(DifferentBytes))), 0};
  ShellPoolGuard Guard1{One.Bytes};
  ShellPoolGuard Guard2{Two.Bytes};
  if (One.Bytes == nullptr || Two.Bytes == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  if (Compare(File1, File2, One, Two, DifferentCount, DifferentBytes) == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_COMP_FOOTER_PASS, gDebug1PackageHandle);
    return SHELL_SUCCESS;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_COMP_FOOTER_FAIL, gDebug1PackageHandle);
  return SHELL_NOT_EQUAL;
}

}  // namespace

SHELL_STATUS EFIAPI CompCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"comp", kCompFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    const UINTN Count = ShellArgsCountPositional(Package);
    // The positional count includes index 0, so two files make 3 and are read from indexes 1 and
    // 2.
    if (Count != 3) {
      ShellPrintHiiAt(-1, -1, nullptr, Count > 3 ? STR_GEN_TOO_MANY : STR_GEN_TOO_FEW, gDebug1PackageHandle, u"comp");
      return SHELL_INVALID_PARAMETER;
    }
    // Zeroed memory matters here: a null Handle tells the cleanup that nothing was opened, and
    // equal Used and Filled make Next start with a read.
    auto *File1 = static_cast<COMP_FILE *>(PoolAllocZero(sizeof(COMP_FILE)));
    auto *File2 = static_cast<COMP_FILE *>(PoolAllocZero(sizeof(COMP_FILE)));
    CHAR16 *Name1 = nullptr;
    CHAR16 *Name2 = nullptr;
    // Stands if either allocation fails; otherwise OpenCompared or CompareFiles replaces it. The
    // condition stops at the first failure, so the second file is not opened when the first cannot
    // be.
    SHELL_STATUS Status = SHELL_OUT_OF_RESOURCES;
    if (File1 != nullptr && File2 != nullptr &&
        OpenCompared(ShellArgsGetPositional(Package, 1), &Name1, &File1->Handle, &Status) &&
        OpenCompared(ShellArgsGetPositional(Package, 2), &Name2, &File2->Handle, &Status)) {
      File1->Name = Name1;
      File2->Name = Name2;
      Status = CompareFiles(Package, *File1, *File2);
    }
    // Success and failure both pass through here, so each file may be missing, allocated but not
    // open, or open. The handle lies inside the structure and is closed before that is freed.
    COMP_FILE *Files[] = {File1, File2};
    for (COMP_FILE *File : Files) {
      if (File != nullptr && File->Handle != nullptr) {
        ShellLibCloseFile(&File->Handle);
      }
      ShellFreeIfSet(File);
    }
    ShellFreeIfSet(Name1);
    ShellFreeIfSet(Name2);
    return Status;
  });
}
