// The print engine and its entry points: 8-bit and 16-bit formats into 8-bit or 16-bit output.
// Hexadecimal is always upper case; %r prints a status name; '\n' prints "\r\n".
#pragma once

#include <Uefi.h>

// The flags a caller passes to the engine.
inline constexpr UINTN PRINT_OUTPUT_UNICODE = 0x40;
inline constexpr UINTN PRINT_FORMAT_UNICODE = 0x100;
inline constexpr UINTN PRINT_COUNT_ONLY = 0x2000;
// Directive flags shared with the value-to-text converters.
inline constexpr UINTN PRINT_LEFT_JUSTIFY = 0x01;
inline constexpr UINTN PRINT_COMMA_GROUPS = 0x08;
inline constexpr UINTN PRINT_ZERO_PAD = 0x20;
inline constexpr UINTN PRINT_RADIX_HEX = 0x80;

// The characters of the value buffer: digits of a number, a GUID, a time or an unnamed status.
inline constexpr UINTN PRINT_VALUE_BUFFER_SIZE = 38;

// Characters written without the NUL; with PRINT_COUNT_ONLY the characters the output would take.
UINTN EFIAPI InternalPrintLibFormatEngine(OUT VOID *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN CONST VOID *Format,
                                          IN VA_LIST Marker);

// Value as text in Buffer (BufferSize bytes): signed decimal, or hexadecimal with PRINT_RADIX_HEX; grouped
// with PRINT_COMMA_GROUPS; zero-padded to Width with PRINT_ZERO_PAD; at most Width characters (0: 37, unpadded).
RETURN_STATUS EFIAPI UnicodeValueToTextS(IN OUT CHAR16 *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN INT64 Value,
                                         IN UINTN Width);

// BufferSize counts bytes.
UINTN EFIAPI AsciiFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...);
UINTN EFIAPI UnicodeFormatVa(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString,
                             IN VA_LIST Marker);
UINTN EFIAPI UnicodeFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...);
// Characters the formatted text takes, without the NUL.
UINTN EFIAPI UnicodeFormatLength(IN CONST CHAR16 *FormatString, IN VA_LIST Marker);
// Formats into PRINT_VALUE_BUFFER_SIZE characters.
UINTN EFIAPI InternalPrintLibFormat(OUT CHAR8 *Buffer, IN CONST CHAR8 *Format, ...);

// A new pool string: String (when given) followed by the formatted text. String is not freed.
CHAR16 *EFIAPI AppendFormattedStringVa(IN CHAR16 *String OPTIONAL, IN CONST CHAR16 *Format, IN VA_LIST Marker);
CHAR16 *EFIAPI AppendFormattedString(IN CHAR16 *String OPTIONAL, IN CONST CHAR16 *Format, ...);

// Prints at most PRINT_CON_OUT_CHARACTERS on the system table's console output.
inline constexpr UINTN PRINT_CON_OUT_CHARACTERS = 320;
UINTN EFIAPI PrintToConOut(IN CONST CHAR16 *Format, ...);

// Signed decimal into a 3-character buffer: sign and digits may take 2 characters.
RETURN_STATUS EFIAPI InternalPrintLibValueText(OUT CHAR16 *Buffer, IN INT64 Value);
// A NUL, then the digits least significant first; returns the last digit written.
CHAR8 *EFIAPI InternalPrintLibValueToDigits(OUT CHAR8 *Buffer, IN UINT64 Value, IN UINTN Radix);
// Up to Count copies of Character while Buffer < EndBuffer; returns the new end.
CHAR8 *EFIAPI InternalPrintLibFill(OUT CHAR8 *Buffer, IN CHAR8 *EndBuffer, IN INTN Count, IN UINTN Character,
                                   IN INTN Increment);
