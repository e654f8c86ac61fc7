#include <Internal/ShellPool.h>
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>

namespace {

constexpr UINTN kBytesPerLine = 16;
constexpr CHAR8 kHexDigits[] = "0123456789ABCDEF";

// One line's hex text (two digits and a separator per byte, '-' after the eighth) and character text. A '%' of
// the data shows as '.' there, as the bytes that have no character do, so that printing the line cannot take it
// for a colour escape (its value still shows in the hex text).
struct DumpLine {
  CHAR8 Hex[kBytesPerLine * 3 + 1];
  CHAR8 Text[kBytesPerLine + 1];
};

DumpLine MakeLine(CONST UINT8 *Data, UINTN Count, UINT8 LastPrintable) {
  DumpLine Line = {};
  for (UINTN Index = 0; Index < Count; ++Index) {
    Line.Hex[Index * 3] = kHexDigits[Data[Index] >> 4];
    Line.Hex[Index * 3 + 1] = kHexDigits[Data[Index] & 0xF];
    Line.Hex[Index * 3 + 2] = Index == 7 ? '-' : ' ';
    const BOOLEAN Shown = Data[Index] >= 0x20 && Data[Index] <= LastPrintable && Data[Index] != '%';
    Line.Text[Index] = Shown ? CHAR8(Data[Index]) : '.';
  }
  return Line;
}

constexpr CONST CHAR16 *kLineFormat = u"%*a%08X: %-48a *%a*\r\n";

}  // namespace

VOID EFIAPI ShellPrintHexDump(IN UINTN Indent, IN UINTN Offset, IN UINTN DataSize, IN CONST VOID *UserData) {
  CONST UINT8 *Data = static_cast<CONST UINT8 *>(UserData);
  while (DataSize != 0) {
    const UINTN Count = DataSize < kBytesPerLine ? DataSize : kBytesPerLine;
    const DumpLine Line = MakeLine(Data, Count, 0x7E);
    ShellPrintAt(-1, -1, kLineFormat, Indent, "", UINT32(Offset), Line.Hex, Line.Text);
    Data += Count;
    Offset += Count;
    DataSize -= Count;
  }
}

CHAR16 *EFIAPI ShellHexDumpToString(IN CHAR16 *Buffer OPTIONAL, IN UINTN DataSize, IN CONST VOID *UserData) {
  CONST UINT8 *Data = static_cast<CONST UINT8 *>(UserData);
  UINTN Offset = 0;
  CHAR16 *Result = Buffer;
  while (DataSize != 0) {
    const UINTN Count = DataSize < kBytesPerLine ? DataSize : kBytesPerLine;
    const DumpLine Line = MakeLine(Data, Count, 'z');
    CHAR16 *Next = AppendFormattedString(Result, kLineFormat, UINTN(4), "", UINT32(Offset), Line.Hex, Line.Text);
    ShellFreeIfSet(Result);
    if (Next == nullptr) {
      return nullptr;
    }
    Result = Next;
    Data += Count;
    Offset += Count;
    DataSize -= Count;
  }
  return Result;
}
