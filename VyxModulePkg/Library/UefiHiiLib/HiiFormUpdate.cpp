// Reading a handle's forms out of the HII database and splicing run-time op-codes into one of its forms.
// The package lists were published by other drivers, so every length is checked before it is followed.
#include <Library/HiiOpCodeLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

constexpr UINTN ListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN PackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINTN MaxPackageLength = 0xFFFFFF;

struct ExportedList {
  UINT8 *Bytes = nullptr;
  UINTN Length = 0;  // the list's own length, bounded by what was exported
};

EFI_STATUS ExportList(EFI_HII_HANDLE HiiHandle, ExportedList *List) {
  UINTN Size = 0;
  EFI_STATUS Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  List->Bytes = static_cast<UINT8 *>(PoolAlloc(Size));
  if (List->Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Size,
                                            reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List->Bytes));
  if (EFI_ERROR(Status) || Size < ListHeaderSize) {
    PoolFree(List->Bytes);
    List->Bytes = nullptr;
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  List->Length = UnalignedRead32(List->Bytes + sizeof(EFI_GUID));
  if (List->Length > Size || List->Length < ListHeaderSize) {
    List->Length = Size;
  }
  return EFI_SUCCESS;
}

// The length of the package at Offset, or 0 when it is too short or passes the end of the list.
UINTN PackageLengthAt(const ExportedList &List, UINTN Offset) {
  if (Offset + PackageHeaderSize > List.Length) {
    return 0;
  }
  const UINTN Length = UnalignedRead32(List.Bytes + Offset) & MaxPackageLength;
  return Length >= PackageHeaderSize && Length <= List.Length - Offset ? Length : 0;
}

bool IsFormsPackage(const UINT8 *Package) {
  return Package[3] == EFI_HII_PACKAGE_FORMS;
}

// The length of the op-code at Offset of a package, or 0 when it is malformed or passes the package end.
UINTN OpCodeLengthAt(const UINT8 *Package, UINTN PackageLength, UINTN Offset) {
  if (Offset + sizeof(EFI_IFR_OP_HEADER) > PackageLength) {
    return 0;
  }
  const UINTN Length = Package[Offset + 1] & 0x7F;
  return Length >= sizeof(EFI_IFR_OP_HEADER) && Length <= PackageLength - Offset ? Length : 0;
}

const HII_OPCODE_BUFFER *BufferOf(VOID *Handle) {
  return static_cast<const HII_OPCODE_BUFFER *>(Handle);
}

// The first op-code of a buffer, which is the label to look for.
UINTN FirstOpCodeLength(const HII_OPCODE_BUFFER *Buffer) {
  ASSERT(Buffer->Position >= sizeof(EFI_IFR_OP_HEADER));
  const UINTN Length = Buffer->Buffer[1] & 0x7F;
  ASSERT(Length >= sizeof(EFI_IFR_OP_HEADER) && Length <= Buffer->Position);
  return Length;
}

bool IsLabel(const UINT8 *OpCode, UINTN Length, const HII_OPCODE_BUFFER *Label, UINTN LabelLength) {
  return Length == LabelLength && CompareMem(OpCode, Label->Buffer, Length) == 0;
}

struct Splice {
  const EFI_GUID *FormSetGuid;
  EFI_FORM_ID FormId;
  const HII_OPCODE_BUFFER *Start;
  UINTN StartLength;
  const HII_OPCODE_BUFFER *End;  // or nullptr
  UINTN EndLength;
};

// The offset of the end label from Offset on, or 0 when the package has none there.
UINTN FindEndLabel(const Splice &S, const UINT8 *Package, UINTN PackageLength, UINTN Offset) {
  for (UINTN Length; (Length = OpCodeLengthAt(Package, PackageLength, Offset)) != 0; Offset += Length) {
    if (IsLabel(Package + Offset, Length, S.End, S.EndLength)) {
      return Offset;
    }
  }
  return 0;
}

// Writes the rewritten package at Out and answers its length, or 0 when its form holds no matching region.
UINTN RewritePackage(const Splice &S, const UINT8 *Package, UINTN PackageLength, UINT8 *Out) {
  bool InFormSet = S.FormSetGuid == nullptr;
  bool InForm = false;
  UINTN Offset = PackageHeaderSize;
  for (UINTN Length; (Length = OpCodeLengthAt(Package, PackageLength, Offset)) != 0; Offset += Length) {
    const UINT8 *OpCode = Package + Offset;
    if (OpCode[0] == EFI_IFR_FORM_SET_OP && S.FormSetGuid != nullptr) {
      InFormSet = Length >= 2 + sizeof(EFI_GUID) && CompareMem(OpCode + 2, S.FormSetGuid, sizeof(EFI_GUID)) == 0;
    } else if (OpCode[0] == EFI_IFR_FORM_OP || OpCode[0] == EFI_IFR_FORM_MAP_OP) {
      InForm = Length >= 4 && UnalignedRead16(OpCode + 2) == S.FormId;
    }
    if (!InFormSet || !InForm || !IsLabel(OpCode, Length, S.Start, S.StartLength)) {
      continue;
    }
    const UINTN AfterStart = Offset + Length;
    UINTN RestAt = AfterStart;
    if (S.End != nullptr) {
      RestAt = FindEndLabel(S, Package, PackageLength, AfterStart);
      if (RestAt == 0) {
        return 0;
      }
    }
    const UINTN Inserted = S.Start->Position - S.StartLength;
    const UINTN NewLength = AfterStart + Inserted + (PackageLength - RestAt);
    if (NewLength > MaxPackageLength) {
      return 0;
    }
    CopyMem(Out, Package, AfterStart);
    CopyMem(Out + AfterStart, S.Start->Buffer + S.StartLength, Inserted);
    CopyMem(Out + AfterStart + Inserted, Package + RestAt, PackageLength - RestAt);
    UnalignedWrite32(Out, UINT32(NewLength) | (UINT32(Package[3]) << 24));
    return NewLength;
  }
  return 0;
}

}  // namespace

EFI_STATUS EFIAPI HiiListFormSetOpCodes(IN EFI_HII_HANDLE HiiHandle, OUT EFI_IFR_FORM_SET **Buffer,
                                        OUT UINTN *BufferSize) {
  *Buffer = nullptr;
  *BufferSize = 0;
  ExportedList List;
  const EFI_STATUS Status = ExportList(HiiHandle, &List);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Collected = nullptr;
  UINTN CollectedSize = 0;
  bool OutOfPool = false;
  for (UINTN Offset = ListHeaderSize, PackageLength; (PackageLength = PackageLengthAt(List, Offset)) != 0 && !OutOfPool;
       Offset += PackageLength) {
    const UINT8 *Package = List.Bytes + Offset;
    if (!IsFormsPackage(Package)) {
      continue;
    }
    UINTN At = PackageHeaderSize;
    for (UINTN Length; (Length = OpCodeLengthAt(Package, PackageLength, At)) != 0; At += Length) {
      if (Package[At] != EFI_IFR_FORM_SET_OP) {
        continue;
      }
      auto *Grown = static_cast<UINT8 *>(PoolRealloc(CollectedSize, CollectedSize + Length, Collected));
      if (Grown == nullptr) {
        OutOfPool = true;
        break;
      }
      CopyMem(Grown + CollectedSize, Package + At, Length);
      Collected = Grown;
      CollectedSize += Length;
      break;
    }
  }
  PoolFree(List.Bytes);
  *Buffer = reinterpret_cast<EFI_IFR_FORM_SET *>(Collected);
  *BufferSize = CollectedSize;
  if (OutOfPool) {
    return EFI_OUT_OF_RESOURCES;
  }
  return CollectedSize != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HiiUpdateFormAtLabels(IN EFI_HII_HANDLE HiiHandle, IN CONST EFI_GUID *FormSetGuid OPTIONAL,
                                        IN EFI_FORM_ID FormId, IN VOID *StartOpCodeHandle,
                                        IN VOID *EndOpCodeHandle OPTIONAL) {
  ASSERT_NOT_NULL(HiiHandle);
  ASSERT_NOT_NULL(StartOpCodeHandle);
  Splice S{FormSetGuid, FormId, BufferOf(StartOpCodeHandle), 0, BufferOf(EndOpCodeHandle), 0};
  S.StartLength = FirstOpCodeLength(S.Start);
  if (S.End != nullptr) {
    S.EndLength = FirstOpCodeLength(S.End);
  }
  ExportedList List;
  EFI_STATUS Status = ExportList(HiiHandle, &List);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Every forms package may take one insertion, so the new list is sized for all of them.
  UINTN FormsPackages = 0;
  for (UINTN Offset = ListHeaderSize, Length; (Length = PackageLengthAt(List, Offset)) != 0; Offset += Length) {
    FormsPackages += IsFormsPackage(List.Bytes + Offset) ? 1 : 0;
  }
  const UINTN Capacity = List.Length + FormsPackages * (S.Start->Position - S.StartLength);
  auto *NewList = static_cast<UINT8 *>(PoolAllocZero(Capacity));
  if (NewList == nullptr) {
    PoolFree(List.Bytes);
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(NewList, List.Bytes, ListHeaderSize);
  UINTN Out = ListHeaderSize;
  UINTN Offset = ListHeaderSize;
  bool Changed = false;
  for (UINTN Length; (Length = PackageLengthAt(List, Offset)) != 0; Offset += Length) {
    const UINT8 *Package = List.Bytes + Offset;
    const UINTN Rewritten = IsFormsPackage(Package) ? RewritePackage(S, Package, Length, NewList + Out) : 0;
    if (Rewritten != 0) {
      Changed = true;
      Out += Rewritten;
    } else {
      CopyMem(NewList + Out, Package, Length);
      Out += Length;
    }
  }
  // A list whose packages do not fill it is damaged: it is left as it is.
  if (!Changed || Offset != List.Length) {
    Status = EFI_NOT_FOUND;
  } else {
    UnalignedWrite32(NewList + sizeof(EFI_GUID), UINT32(Out));
    Status = gHiiDatabase->UpdatePackageList(gHiiDatabase, HiiHandle,
                                             reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(NewList));
  }
  PoolFree(NewList);
  PoolFree(List.Bytes);
  return Status;
}
