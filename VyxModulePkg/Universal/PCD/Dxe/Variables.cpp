// Tokens whose values live in UEFI variables: gets copy the variable's bytes over the default, sets write
// the variable (creating it from every default of that variable), and flagged variables are locked.
#include "Service.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/VariableLock.h>

namespace {

// Used for a variable that a set creates, unless the token's head names attributes of its own.
constexpr UINT32 NewVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A resolved view of one variable-backed token. The pointers lead into the database and own
// nothing; Default is writable because gets copy the variable's bytes over it.
struct HII_TOKEN {
  const PCD_VARIABLE_HEAD *Head;
  CHAR16 *Name;
  EFI_GUID *Guid;
  UINT8 *Default;
};

HII_TOKEN HiiTokenOf(BOOLEAN IsPei, UINT32 Word) {
  UINT8 *Db = DatabaseBytes(IsPei);
  const auto *Head = reinterpret_cast<const PCD_VARIABLE_HEAD *>(Db + PcdDatumOffset(Word));
  UINT8 *Default = Db + Head->DefaultOffset;
  // For this kind the bytes at DefaultOffset are not the value but a 32-bit offset into the string
  // table, so one more step is needed.
  if (PcdTokenKind(Word) == (PCD_TYPE_HII | PCD_TYPE_STRING)) {
    Default = StringTable(IsPei) + *reinterpret_cast<UINT32 *>(Default);
  }
  return {Head, reinterpret_cast<CHAR16 *>(StringTable(IsPei) + Head->NameOffset), &GuidTable(IsPei)[Head->GuidIndex],
          Default};
}

// Calls Visit (token number, HII token) for every variable-backed token, earlier phase first.
template <class VISIT>
VOID ForEachHiiToken(VISIT Visit) {
  static constexpr BOOLEAN Phases[] = {TRUE, FALSE};
  for (BOOLEAN IsPei : Phases) {
    const auto &Header = *reinterpret_cast<PCD_DATABASE_HEADER *>(DatabaseBytes(IsPei));
    for (UINTN Local = 0; Local < Header.LocalTokenCount; Local++) {
      UINT32 Word = LocalTokenTable(IsPei)[Local];
      // A bit test and not a comparison, so that tokens of the combined HII and string kind are
      // visited too.
      if ((Word & PCD_TYPE_HII) != 0) {
        // Rebuilds the global number from the local index. With PeiTokenCount 10, local index 2 is
        // token 3 in the earlier phase's database and token 13 in the driver's.
        Visit((IsPei ? 0 : PeiTokenCount) + Local + 1, HiiTokenOf(IsPei, Word));
      }
    }
  }
}

// The bytes a get copies: the typed size, or for a buffer its maximum limited by the variable.
UINTN BytesToCopy(UINTN TokenNumber, UINTN GetSize, UINTN Available) {
  if (GetSize != 0) {
    return GetSize;
  }
  if (PcdDatumType(LookupLocalTokenWord(IsPeiToken(TokenNumber), TokenNumber)) != PCD_DATUM_TYPE_POINTER) {
    return DxePcdGetSize(TokenNumber);  // a buffer get of a token of fixed size
  }
  UINTN MaxSize = 0;
  ReadBufferTokenSize(TokenNumber - 1, &MaxSize);
  // A buffer may be longer than what the variable holds after the token's offset: with a maximum
  // of 64 and 20 bytes available, 20 are copied.
  return MaxSize < Available ? MaxSize : Available;
}

EFI_STATUS WriteVariable(const HII_TOKEN &Token, UINT32 Attributes, UINTN Size, VOID *Data) {
  // Attributes given in the database win over the ones passed in, for new and existing variables
  // alike.
  return gRT->SetVariable(Token.Name, Token.Guid, Token.Head->Attributes != 0 ? Token.Head->Attributes : Attributes,
                          Size, Data);
}

}  // namespace

// Asks for the variable with size 0 first: a "too small" answer proves that it exists and gives
// its length, while "not found" leaves the default as the answer. The bytes are copied into the
// database, so the returned pointer outlives the temporary buffer.
VOID *ReadHiiTokenValue(IN BOOLEAN IsPei, IN UINTN TokenNumber, IN UINT32 Word, IN UINTN GetSize) {
  HII_TOKEN Token = HiiTokenOf(IsPei, Word);
  UINTN Size = 0;
  EFI_STATUS Status = gRT->GetVariable(Token.Name, Token.Guid, nullptr, &Size, nullptr);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    auto *Buffer = static_cast<UINT8 *>(PoolAlloc(Size));
    ASSERT_TEXT(Buffer != nullptr, "Buffer != ((void *) 0)");
    if (Buffer == nullptr) {
      return Token.Default;
    }
    Status = gRT->GetVariable(Token.Name, Token.Guid, nullptr, &Size, Buffer);
    ASSERT_TEXT(Status == EFI_SUCCESS, "Status == 0");
    UINTN Offset = Token.Head->VariableOffset;
    // A variable too short for the token leaves the default untouched: offset 6 and a four-byte
    // get need 10 bytes, so one of 8 is ignored. The test also keeps Size - Offset from wrapping
    // below zero.
    if (!EFI_ERROR(Status) && Size >= GetSize + Offset) {
      CopyMem(Token.Default, Buffer + Offset, BytesToCopy(TokenNumber, GetSize, Size - Offset));
    }
    PoolFree(Buffer);
  } else {
    ASSERT_TEXT(Status == EFI_NOT_FOUND, "Status == ((RETURN_STATUS)(0x8000000000000000ULL | (14)))");
  }
  return Token.Default;
}

// Rewrites the whole variable, because several tokens can share one. The other bytes come from the
// existing variable or, when there is none yet, from the defaults of every token in it; then this
// token's bytes are laid over them.
EFI_STATUS WriteHiiTokenValue(IN BOOLEAN IsPei, IN UINT32 Word, IN CONST VOID *Data, IN UINTN Size) {
  HII_TOKEN Token = HiiTokenOf(IsPei, Word);
  UINTN Offset = Token.Head->VariableOffset;
  UINTN VariableSize = 0;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable(Token.Name, Token.Guid, &Attributes, &VariableSize, nullptr);
  // With size 0, these two answers mean "exists" and "does not exist". Anything else is a real
  // failure and goes back to the caller before a buffer is allocated.
  if (Status != EFI_BUFFER_TOO_SMALL && Status != EFI_NOT_FOUND) {
    return Status;
  }
  BOOLEAN Exists = Status == EFI_BUFFER_TOO_SMALL;
  UINTN NewSize = VariableSize;
  if (!Exists) {
    // This pass has no buffer and only measures; the second one, below, fills the buffer allocated
    // from its result.
    CollectHiiVariableDefaults(Token.Guid, Token.Name, &NewSize, nullptr);
    Attributes = NewVariableAttributes;
  }
  // The variable grows if the token ends beyond it: 8 existing bytes, offset 6 and size 4 give 10.
  // The zeroed allocation makes bytes that no source covers read as 0.
  NewSize = NewSize > Offset + Size ? NewSize : Offset + Size;
  auto *Buffer = static_cast<UINT8 *>(PoolAllocZero(NewSize));
  ASSERT_NOT_NULL(Buffer);
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Exists) {
    Status = gRT->GetVariable(Token.Name, Token.Guid, &Attributes, &VariableSize, Buffer);
    ASSERT_EFI_ERROR(Status);
  } else {
    UINTN DefaultsSize = 0;
    CollectHiiVariableDefaults(Token.Guid, Token.Name, &DefaultsSize, Buffer);
    Status = EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    CopyMem(Buffer + Offset, Data, Size);
    Status = WriteVariable(Token, Attributes, NewSize, Buffer);
  }
  PoolFree(Buffer);
  return Status;
}

// Size becomes the end of the furthest token, not the sum of sizes: tokens at offset 0 with 4
// bytes and at offset 8 with 2 give 10. The gap is not written, so the caller must clear the
// buffer, which needs the length that a measuring call reports.
VOID CollectHiiVariableDefaults(IN CONST EFI_GUID *VariableGuid, IN CONST CHAR16 *VariableName, OUT UINTN *Size,
                                OUT UINT8 *Buffer OPTIONAL) {
  *Size = 0;
  ForEachHiiToken([&](UINTN TokenNumber, const HII_TOKEN &Token) {
    // The same name under another GUID is a different variable, so both must match.
    if (!GuidEquals(Token.Guid, VariableGuid) || StrCompare(Token.Name, VariableName) != 0) {
      return;
    }
    UINTN TokenSize = DxePcdGetSize(TokenNumber);
    UINTN End = Token.Head->VariableOffset + TokenSize;
    *Size = End > *Size ? End : *Size;
    if (Buffer != nullptr) {
      CopyMem(Buffer + Token.Head->VariableOffset, Token.Default, TokenSize);
    }
  });
}

VOID EFIAPI LockHiiVariables(IN EFI_EVENT Event, IN VOID *Context) {
  (VOID) Event;
  (VOID) Context;
  VARIABLE_LOCK_PROTOCOL *Lock = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gVariableLockProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Lock)))) {
    return;
  }
  ForEachHiiToken([&](UINTN, const HII_TOKEN &Token) {
    // The lock applies to the variable, so one flagged token also locks the bytes of the others
    // that share it.
    if ((Token.Head->Property & PCD_VARIABLE_PROPERTY_LOCK) != 0) {
      EFI_STATUS Status = Lock->LockVariable(Lock, Token.Name, Token.Guid);
      ASSERT_EFI_ERROR(Status);
    }
  });
}
