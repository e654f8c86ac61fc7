// Debug messages and assertion reports on the debug serial port, and the build switches that gate them.
#pragma once

#include <Uefi.h>

inline constexpr UINTN DebugLevelError = 0x80000000;
inline constexpr UINTN DebugLevelWarning = 0x00000002;
inline constexpr UINTN DebugLevelLoad = 0x00000004;
inline constexpr UINTN DebugLevelInfo = 0x00000040;
// The levels DebugMessage writes.
inline constexpr UINTN DebugMessageMask = 0x8000000F;

// The build switches, tested at every message, assertion and debug-only block. They are inline
// so that a check costs one comparison on the hot paths (string lengths, memory routines).
inline BOOLEAN EFIAPI DebugMessagesOn() {
  return TRUE;
}
// A level passes when it has any of the low 32 bits.
inline BOOLEAN EFIAPI DebugLevelOn(IN UINTN ErrorLevel) {
  return (ErrorLevel & 0xFFFFFFFF) != 0;
}
inline BOOLEAN EFIAPI AssertionsOn() {
  return TRUE;
}
inline BOOLEAN EFIAPI DebugCodeOn() {
  return TRUE;
}

VOID EFIAPI DebugMessage(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
// Writes the report and halts; returns only when a debugger releases the halt.
// Cold, so that the checks on hot paths stay out of their way; the static analyzer takes it as the end of the
// path, as a run that fails an assertion goes no further.
[[gnu::cold]] __attribute__((analyzer_noreturn)) VOID EFIAPI ReportAssertion(IN CONST CHAR8 *FileName,
                                                                             IN UINTN LineNumber,
                                                                             IN CONST CHAR8 *Description);

// Every image names itself in its assertion reports; the build defines this for each image.
extern "C" const CHAR8 gVyxModuleName[];

// Where ReportAssertion stops. Images halt in a loop that only a debugger ends; a unit test
// links its own definition to observe the report.
extern "C" VOID EFIAPI DebugAssertionHalt();

#define DEBUG_MSG(Level, ...)                       \
  do {                                              \
    if (DebugMessagesOn() && DebugLevelOn(Level)) { \
      DebugMessage((Level), __VA_ARGS__);           \
    }                                               \
  } while (false)

// Text is the expression as reported; ASSERT reports the expression as written.
#define ASSERT_TEXT(Expression, Text)            \
  do {                                           \
    if (AssertionsOn() && !(Expression)) {       \
      ReportAssertion(__FILE__, __LINE__, Text); \
    }                                            \
  } while (false)
#define ASSERT(Expression) ASSERT_TEXT(Expression, #Expression)
#define ASSERT_NOT_NULL(Pointer) ASSERT_TEXT((Pointer) != nullptr, #Pointer " != ((void *) 0)")
// CHAR16 text lies at even addresses.
#define ASSERT_CHAR16_ALIGNED(Pointer) \
  ASSERT_TEXT(((UINTN)(Pointer)&0x00000001) == 0, "((UINTN) " #Pointer " & 0x00000001) == 0")
// A path that must never run.
#define ASSERT_NEVER() ASSERT_TEXT(false, "((BOOLEAN)(0==1))")

#define ASSERT_EFI_ERROR(StatusParameter)                                                 \
  do {                                                                                    \
    if (AssertionsOn()) {                                                                 \
      const EFI_STATUS AssertedStatus = (StatusParameter);                                \
      if (EFI_ERROR(AssertedStatus)) {                                                    \
        DEBUG_MSG(DebugLevelError, "\nASSERT_EFI_ERROR (Status = %r)\n", AssertedStatus); \
        ReportAssertion(__FILE__, __LINE__, "!EFI_ERROR (Status)");                       \
      }                                                                                   \
    }                                                                                     \
  } while (false)

#define DEBUG_CODE if (DebugCodeOn())

// The record that holds Field at Pointer, checked against its signature. TYPE and Field are a type and a member
// name, which cannot take parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CR(Pointer, TYPE, Field, TestSignature)                                                             \
  ([&]() {                                                                                                  \
    TYPE *CrRecord = reinterpret_cast<TYPE *>(reinterpret_cast<UINT8 *>(Pointer) - OFFSET_OF(TYPE, Field)); \
    ASSERT_TEXT(CrRecord->Signature == (TestSignature), "CR has Bad Signature");                            \
    return CrRecord;                                                                                        \
  }())
// NOLINTEND(bugprone-macro-parentheses)
