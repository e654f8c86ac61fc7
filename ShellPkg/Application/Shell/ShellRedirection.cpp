/*
 * Parses the redirection operators of a command line, opens their files or environment variables,
 * and puts them in place of the standard streams, both in the shell parameters and, as consoles
 * over files, in the system table. ShellApplyRedirection saves the present state, lays a running
 * pipe's handles over it, then parses, checks and opens; the line is cut at its first operator
 * only after everything succeeded. ShellUndoRedirection closes what was opened and restores the
 * saved state, even after a half-finished apply. Successful applies are chained through
 * mRunningRedirection, so a save record must stay alive until its undo, which also reports writes
 * noted by ShellNoteFailedWrite.
 */
#include "ShellRedirection.h"

#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "FileHandleConsole.h"
#include "FileHandleWrappers.h"
#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellParametersProtocol.h"
#include "ShellPipes.h"
#include "ShellStrings.h"

// Cleared at the start of each ShellApplyRedirection and set once an input file given with " <a "
// is open.
constinit BOOLEAN mStdInIsAscii = FALSE;

namespace {

// The file slots come first, each followed three places later by the variable slot of the same stream.
enum SLOT : UINT8 { ErrFile, OutFile, InFile, ErrVar, OutVar, InVar, kSlotCount };
// Same order as the file slots, so a stream's number is also the index of its file slot; StreamOf
// and VariableSlot depend on this.
enum STREAM : UINT8 { ErrStream, OutStream, InStream, kStreamCount };

// OutVar is slot 4 and 4 % 3 = 1, which is OutStream; OutFile, slot 1, gives the same stream.
constexpr STREAM StreamOf(UINTN Slot) {
  return STREAM(Slot % UINTN(kStreamCount));
}
constexpr SLOT VariableSlot(UINTN Stream) {
  return SLOT(Stream + UINTN(kStreamCount));
}

// Text includes the blanks around the operator, so its length is also the distance from the match
// to the target.
struct OPERATOR {
  CONST CHAR16 *Text;
  SLOT Slot;
  // TRUE for 8-bit text, FALSE for UCS-2; the variable operators all carry FALSE.
  BOOLEAN Ascii;
  // Keeps what the target already holds; without it OpenFile deletes the file and OpenVariable
  // clears the variable first.
  BOOLEAN Append;
};

// Searched in this order; each needs a blank on both sides.
constexpr OPERATOR kOperators[] = {
    {u" 2>>v ", ErrVar, FALSE, TRUE}, {u" 1>>v ", OutVar, FALSE, TRUE}, {u" >>v ", OutVar, FALSE, TRUE},
    {u" >v ", OutVar, FALSE, FALSE},  {u" 1>>a ", OutFile, TRUE, TRUE}, {u" 1>> ", OutFile, FALSE, TRUE},
    {u" >> ", OutFile, FALSE, TRUE},  {u" >>a ", OutFile, TRUE, TRUE},  {u" 1>a ", OutFile, TRUE, FALSE},
    {u" >a ", OutFile, TRUE, FALSE},  {u" 2>> ", ErrFile, FALSE, TRUE}, {u" 2>v ", ErrVar, FALSE, FALSE},
    {u" 1>v ", OutVar, FALSE, FALSE}, {u" 2>a ", ErrFile, TRUE, FALSE}, {u" 2> ", ErrFile, FALSE, FALSE},
    {u" 1> ", OutFile, FALSE, FALSE}, {u" > ", OutFile, FALSE, FALSE},  {u" < ", InFile, FALSE, FALSE},
    {u" <a ", InFile, TRUE, FALSE},   {u" <v ", InVar, FALSE, FALSE},
};

constexpr UINT8 kUnicodeTag[] = {0xFF, 0xFE};

// Target is indexed by slot and is null where no operator was given. Append and Ascii are indexed
// by stream, which is unambiguous only because CheckRequest refuses a file and a variable for the
// same stream. The targets point into the working copy made by ParseAndApply and are not valid
// after it returns.
struct REQUEST {
  CHAR16 *Target[kSlotCount];
  BOOLEAN Append[kStreamCount];
  BOOLEAN Ascii[kStreamCount];
  // Index of the first operator in the line; the command ends there.
  UINTN Cut;
};

// Operators between double quotes belong to an argument; '^' keeps a quote from counting.
VOID BlankQuoted(CHAR16 *Text) {
  // Characters are overwritten and never removed, because FindOperators uses offsets in this text
  // to index the unblanked copy. An unclosed quote blanks everything up to the end of the line, so
  // no operator is found behind it.
  bool Quoted = false;
  for (CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'^' && Cursor[1] == u'"') {
      ++Cursor;
    } else if (*Cursor == u'"') {
      Quoted = !Quoted;
    } else if (Quoted) {
      *Cursor = u' ';
    }
  }
}

// Finds every operator in Search (quotes blanked); the targets point into Real, the line as written.
EFI_STATUS FindOperators(CHAR16 *Search, CHAR16 *Real, REQUEST *Request) {
  *Request = {};
  // With no operator found, as in "echo a>b" where the blanks are missing, Cut stays at the line's
  // end and cutting there changes nothing.
  Request->Cut = StrLen(Search);
  for (const OPERATOR &Operator : kOperators) {
    CHAR16 *Found = StrStr(Search, Operator.Text);
    if (Found == nullptr) {
      continue;
    }
    // For "type a.txt 2> err >> log", " >> " comes first in the table: index 17, length 4, target
    // at 21 ("log"), Cut 17. Then " 2> " is found at index 10, its target is at 14 ("err ..."),
    // and Cut drops to 10, leaving "type a.txt" as the command.
    const UINTN Length = StrLen(Operator.Text);
    const UINTN Index = UINTN(Found - Search);
    Request->Cut = Index < Request->Cut ? Index : Request->Cut;
    // Blanking the match makes any later hit of the same operator a second use. The length stays
    // the same, so offsets still fit Real. SetMem16 takes its length in bytes.
    SetMem16(Found, Length * sizeof(CHAR16), u' ');
    // Two different operators for one slot, as in "ls > a 1> b", are an invalid parameter; the
    // same operator twice is told apart below.
    if (Request->Target[Operator.Slot] != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    Request->Target[Operator.Slot] = Real + Index + Length;
    const STREAM Stream = StreamOf(Operator.Slot);
    Request->Ascii[Stream] = Operator.Ascii;
    Request->Append[Stream] = Operator.Append;
    // EFI_NOT_FOUND is this function's code for a repeated operator such as "ls > a > b";
    // ParseAndApply turns it into *Redundant.
    if (StrStr(Search, Operator.Text) != nullptr) {
      return EFI_NOT_FOUND;
    }
  }
  return EFI_SUCCESS;
}

// A target may not be empty; names are cut in place, after every target has been found.
EFI_STATUS TakeNames(REQUEST *Request) {
  // Cutting writes terminators into the shared copy. The later targets are pointers taken
  // beforehand, so a terminator in front of them does not hide them.
  for (UINTN Slot = 0; Slot < kSlotCount; ++Slot) {
    CHAR16 *&Target = Request->Target[Slot];
    if (Target != nullptr) {
      Target = Slot >= ErrVar ? ShellRedirectVariableName(Target) : ShellRedirectTargetName(Target);
      if (Target == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  return EFI_SUCCESS;
}

// Compares without regard to case; a target that was not given matches nothing.
bool SameName(CONST CHAR16 *First, CONST CHAR16 *Second) {
  return First != nullptr && Second != nullptr &&
         gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(First), const_cast<CHAR16 *>(Second)) == 0;
}

// TagMissing means there is no content to clash with, TagAbsent that there is content without the
// tag.
enum TAG_STATE { TagMissing, TagPresent, TagAbsent };

// A file that does not exist or is still empty may be appended to in either encoding.
TAG_STATE FileTagState(CONST CHAR16 *Name) {
  SHELL_FILE_HANDLE Handle = nullptr;
  if (EFI_ERROR(gShellProtocolInstance->OpenFileByName(Name, &Handle, EFI_FILE_MODE_READ))) {
    return TagMissing;
  }
  UINT64 Position = 0;
  gShellProtocolInstance->GetFilePosition(Handle, &Position);
  UINT8 Tag[sizeof(kUnicodeTag)] = {};
  UINTN Size = sizeof(Tag);
  EFI_STATUS Status = gShellProtocolInstance->SetFilePosition(Handle, 0);
  Status = EFI_ERROR(Status) ? Status : gShellProtocolInstance->ReadFile(Handle, &Size, Tag);
  gShellProtocolInstance->SetFilePosition(Handle, Position);
  gShellProtocolInstance->CloseFile(Handle);
  if (!EFI_ERROR(Status) && Size == 0) {
    return TagMissing;
  }
  // A failed read or a file of a single byte counts as TagAbsent, so CheckRequest lets 8-bit text
  // be appended to it but not UCS-2.
  return !EFI_ERROR(Status) && Size == sizeof(Tag) && CompareMem(Tag, kUnicodeTag, sizeof(Tag)) == 0 ? TagPresent
                                                                                                     : TagAbsent;
}

// No name means no variable target, which passes; a given variable must be one the query reports
// as volatile.
bool VariableWritable(CONST CHAR16 *Name) {
  BOOLEAN Volatile = TRUE;
  return Name == nullptr || (!EFI_ERROR(ShellEnvVolatileQuery(Name, &Volatile)) && Volatile);
}

// Runs before ApplyRequest opens anything, so a refused line has not yet deleted a file or cleared
// a variable.
EFI_STATUS CheckRequest(CONST CHAR16 *CmdLine, CONST REQUEST &Request) {
  CHAR16 *CONST *Target = Request.Target;
  constexpr SLOT kPairs[][2] = {{ErrFile, OutFile}, {ErrFile, InFile}, {OutFile, InFile},
                                {ErrVar, OutVar},   {ErrVar, InVar},   {OutVar, InVar}};
  // Two streams may not share a target: "sort < a > A" is refused, since opening the output would
  // first delete the file to be read.
  for (const auto &Pair : kPairs) {
    if (SameName(Target[Pair[0]], Target[Pair[1]])) {
      return EFI_INVALID_PARAMETER;
    }
  }
  const bool RedirectsIn = Target[InFile] != nullptr || Target[InVar] != nullptr;
  const bool RedirectsOut = Target[OutFile] != nullptr || Target[OutVar] != nullptr;
  const bool RedirectsErr = Target[ErrFile] != nullptr || Target[ErrVar] != nullptr;
  // Inside a pipe the stage's input or output may already belong to the pipe.
  if (SPLIT_LIST *Pipe = ShellRunningPipe(); Pipe != nullptr && ((Pipe->SplitStdIn != nullptr && RedirectsIn) ||
                                                                 (Pipe->SplitStdOut != nullptr && RedirectsOut))) {
    return EFI_INVALID_PARAMETER;
  }
  // A stream can go to a file or a variable, not both; Stream itself indexes the file slot.
  for (UINTN Stream = 0; Stream < kStreamCount; ++Stream) {
    if (Target[Stream] != nullptr && Target[VariableSlot(Stream)] != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  if (!VariableWritable(Target[OutVar]) || !VariableWritable(Target[ErrVar])) {
    return EFI_INVALID_PARAMETER;
  }
  // The text is looked for in the line as written, anywhere in it; input redirection alone is
  // still allowed.
  if (StrStr(CmdLine, u"connect -r") != nullptr && (RedirectsOut || RedirectsErr)) {
    return EFI_INVALID_PARAMETER;
  }
  constexpr SLOT kOutputFiles[] = {ErrFile, OutFile};
  // Only appending can mix encodings in one file, as a replaced file starts anew. UCS-2 needs a
  // tagged file and 8-bit text an untagged one; the NUL name has no content to check.
  for (const SLOT Slot : kOutputFiles) {
    if (Target[Slot] == nullptr || !Request.Append[StreamOf(Slot)] || ShellIsNulName(gShellCollation, Target[Slot])) {
      continue;
    }
    const TAG_STATE State = FileTagState(Target[Slot]);
    const BOOLEAN Ascii = Request.Ascii[StreamOf(Slot)];
    if ((State == TagAbsent && !Ascii) || (State == TagPresent && Ascii)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteUnicodeTag(SHELL_FILE_HANDLE Handle) {
  UINTN Size = sizeof(kUnicodeTag);
  const EFI_STATUS Status = gShellProtocolInstance->WriteFile(Handle, &Size, const_cast<UINT8 *>(kUnicodeTag));
  ASSERT(EFI_ERROR(Status) || Size == sizeof(kUnicodeTag));
  return Status;
}

// A UCS-2 file starts with the tag, however it came to be: new, or appended to while still empty.
EFI_STATUS PrepareOutputFile(SHELL_FILE_HANDLE Handle, BOOLEAN Ascii, BOOLEAN Append) {
  UINT64 Size = 0;
  // Without Append, Size stays 0 because OpenFile has asked for the old file's deletion, so UCS-2
  // output gets its tag. With Append the position moves to the end, and a file that already holds
  // data gets no second tag.
  if (Append) {
    EFI_STATUS Status = ShellLibGetFileSize(Handle, &Size);
    Status = EFI_ERROR(Status) ? Status : ShellLibSetFilePosition(Handle, Size);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return !Ascii && Size == 0 ? WriteUnicodeTag(Handle) : EFI_SUCCESS;
}

// The open handle in *Handle, 8-bit text wrapped; on failure nothing stays open.
EFI_STATUS OpenFile(CONST CHAR16 *Name, UINT64 Mode, BOOLEAN Ascii, BOOLEAN Append, SHELL_FILE_HANDLE *Handle) {
  *Handle = nullptr;
  const bool Output = (Mode & EFI_FILE_MODE_WRITE) != 0;
  const bool Nul = ShellIsNulName(gShellCollation, Name);
  // Output replaces a file, never a directory, however empty.
  if (Output && !Nul && ShellLibIsDirectory(Name) == EFI_SUCCESS) {
    return EFI_ACCESS_DENIED;
  }
  // Opening with the create flag does not shorten an existing file, so a shorter output would
  // otherwise leave the tail of the old one.
  if (Output && !Append && !Nul) {
    ShellLibDeleteFileByName(Name);
  }
  EFI_STATUS Status = ShellLibOpenFileByName(Name, Handle, Mode, 0);
  // A success without a handle is turned into an error, as the steps below and the callers use the
  // handle.
  if (!EFI_ERROR(Status) && *Handle == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  }
  // Must come before the wrapping below: the size, the seek and the tag concern the raw bytes of
  // the file.
  if (!EFI_ERROR(Status) && Output && !Nul) {
    Status = PrepareOutputFile(*Handle, Ascii, Append);
  }
  // If the wrapper cannot be made, *Handle still holds the plain file, and the cleanup below
  // closes that.
  if (!EFI_ERROR(Status) && Ascii) {
    EFI_FILE_PROTOCOL *Wrapper = NewAsciiFileWrapper(ShellAsFile(*Handle));
    Status = Wrapper == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    *Handle = Wrapper != nullptr ? Wrapper : *Handle;
  }
  if (EFI_ERROR(Status) && *Handle != nullptr) {
    gShellProtocolInstance->CloseFile(*Handle);
    *Handle = nullptr;
  }
  return Status;
}

EFI_STATUS OpenVariable(CONST CHAR16 *Name, BOOLEAN Append, SHELL_FILE_HANDLE *Handle) {
  // Clearing comes before the file object is made, so that output does not follow the old value;
  // appending leaves the value alone.
  if (!Append) {
    ShellEnvSetVariable(Name, nullptr, TRUE);
  }
  *Handle = NewEnvironmentFile(Name);
  return *Handle != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// An input variable must hold something: a read of nothing then asks for room.
EFI_STATUS OpenInputVariable(CONST CHAR16 *Name, SHELL_FILE_HANDLE *Handle) {
  *Handle = NewEnvironmentFile(Name);
  if (*Handle == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Size = 0;
  // Any other answer, success included, refuses the variable. The handle is closed here because it
  // has not reached the parameters, where the undo would find it.
  if (gShellProtocolInstance->ReadFile(*Handle, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    gShellProtocolInstance->CloseFile(*Handle);
    *Handle = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut(SHELL_FILE_HANDLE Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL **Console, EFI_HANDLE *ConsoleHandle) {
  EFI_HANDLE NewHandle = nullptr;
  // The present console is handed over while *Console still holds it. On failure neither pointer
  // changes, so the undo finds no console to close, only the file handle already stored in the
  // parameters.
  SHELL_TEXT_OUT_OVER_FILE *TextOut = NewTextOutOverFile(Handle, &NewHandle, *Console);
  if (TextOut == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Console = &TextOut->TextOut;
  *ConsoleHandle = NewHandle;
  return EFI_SUCCESS;
}

// Replaces the system table's input only once the new console exists; its CRC is brought up to
// date later by ShellApplyRedirection.
EFI_STATUS ConsoleIn(SHELL_FILE_HANDLE Handle) {
  EFI_HANDLE NewHandle = nullptr;
  SHELL_TEXT_IN_OVER_FILE *TextIn = NewTextInOverFile(Handle, &NewHandle);
  if (TextIn == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  gST->ConIn = &TextIn->TextIn;
  gST->ConsoleInHandle = NewHandle;
  return EFI_SUCCESS;
}

// Each stream's handle goes into the parameters as soon as it is open, so that the undo closes it whatever
// fails later.
EFI_STATUS ApplyRequest(EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, CONST REQUEST &Request) {
  CHAR16 *CONST *Target = Request.Target;
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  // UEFI accepts the create flag only together with read and write.
  constexpr UINT64 kOutputMode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
  // The first failure skips all later streams. What was opened before it stays in the parameters
  // and the system table until ShellApplyRedirection calls the undo.
  if (Target[ErrFile] != nullptr) {
    Status = OpenFile(Target[ErrFile], kOutputMode, Request.Ascii[ErrStream], Request.Append[ErrStream], &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdErr = Handle;
      Status = ConsoleOut(Handle, &gST->StdErr, &gST->StandardErrorHandle);
    }
  }
  if (!EFI_ERROR(Status) && Target[OutFile] != nullptr) {
    Status = OpenFile(Target[OutFile], kOutputMode, Request.Ascii[OutStream], Request.Append[OutStream], &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdOut = Handle;
      Status = ConsoleOut(Handle, &gST->ConOut, &gST->ConsoleOutHandle);
    }
  }
  if (!EFI_ERROR(Status) && Target[OutVar] != nullptr) {
    Status = OpenVariable(Target[OutVar], Request.Append[OutStream], &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdOut = Handle;
      Status = ConsoleOut(Handle, &gST->ConOut, &gST->ConsoleOutHandle);
    }
  }
  if (!EFI_ERROR(Status) && Target[ErrVar] != nullptr) {
    Status = OpenVariable(Target[ErrVar], Request.Append[ErrStream], &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdErr = Handle;
      Status = ConsoleOut(Handle, &gST->StdErr, &gST->StandardErrorHandle);
    }
  }
  if (!EFI_ERROR(Status) && Target[InVar] != nullptr) {
    Status = OpenInputVariable(Target[InVar], &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdIn = Handle;
      Status = ConsoleIn(Handle);
    }
  }
  if (!EFI_ERROR(Status) && Target[InFile] != nullptr) {
    Status = OpenFile(Target[InFile], EFI_FILE_MODE_READ, Request.Ascii[InStream], FALSE, &Handle);
    if (!EFI_ERROR(Status)) {
      Parameters->StdIn = Handle;
      mStdInIsAscii = Request.Ascii[InStream];
      Status = ConsoleIn(Handle);
    }
  }
  return Status;
}

// *Redundant tells an operator given twice from a target that failed to open, which may also be "not found".
EFI_STATUS ParseAndApply(EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, CHAR16 *CmdLine, BOOLEAN *Redundant) {
  // Every operator holds '>' or '<'; most lines have neither and need no copies or searches.
  if (ShellFindFirstOf(CmdLine, u"<>") == nullptr) {
    return EFI_SUCCESS;
  }
  // Two copies are needed: Search loses its quoted text and operators, while Real keeps the names
  // to be cut out. CmdLine itself stays whole for CheckRequest and for a failed line.
  CHAR16 *Search = ShellCopyText(CmdLine);
  CHAR16 *Real = ShellCopyText(CmdLine);
  ShellPoolGuard SearchGuard{Search};
  ShellPoolGuard RealGuard{Real};
  if (Search == nullptr || Real == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  BlankQuoted(Search);
  REQUEST Request;
  EFI_STATUS Status = FindOperators(Search, Real, &Request);
  *Redundant = Status == EFI_NOT_FOUND;
  Status = EFI_ERROR(Status) ? Status : TakeNames(&Request);
  Status = EFI_ERROR(Status) ? Status : CheckRequest(CmdLine, Request);
  Status = EFI_ERROR(Status) ? Status : ApplyRequest(Parameters, Request);
  if (!EFI_ERROR(Status)) {
    // Everything from the first operator on leaves the command, including words behind a target:
    // "ls > out -l" runs as "ls".
    CmdLine[Request.Cut] = u'\0';
  }
  return Status;
}

// The redirections of the lines now running, innermost first.
SHELL_REDIRECTION_SAVE *mRunningRedirection = nullptr;

// The close status of a handle the line opened, else EFI_SUCCESS.
EFI_STATUS PutBackHandle(SHELL_FILE_HANDLE *Current, SHELL_FILE_HANDLE Saved, CONST SPLIT_LIST *Pipe) {
  // An unchanged handle was not opened by this line and belongs to someone else, so it is not
  // closed.
  if (*Current == Saved) {
    return EFI_SUCCESS;
  }
  // A pipe's handles were only lent to the line by ShellApplyRedirection; closing them here would
  // take them from the pipe.
  const bool PipeOwned = Pipe != nullptr && (*Current == Pipe->SplitStdIn || *Current == Pipe->SplitStdOut);
  const EFI_STATUS Status = PipeOwned ? EFI_SUCCESS : gShellProtocolInstance->CloseFile(*Current);
  *Current = Saved;
  return Status;
}

// The saved console goes back first, so nothing prints into the console being closed.
VOID PutBackConsole(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL **Console, EFI_HANDLE *Handle,
                    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *SavedConsole, EFI_HANDLE SavedHandle) {
  if (*Console == SavedConsole) {
    return;
  }
  // The cast back from the protocol pointer requires TextOut to be the first member of
  // SHELL_TEXT_OUT_OVER_FILE.
  auto *TextOut = reinterpret_cast<SHELL_TEXT_OUT_OVER_FILE *>(*Console);
  *Console = SavedConsole;
  *Handle = SavedHandle;
  CloseTextOutOverFile(TextOut);
}

// The system table changes only when a line replaces a console; only then does its CRC need computing.
bool ConsolesReplaced(CONST SHELL_REDIRECTION_SAVE &Saved) {
  return gST->ConIn != Saved.ConIn || gST->ConsoleInHandle != Saved.ConsoleInHandle || gST->ConOut != Saved.ConOut ||
         gST->ConsoleOutHandle != Saved.ConsoleOutHandle || gST->StdErr != Saved.StdErr ||
         gST->StandardErrorHandle != Saved.StandardErrorHandle;
}

}  // namespace

// Cuts the name in place and returns a pointer into Text, or null when it is empty. A leading
// quote lets the name hold blanks: "my log" followed by more text gives my log. Without a closing
// quote the name runs to the end of the text.
CHAR16 *ShellRedirectTargetName(IN OUT CHAR16 *Text) {
  CHAR16 *Name = Text;
  CHAR16 *End = nullptr;
  if (*Name == u'"') {
    ++Name;
    End = StrStr(Name, u"\"");
  } else {
    while (*Name == u' ') {
      ++Name;
    }
    End = StrStr(Name, u" ");
  }
  if (End != nullptr) {
    *End = u'\0';
  }
  return *Name != u'\0' ? Name : nullptr;
}

// Accepts the name with or without percent signs: for %out% the first is skipped, the next becomes
// the terminator, and out remains. Quotes and blanks are then handled as for a file name.
CHAR16 *ShellRedirectVariableName(IN OUT CHAR16 *Text) {
  CHAR16 *Name = *Text == u'%' ? Text + 1 : Text;
  if (CHAR16 *Percent = StrStr(Name, u"%"); Percent != nullptr) {
    *Percent = u'\0';
  }
  return ShellRedirectTargetName(Name);
}

// On success the caller owes a ShellUndoRedirection with the same Saved. On failure everything has
// already been put back, and with null Parameters *Saved is not even filled in.
EFI_STATUS ShellApplyRedirection(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, IN OUT CHAR16 *CmdLine,
                                 OUT SHELL_REDIRECTION_SAVE *Saved) {
  mStdInIsAscii = FALSE;
  if (Parameters == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Saved = {gST->ConIn,         gST->ConsoleInHandle,     gST->ConOut,       gST->ConsoleOutHandle,
            gST->StdErr,        gST->StandardErrorHandle, Parameters->StdIn, Parameters->StdOut,
            Parameters->StdErr, {nullptr, nullptr},       EFI_SUCCESS,       nullptr};
  // Done after the save, so the undo restores the handles from before the pipe, and before
  // parsing, so an operator can still replace a stream the pipe leaves free.
  if (SPLIT_LIST *Pipe = ShellRunningPipe(); Pipe != nullptr) {
    Parameters->StdIn = Pipe->SplitStdIn != nullptr ? Pipe->SplitStdIn : Parameters->StdIn;
    Parameters->StdOut = Pipe->SplitStdOut != nullptr ? Pipe->SplitStdOut : Parameters->StdOut;
  }
  BOOLEAN Redundant = FALSE;
  EFI_STATUS Status = ParseAndApply(Parameters, CmdLine, &Redundant);
  if (ConsolesReplaced(*Saved)) {
    ShellUpdateSystemTableCrc(gST);
  }
  if (!EFI_ERROR(Status)) {
    // Compared with the saved handles, so a pipe's output counts as well as a redirected one; null
    // marks an output the line did not change.
    Saved->Outputs[0] = Parameters->StdOut != Saved->StdOut ? Parameters->StdOut : nullptr;
    Saved->Outputs[1] = Parameters->StdErr != Saved->ParametersStdErr ? Parameters->StdErr : nullptr;
    Saved->Outer = mRunningRedirection;
    mRunningRedirection = Saved;
    return EFI_SUCCESS;
  }
  // Saved is not yet in the chain here, so this undo leaves mRunningRedirection alone.
  ShellUndoRedirection(Parameters, Saved);
  // Running out of pool is no fault of the redirection (the line may have none): the caller reports the status.
  if (Status != EFI_OUT_OF_RESOURCES) {
    ShellPrintHiiAt(-1, -1, nullptr, Redundant ? STR_SHELL_REDUNDANT_REDIRECTION : STR_SHELL_UNABLE_TO_REDIRECT,
                    ShellInfoObject.HiiHandle);
  }
  return Status;
}

VOID ShellNoteFailedWrite(IN SHELL_FILE_HANDLE Handle, IN EFI_STATUS Status) {
  // The whole chain is searched because an inner line may write to an output inherited from an
  // outer one; the failure then belongs to the outer record. Only the first failure of each line
  // is kept.
  for (SHELL_REDIRECTION_SAVE *Line = mRunningRedirection; Line != nullptr; Line = Line->Outer) {
    if ((Handle == Line->Outputs[0] || Handle == Line->Outputs[1]) && !EFI_ERROR(Line->WriteStatus)) {
      Line->WriteStatus = Status;
    }
  }
}

EFI_STATUS ShellUndoRedirection(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, IN SHELL_REDIRECTION_SAVE *Saved) {
  if (mRunningRedirection == Saved) {
    mRunningRedirection = Saved->Outer;
  }
  // Must be taken before anything is restored; afterwards the system table equals the save and the
  // CRC update would be skipped.
  const bool Replaced = ConsolesReplaced(*Saved);
  // The pipe that was running at the apply must still be the running one, or PutBackHandle would
  // not recognise its handles and would close them.
  CONST SPLIT_LIST *Pipe = ShellRunningPipe();
  PutBackHandle(&Parameters->StdIn, Saved->StdIn, Pipe);
  const EFI_STATUS OutClosed = PutBackHandle(&Parameters->StdOut, Saved->StdOut, Pipe);
  const EFI_STATUS ErrClosed = PutBackHandle(&Parameters->StdErr, Saved->ParametersStdErr, Pipe);
  if (gST->ConIn != Saved->ConIn) {
    // As with the output consoles, the cast relies on TextIn being the first member of its
    // structure.
    auto *TextIn = reinterpret_cast<SHELL_TEXT_IN_OVER_FILE *>(gST->ConIn);
    gST->ConIn = Saved->ConIn;
    gST->ConsoleInHandle = Saved->ConsoleInHandle;
    CloseTextInOverFile(TextIn);
  }
  PutBackConsole(&gST->ConOut, &gST->ConsoleOutHandle, Saved->ConOut, Saved->ConsoleOutHandle);
  PutBackConsole(&gST->StdErr, &gST->StandardErrorHandle, Saved->StdErr, Saved->StandardErrorHandle);
  if (Replaced) {
    ShellUpdateSystemTableCrc(gST);
  }
  // A write that failed while the line ran outranks a failed close, and output outranks error
  // output; a failure to close the input is not reported.
  if (EFI_ERROR(Saved->WriteStatus)) {
    return Saved->WriteStatus;
  }
  return EFI_ERROR(OutClosed) ? OutClosed : ErrClosed;
}
