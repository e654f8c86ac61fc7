// Parsing the launch plan's lines into steps.
#include "LaunchPlan.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

bool IsBlank(CHAR8 Character) {
  return Character == ' ' || Character == '\t';
}

// A pool UCS-2 copy of Length ASCII characters; NULL when out of memory or on a non-ASCII byte.
CHAR16 *WidenAscii(CONST CHAR8 *Text, UINTN Length) {
  // The extra character is for the terminator, so a length of 0 still gives a valid empty string.
  auto *Wide = static_cast<CHAR16 *>(PoolAlloc((Length + 1) * sizeof(CHAR16)));
  if (Wide == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    // CHAR8 may be signed; without the cast, bytes from 0x80 up could compare as negative and pass
    // the test.
    const auto Byte = static_cast<UINT8>(Text[Index]);
    if (Byte >= 0x80) {
      PoolFree(Wide);
      return nullptr;
    }
    Wide[Index] = Byte;
  }
  Wide[Length] = u'\0';
  return Wide;
}

// A piece of the plan's text, neither owned nor NUL-terminated; what a step keeps is copied out by
// WidenAscii.
struct LineView {
  CONST CHAR8 *Start;
  UINTN Length;
};

LineView Trimmed(LineView Line) {
  while (Line.Length > 0 && IsBlank(Line.Start[0])) {
    Line.Start++;
    Line.Length--;
  }
  // The carriage return of a CR LF ending is dropped here, as lines are split at LF alone.
  while (Line.Length > 0 && (IsBlank(Line.Start[Line.Length - 1]) || Line.Start[Line.Length - 1] == '\r')) {
    Line.Length--;
  }
  return Line;
}

// A blank must follow the word, so "drivers x" is no match for "driver". Neither is a bare
// "driver", which has nothing after it.
bool StartsWithWord(LineView Line, CONST CHAR8 *Word, UINTN WordLength) {
  return Line.Length > WordLength && AsciiStrnCompare(Line.Start, Word, WordLength) == 0 &&
         IsBlank(Line.Start[WordLength]);
}

UINTN WordLength(LineView Text) {
  UINTN Length = 0;
  while (Length < Text.Length && !IsBlank(Text.Start[Length])) {
    Length++;
  }
  return Length;
}

// Fills Step from "keyword rest"; EFI_INVALID_PARAMETER when the line is not a step.
EFI_STATUS ParseStep(LineView Line, LAUNCH_STEP *Step) {
  UINTN KeywordLength;
  if (StartsWithWord(Line, "driver", 6)) {
    Step->Kind = LaunchStepKind::Driver;
    KeywordLength = 6;
  } else if (StartsWithWord(Line, "pcdstore", 8)) {
    Step->Kind = LaunchStepKind::Pcdstore;
    KeywordLength = 8;
  } else if (StartsWithWord(Line, "start", 5)) {
    Step->Kind = LaunchStepKind::Start;
    KeywordLength = 5;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  // The line is trimmed and has a blank after its keyword, so Rest is never empty and PathLength
  // is at least 1. For "start \Shell.efi -nostartup", the path is "\Shell.efi" and Data is
  // "-nostartup".
  const LineView Rest = Trimmed({Line.Start + KeywordLength, Line.Length - KeywordLength});
  const UINTN PathLength = WordLength(Rest);
  const LineView Data = Trimmed({Rest.Start + PathLength, Rest.Length - PathLength});
  const UINTN DataLength = WordLength(Data);
  // A driver names its image only; the database driver its image and its database.
  if ((Step->Kind == LaunchStepKind::Driver && Data.Length != 0) ||
      (Step->Kind == LaunchStepKind::Pcdstore && (DataLength == 0 || DataLength != Data.Length))) {
    return EFI_INVALID_PARAMETER;
  }
  Step->ImagePath = WidenAscii(Rest.Start, PathLength);
  Step->CommandLine = WidenAscii(Rest.Start, Rest.Length);
  Step->DataPath = Step->Kind == LaunchStepKind::Pcdstore ? WidenAscii(Data.Start, DataLength) : nullptr;
  // Strings already made stay in the step; the caller has counted it, so FreeLaunchPlan releases
  // them.
  if (Step->ImagePath == nullptr || Step->CommandLine == nullptr ||
      (Step->Kind == LaunchStepKind::Pcdstore && Step->DataPath == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ParseLaunchPlan(IN CONST CHAR8 *Text, IN UINTN Size, OUT LAUNCH_PLAN *Plan, OUT UINTN *BadLine) {
  *Plan = {};
  *BadLine = 0;
  // One more than the number of LFs is the most steps the text can hold, so the array never has to
  // grow.
  UINTN Lines = 1;
  for (UINTN Index = 0; Index < Size; Index++) {
    Lines += Text[Index] == '\n' ? 1 : 0;
  }
  // Zeroed, so that a step abandoned half parsed has null pointers where no string was made.
  Plan->Steps = static_cast<LAUNCH_STEP *>(PoolAllocZero(Lines * sizeof(LAUNCH_STEP)));
  if (Plan->Steps == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  UINTN LineNumber = 0;
  for (UINTN Offset = 0; Offset < Size;) {
    UINTN End = Offset;
    while (End < Size && Text[End] != '\n') {
      End++;
    }
    LineNumber++;
    const LineView Line = Trimmed({Text + Offset, End - Offset});
    // Steps over the LF. On a last line without one this passes Size, which ends the loop.
    Offset = End + 1;
    if (Line.Length == 0 || Line.Start[0] == '#') {
      continue;
    }
    const bool AfterStart = Plan->Count > 0 && Plan->Steps[Plan->Count - 1].Kind == LaunchStepKind::Start;
    // Counted before it is parsed, so that the cleanup below reaches its strings too.
    LAUNCH_STEP *Step = &Plan->Steps[Plan->Count++];
    if (AfterStart || EFI_ERROR(ParseStep(Line, Step))) {
      *BadLine = LineNumber;
      FreeLaunchPlan(Plan);
      return EFI_INVALID_PARAMETER;
    }
  }
  // A plan without a final start step is blamed on the last line read, or on 0 when the text is
  // empty.
  if (Plan->Count == 0 || Plan->Steps[Plan->Count - 1].Kind != LaunchStepKind::Start) {
    *BadLine = LineNumber;
    FreeLaunchPlan(Plan);
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Takes plans in any state ParseLaunchPlan leaves, and clears the plan so that a second call finds
// nothing to free. The started image's load options point at CommandLine, so the plan must last
// until that image returns.
VOID FreeLaunchPlan(IN OUT LAUNCH_PLAN *Plan) {
  for (UINTN Index = 0; Plan->Steps != nullptr && Index < Plan->Count; Index++) {
    if (Plan->Steps[Index].ImagePath != nullptr) {
      PoolFree(Plan->Steps[Index].ImagePath);
    }
    if (Plan->Steps[Index].CommandLine != nullptr) {
      PoolFree(Plan->Steps[Index].CommandLine);
    }
    if (Plan->Steps[Index].DataPath != nullptr) {
      PoolFree(Plan->Steps[Index].DataPath);
    }
  }
  if (Plan->Steps != nullptr) {
    PoolFree(Plan->Steps);
  }
  *Plan = {};
}
