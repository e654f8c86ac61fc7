// Debug messages and assertion reports, formatted on the stack and written to the debug UART.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

namespace {

// One message or report, NUL included.
constexpr UINTN MessageBufferSize = 256;

VOID WriteText(const CHAR8 *Text) {
  DebugSerialPortWrite(reinterpret_cast<const UINT8 *>(Text), AsciiStrLen(Text));
}

}  // namespace

VOID EFIAPI DebugMessage(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  ASSERT_NOT_NULL(Format);
  if ((ErrorLevel & DebugMessageMask) == 0 || Format == nullptr) {
    return;
  }
  CHAR8 Buffer[MessageBufferSize];
  VA_LIST Marker;
  VA_START(Marker, Format);
  InternalPrintLibFormatEngine(Buffer, sizeof(Buffer), 0, Format, Marker);
  VA_END(Marker);
  WriteText(Buffer);
}

VOID EFIAPI ReportAssertion(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description) {
  CHAR8 Buffer[MessageBufferSize];
  // %d reads an int; the line number is cast so the argument has that width on every ABI.
  AsciiFormat(Buffer, sizeof(Buffer), "ASSERT [%a] %a(%d): %a\n", gVyxModuleName, FileName,
              static_cast<INT32>(LineNumber), Description);
  WriteText(Buffer);
  DebugAssertionHalt();
}
