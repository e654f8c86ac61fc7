// Files over shell variables: writes append to the variable, reads return its value, closing cuts one
// trailing line end that the writer's last line left.
#include <Guid/ShellVariableGuid.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "FileHandleMembers.h"
#include "FileHandleWrappers.h"
#include "ShellEnvVar.h"

using namespace ShellFileMember;

namespace {

constexpr UINT32 kVolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNonVolatileAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

SHELL_ENVIRONMENT_FILE *Environment(EFI_FILE_PROTOCOL *This) {
  return reinterpret_cast<SHELL_ENVIRONMENT_FILE *>(This);
}

// SetVariable refuses to rewrite an existing variable under different attributes, so the choice
// has to agree with how the variable is stored.
UINT32 AttributesFor(BOOLEAN Volatile) {
  return Volatile ? kVolatileAttributes : kNonVolatileAttributes;
}

// The whole value in a zeroed pool buffer with Extra spare bytes after it; Value is NULL on failure.
struct VALUE {
  UINT8 *Data;
  UINTN Size;
  UINT32 Attributes;
};

EFI_STATUS ReadValue(CONST CHAR16 *Name, UINTN Extra, VALUE *Value) {
  *Value = {};
  // Asked with a size of 0 and no buffer, the firmware answers EFI_BUFFER_TOO_SMALL for an
  // existing variable and puts the needed size in Value->Size. A plain success has no data to
  // fetch and counts as not found.
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, nullptr, &Value->Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  // The Extra bytes stay zero after the second read, so a caller can append there or rely on a NUL
  // behind the value.
  Value->Data = static_cast<UINT8 *>(PoolAllocZero(Value->Size + Extra));
  if (Value->Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status =
      gRT->GetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, &Value->Attributes, &Value->Size, Value->Data);
  if (EFI_ERROR(Status)) {
    PoolFree(Value->Data);
    *Value = {};
  }
  return Status;
}

VOID FreeValue(VALUE *Value) {
  if (Value->Data != nullptr) {
    PoolFree(Value->Data);
  }
}

// Storage first, then the list; a list entry that fails leaves storage written, as a later load would.
EFI_STATUS Store(CONST CHAR16 *Name, CONST UINT8 *Data, UINTN Size, UINT32 Attributes) {
  EFI_STATUS Status =
      gRT->SetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, Attributes, Size, const_cast<UINT8 *>(Data));
  if (!EFI_ERROR(Status)) {
    // The variable is stored without a terminator, while the list gets one character more, so Data
    // must have two zero bytes after Size. For "ab" that is 4 bytes stored and 6 handed to the
    // list.
    Status = ShellEnvListAdd(Name, reinterpret_cast<CONST CHAR16 *>(Data), Size + sizeof(CHAR16), Attributes);
  }
  return Status;
}

// Every read continues where the last one ended, so a reader that loops to an empty read stops.
EFI_STATUS EFIAPI EnvironmentRead(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer) {
  SHELL_ENVIRONMENT_FILE *File = Environment(This);
  VALUE Value;
  EFI_STATUS Status = ReadValue(File->Name, 0, &Value);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // ReadPosition can lie past the end when the variable shrank between reads; the plain
  // subtraction would then wrap.
  UINTN Left = Value.Size > File->ReadPosition ? Value.Size - File->ReadPosition : 0;
  // There are no partial reads: a buffer smaller than the rest gets the needed size and the
  // position stays put, so the caller can retry. With 10 bytes left, a 6-byte buffer is answered
  // by EFI_BUFFER_TOO_SMALL and 10.
  if (*BufferSize < Left) {
    Status = EFI_BUFFER_TOO_SMALL;
  } else if (Left > 0) {
    CopyMem(Buffer, Value.Data + File->ReadPosition, Left);
    File->ReadPosition += Left;
  }
  *BufferSize = Left;
  FreeValue(&Value);
  return Status;
}

EFI_STATUS EFIAPI EnvironmentWrite(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  SHELL_ENVIRONMENT_FILE *File = Environment(This);
  VALUE Old;
  EFI_STATUS Status = ReadValue(File->Name, *BufferSize + sizeof(CHAR16), &Old);
  // A first write finds no variable. ReadValue has left Old.Size at 0, so the text lands at the
  // start of the fresh buffer.
  if (Status == EFI_NOT_FOUND) {
    Old.Data = static_cast<UINT8 *>(PoolAllocZero(*BufferSize + sizeof(CHAR16)));
    Status = Old.Data == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CopyMem(Old.Data + Old.Size, Buffer, *BufferSize);
  Status = Store(File->Name, Old.Data, Old.Size + *BufferSize, AttributesFor(File->Volatile));
  FreeValue(&Old);
  return Status;
}

// Runs at every close, also after mere reading, and cuts at most one CR LF pair.
EFI_STATUS Commit(SHELL_ENVIRONMENT_FILE *File) {
  // Asked afresh instead of taken from File->Volatile, which dates from the opening.
  BOOLEAN Volatile = FALSE;
  EFI_STATUS Status = ShellEnvVolatileQuery(File->Name, &Volatile);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VALUE Value;
  Status = ReadValue(File->Name, sizeof(CHAR16), &Value);
  // The test below indexes Characters - 2, so it needs two characters; a shorter value stays as
  // stored.
  if (EFI_ERROR(Status) || Value.Size < 2 * sizeof(CHAR16)) {
    FreeValue(&Value);
    return Status;
  }
  CONST CHAR16 *Text = reinterpret_cast<CONST CHAR16 *>(Value.Data);
  UINTN Characters = Value.Size / sizeof(CHAR16);
  if (Text[Characters - 2] == u'\r' && Text[Characters - 1] == u'\n') {
    Value.Size -= 2 * sizeof(CHAR16);
    // The CR's place becomes the terminator that Store passes on: "ab\r\n" shrinks from 8 bytes to
    // 4, and bytes 4 and 5 are zeroed.
    ZeroMem(Value.Data + Value.Size, sizeof(CHAR16));
  }
  Status = Store(File->Name, Value.Data, Value.Size, AttributesFor(Volatile));
  FreeValue(&Value);
  return Status;
}

EFI_STATUS EFIAPI EnvironmentClose(IN EFI_FILE_PROTOCOL *This) {
  EFI_STATUS Status = Commit(Environment(This));
  // The record is freed whatever Commit returned, so This is dead even after an error.
  PoolFree(This);
  return Status;
}

// The list entry goes with the variable, so that GetEnv no longer finds what was deleted.
EFI_STATUS EFIAPI EnvironmentDelete(IN EFI_FILE_PROTOCOL *This) {
  SHELL_ENVIRONMENT_FILE *File = Environment(This);
  gRT->SetVariable(File->Name, &gShellVariableGuid, 0, 0, nullptr);
  ShellEnvListRemove(File->Name);
  return EnvironmentClose(This);
}

constexpr EFI_FILE_PROTOCOL kEnvironmentTable = [] {
  EFI_FILE_PROTOCOL Table = StreamTable(EnvironmentRead, EnvironmentWrite);
  Table.Close = EnvironmentClose;
  Table.Delete = EnvironmentDelete;
  return Table;
}();

}  // namespace

EFI_FILE_PROTOCOL *NewEnvironmentFile(IN CONST CHAR16 *Name) {
  BOOLEAN Volatile = FALSE;
  if (Name == nullptr || EFI_ERROR(ShellEnvVolatileQuery(Name, &Volatile))) {
    return nullptr;
  }
  UINTN NameSize = StrSize(Name);
  // Name is a trailing array sized by the allocation: "path" needs 10 bytes from its offset,
  // terminator included.
  auto *File = static_cast<SHELL_ENVIRONMENT_FILE *>(PoolAllocZero(OFFSET_OF(SHELL_ENVIRONMENT_FILE, Name) + NameSize));
  if (File == nullptr) {
    return nullptr;
  }
  File->File = kEnvironmentTable;
  File->Volatile = Volatile;
  CopyMem(File->Name, Name, NameSize);
  return &File->File;
}
