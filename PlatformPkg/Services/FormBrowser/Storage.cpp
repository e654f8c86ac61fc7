/*
 * Holds the values of a form set's storages between their source and the forms. Each storage has
 * two buffers: Edit, which the questions change, and Saved, the state last loaded or submitted;
 * comparing them tells what is unsaved. BindDriver must come first, because block and name/value
 * storages are read and written through the driver's config access, with configuration strings
 * built here, while variable storages go straight to the runtime services. Loading fills both
 * buffers, submitting writes the changed storages and moves Saved forward, and discarding copies
 * Saved back. The string helpers serve the names in those requests as well as temporary texts.
 */
#include "Storage.h"

#include <Protocol/DevicePath.h>

#include "Values.h"

namespace Browser {

// FormBrowserInstall fills this in. It insists on Database only; String and Routing may stay null,
// so code here tests them before use.
constinit HiiProtocols gHii = {};

namespace {

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Node = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  for (;;) {
    // A node's length is in its bytes 2 and 3, low byte first, and counts its own four-byte
    // header.
    const UINTN Length = UINTN(Node[Size + 2]) | UINTN(Node[Size + 3]) << 8;
    // A shorter length is malformed, and a length of 0 would keep the loop on the same node
    // forever. Callers take the 0 as no usable path.
    if (Length < 4) {
      return 0;
    }
    Size += Length;
    // Size has already moved past the node, so its type is Length bytes back. The end node is
    // included: nodes of 12, 6 and 4 bytes give 22.
    if (Node[Size - Length] == END_DEVICE_PATH_TYPE) {
      return Size;
    }
  }
}

// The request for a whole block: header, then one element.
CHAR16 *BlockRequest(const FormSet &Set, const Storage &Store) {
  ConfigWriter Writer;
  WriteConfigHeader(Set, Store, Writer);
  Writer.Text(u"&OFFSET=0&WIDTH=");
  Writer.Hex(Store.Size, 4);
  return Writer.Take();
}

// Without values this is the request that LoadNames sends; with them it is the configuration that
// SubmitStorages routes. The caller frees the result.
CHAR16 *NamesRequest(const FormSet &Set, const Storage &Store, UINTN StoreIndex, bool WithValues) {
  ConfigWriter Writer;
  WriteConfigHeader(Set, Store, Writer);
  for (UINTN Index = 0; Index < Set.NamedValues.Count(); ++Index) {
    const NamedValue &Named = Set.NamedValues[Index];
    if (Named.Storage != StoreIndex) {
      continue;
    }
    CHAR16 *Name = LookupString(Set.HiiHandle, Named.Name);
    // One name that cannot be looked up fails the whole request, rather than leaving a value out
    // unnoticed.
    if (Name == nullptr) {
      return nullptr;
    }
    Writer.Text(u"&");
    Writer.Text(Name);
    Free(Name);
    if (WithValues) {
      Writer.Text(u"=");
      Writer.HexBytes(Store.Edit + Named.Offset, Named.Width, true);
    }
  }
  return Writer.Take();
}

INTN HexDigit(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') {
    return Character - u'0';
  }
  // Setting bit 0x20 turns capitals into small letters: A, 0x41, becomes 0x61 and gives 10.
  if ((Character | 0x20) >= u'a' && (Character | 0x20) <= u'f') {
    return (Character | 0x20) - u'a' + 10;
  }
  return -1;
}

EFI_STATUS LoadBlock(FormSet &Set, Storage &Store) {
  if (Set.Access == nullptr || gHii.Routing == nullptr) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 *Request = BlockRequest(Set, Store);
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;
  EFI_STATUS Status = Set.Access->ExtractConfig(Set.Access, Request, &Progress, &Results);
  // ExtractConfig leaves Progress pointing into the request, so it must not be read after this.
  Free(Request);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Results == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  // ConfigToBlock writes the size back, so it gets a copy and Store.Size keeps its value.
  UINTN Size = Store.Size;
  Status = gHii.Routing->ConfigToBlock(gHii.Routing, Results, Store.Edit, &Size, &Progress);
  Free(Results);
  return Status;
}

EFI_STATUS LoadNames(FormSet &Set, Storage &Store, UINTN StoreIndex) {
  if (Set.Access == nullptr) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 *Request = NamesRequest(Set, Store, StoreIndex, false);
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;
  EFI_STATUS Status = Set.Access->ExtractConfig(Set.Access, Request, &Progress, &Results);
  Free(Request);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Results == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  // One response carries the values of all names asked for; the first name missing or malformed in
  // it ends the loop and fails the load.
  for (UINTN Index = 0; Index < Set.NamedValues.Count() && !EFI_ERROR(Status); ++Index) {
    const NamedValue &Named = Set.NamedValues[Index];
    if (Named.Storage != StoreIndex) {
      continue;
    }
    CHAR16 *Name = LookupString(Set.HiiHandle, Named.Name);
    if (Name == nullptr || !ReadNamedValue(Results, Name, Store.Edit + Named.Offset, Named.Width)) {
      Status = EFI_DEVICE_ERROR;
    }
    Free(Name);
  }
  Free(Results);
  return Status;
}

EFI_STATUS LoadVariable(Storage &Store, bool *Missing) {
  UINTN Size = Store.Size;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gBrowserRt->GetVariable(Store.Name, &Store.Guid, &Attributes, &Size, Store.Edit);
  // A variable that does not exist is no error: Edit stays zeroed and LoadStorage fills in the
  // defaults. A shorter variable likewise leaves zeros behind its end.
  if (Status == EFI_NOT_FOUND) {
    *Missing = true;
    return EFI_SUCCESS;
  }
  if (Status == EFI_BUFFER_TOO_SMALL) {
    // A longer variable: the storage is its beginning.
    UINT8 *Whole = static_cast<UINT8 *>(Allocate(Size));
    if (Whole == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    // The failed first call set Size to the variable's full length, which the new buffer has.
    Status = gBrowserRt->GetVariable(Store.Name, &Store.Guid, &Attributes, &Size, Whole);
    if (!EFI_ERROR(Status)) {
      Copy(Store.Edit, Whole, Store.Size);
    }
    FreeSecret(Whole, Size);
  }
  return Status;
}

}  // namespace

void WriteConfigHeader(const FormSet &Set, const Storage &Store, ConfigWriter &Writer) {
  Writer.Text(u"GUID=");
  Writer.HexBytes(reinterpret_cast<const UINT8 *>(&Store.Guid), sizeof(EFI_GUID), false);
  Writer.Text(u"&NAME=");
  // Each character of the name becomes four hex digits: S is written as 0053.
  for (const CHAR16 *Name = Store.Name; *Name != 0; ++Name) {
    Writer.Hex(*Name, 4);
  }
  Writer.Text(u"&PATH=");
  if (Set.DevicePath != nullptr) {
    Writer.HexBytes(reinterpret_cast<const UINT8 *>(Set.DevicePath), DevicePathSize(Set.DevicePath), false);
  }
}

namespace {

// The first language of the package list, NUL-terminated; FALSE when it has none.
bool FirstLanguage(EFI_HII_HANDLE Handle, CHAR8 (&Languages)[64]) {
  UINTN Size = sizeof(Languages);
  // A language list longer than the 64 bytes makes GetLanguages fail, and the package list then
  // counts as having none.
  if (gHii.String == nullptr || Handle == nullptr ||
      EFI_ERROR(gHii.String->GetLanguages(gHii.String, Handle, Languages, &Size))) {
    return false;
  }
  // Languages are separated by semicolons, so en-US;fr-FR is cut to en-US.
  for (UINTN Index = 0; Index < sizeof(Languages); ++Index) {
    if (Languages[Index] == ';' || Languages[Index] == '\0') {
      Languages[Index] = '\0';
      break;
    }
  }
  Languages[sizeof(Languages) - 1] = '\0';
  return true;
}

}  // namespace

// Returns 0 on failure, an id that LookupString and WipeTemporaryString both pass over.
EFI_STRING_ID NewTemporaryString(EFI_HII_HANDLE Handle, const CHAR16 *Text) {
  CHAR8 Languages[64];
  EFI_STRING_ID Id = 0;
  if (!FirstLanguage(Handle, Languages) ||
      EFI_ERROR(
          gHii.String->NewString(gHii.String, Handle, &Id, Languages, nullptr, const_cast<CHAR16 *>(Text), nullptr))) {
    return 0;
  }
  return Id;
}

VOID WipeTemporaryString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  CHAR8 Languages[64];
  CHAR16 Empty[] = u"";
  if (Id != 0 && FirstLanguage(Handle, Languages)) {
    gHii.String->SetString(gHii.String, Handle, Id, Languages, Empty, nullptr);
  }
}

CHAR16 *LookupString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  CHAR8 Languages[64];
  if (Id == 0 || !FirstLanguage(Handle, Languages)) {
    return nullptr;
  }
  UINTN Size = 0;
  CHAR16 Probe = 0;
  // The call with size 0 is meant to fail: EFI_BUFFER_TOO_SMALL brings the size needed, and
  // another result means there is no text to fetch.
  if (gHii.String->GetString(gHii.String, Languages, Handle, Id, &Probe, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // One zeroed character more than asked for keeps the text terminated. The caller frees it.
  CHAR16 *Text = static_cast<CHAR16 *>(AllocateZero(Size + sizeof(CHAR16)));
  if (Text != nullptr && EFI_ERROR(gHii.String->GetString(gHii.String, Languages, Handle, Id, Text, &Size, nullptr))) {
    Free(Text);
    Text = nullptr;
  }
  return Text;
}

EFI_STATUS BindDriver(FormSet &Set) {
  if (gHii.Database == nullptr) {
    return EFI_NOT_READY;
  }
  EFI_HANDLE Driver = nullptr;
  if (EFI_ERROR(gHii.Database->GetPackageListHandle(gHii.Database, Set.HiiHandle, &Driver)) || Driver == nullptr) {
    return EFI_SUCCESS;  // forms without a driver: only questions without storage work
  }
  Set.DriverHandle = Driver;
  VOID *Interface = nullptr;
  // Without this protocol Access stays null: block and name/value storages then fail to load with
  // EFI_UNSUPPORTED, while variables still load.
  if (!EFI_ERROR(gBrowserBs->HandleProtocol(Driver, &gEfiHiiConfigAccessProtocolGuid, &Interface))) {
    Set.Access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Interface);
  }
  if (!EFI_ERROR(gBrowserBs->HandleProtocol(Driver, &gEfiDevicePathProtocolGuid, &Interface))) {
    const UINTN Size = DevicePathSize(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Interface));
    if (Size != 0) {
      // The form set keeps a copy of its own, so the path in later requests does not depend on the
      // driver's memory.
      Set.DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Duplicate(Interface, Size));
      if (Set.DevicePath == nullptr) {
        return EFI_OUT_OF_RESOURCES;
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS LoadStorage(FormSet &Set, UINTN Index) {
  Storage &Store = Set.Storages[Index];
  // An empty storage keeps null buffers; the other functions copy or compare zero bytes of it or
  // skip it.
  if (Store.Size == 0) {
    return EFI_SUCCESS;
  }
  Store.Edit = static_cast<UINT8 *>(AllocateZero(Store.Size));
  Store.Saved = static_cast<UINT8 *>(AllocateZero(Store.Size));
  // On this and later failures the buffers stay with the storage, for ReleaseFormSet to free.
  if (Store.Edit == nullptr || Store.Saved == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  bool Missing = false;
  const EFI_STATUS Status = Store.Kind == StorageKind::Buffer ? LoadBlock(Set, Store)
                            : Store.Kind == StorageKind::Efi  ? LoadVariable(Store, &Missing)
                                                              : LoadNames(Set, Store, Index);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Missing) {
    // The index limits the defaults to this storage, since others may not be loaded yet or may
    // hold edited values carried over by a reload.
    ApplyDefaults(Set, EFI_HII_DEFAULT_CLASS_STANDARD, kNone, UINT32(Index));
  }
  // Copied after the defaults, so a missing variable filled with them does not count as changed
  // and is not written until an answer differs.
  Copy(Store.Saved, Store.Edit, Store.Size);
  return EFI_SUCCESS;
}

EFI_STATUS LoadStorages(FormSet &Set) {
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    const EFI_STATUS Status = LoadStorage(Set, Index);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS SubmitStorages(FormSet &Set) {
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    Storage &Store = Set.Storages[Index];
    // Unchanged storages are not written, so their driver is not called for nothing.
    if (Store.Size == 0 || CompareMem(Store.Edit, Store.Saved, Store.Size) == 0) {
      continue;
    }
    EFI_STATUS Status;
    if (Store.Kind == StorageKind::Efi) {
      Status = gBrowserRt->SetVariable(Store.Name, &Store.Guid, Store.Attributes, Store.Size, Store.Edit);
    } else if (Set.Access == nullptr || gHii.Routing == nullptr) {
      Status = EFI_UNSUPPORTED;
    } else {
      CHAR16 *Config = nullptr;
      EFI_STRING Progress = nullptr;
      if (Store.Kind == StorageKind::Buffer) {
        CHAR16 *Request = BlockRequest(Set, Store);
        Status = Request == nullptr
                     ? EFI_OUT_OF_RESOURCES
                     : gHii.Routing->BlockToConfig(gHii.Routing, Request, Store.Edit, Store.Size, &Config, &Progress);
        Free(Request);
      } else {
        // Name/value storages have no block to convert; their configuration is built directly from
        // the names and the edited bytes.
        Config = NamesRequest(Set, Store, Index, true);
        Status = Config == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
      }
      if (!EFI_ERROR(Status)) {
        Status = Set.Access->RouteConfig(Set.Access, Config, &Progress);
      }
      Free(Config);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // Saved moves forward per storage. If the second of three fails, the first is already saved,
    // and a repeated submit starts with the second.
    Copy(Store.Saved, Store.Edit, Store.Size);
  }
  return EFI_SUCCESS;
}

VOID DiscardStorages(FormSet &Set) {
  // Only memory changes here; neither the driver nor the variables are touched.
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    Copy(Set.Storages[Index].Edit, Set.Storages[Index].Saved, Set.Storages[Index].Size);
  }
}

bool StoragesChanged(const FormSet &Set) {
  for (UINTN Index = 0; Index < Set.Storages.Count(); ++Index) {
    const Storage &Store = Set.Storages[Index];
    if (CompareMem(Store.Edit, Store.Saved, Store.Size) != 0) {
      return true;
    }
  }
  return false;
}

bool ReadNamedValue(const CHAR16 *Response, const CHAR16 *Name, UINT8 *Value, UINTN Width) {
  const UINTN NameLength = StrLen(Name);
  for (const CHAR16 *At = Response; *At != 0; ++At) {
    // The & before and the = after make it a whole name: Size does not match inside SizeMax. The =
    // is looked at only after the name matched, so the read stays within the string.
    if (*At != u'&' || StrnCompare(At + 1, Name, NameLength) != 0 || At[1 + NameLength] != u'=') {
      continue;
    }
    const CHAR16 *Digits = At + 2 + NameLength;
    UINTN Count = 0;
    while (HexDigit(Digits[Count]) >= 0) {
      ++Count;
    }
    // No digits, or a character that is neither hex nor the next &, makes the value malformed; the
    // search does not go on to a later match.
    if (Count == 0 || (Digits[Count] != 0 && Digits[Count] != u'&')) {
      return false;
    }
    // The digits are the number, most significant first; extra leading digits must be zero.
    Zero(Value, Width);
    for (UINTN Index = 0; Index < Count; ++Index) {
      // Digits are counted from the right, two to a byte, and the lowest byte is stored first.
      // 1A2B with width 2 puts 0x1A into Value[1] and 0x2B into Value[0].
      const UINTN Nibble = Count - 1 - Index;
      const UINT8 Digit = UINT8(HexDigit(Digits[Index]));
      // With width 1, 0012 is read as 0x12 while 0112 fails, and Value has been zeroed by then.
      if (Nibble / 2 >= Width) {
        if (Digit != 0) {
          return false;
        }
        continue;
      }
      Value[Nibble / 2] |= UINT8(Nibble % 2 == 0 ? Digit : Digit << 4);
    }
    return true;
  }
  return false;
}

EFI_STATUS ExchangeStorage(FormSet &Set, Storage &Store, UINTN *ResultsDataSize, EFI_STRING ResultsData,
                           BOOLEAN Retrieve) {
  if (gHii.Routing == nullptr || Store.Kind == StorageKind::NameValue) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 *Request = BlockRequest(Set, Store);
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STRING Progress = nullptr;
  EFI_STATUS Status;
  if (Retrieve) {
    CHAR16 *Config = nullptr;
    Status = gHii.Routing->BlockToConfig(gHii.Routing, Request, Store.Edit, Store.Size, &Config, &Progress);
    if (!EFI_ERROR(Status)) {
      // The elements, without the header.
      const CHAR16 *Elements = Config;
      // GUID, NAME and PATH come first, so the first &O is the start of &OFFSET; the & itself is
      // dropped as well.
      while (*Elements != 0 && !(Elements[0] == u'&' && Elements[1] == u'O')) {
        ++Elements;
      }
      if (*Elements == u'&') {
        ++Elements;
      }
      // Bytes, with the terminator: ten characters need 22. The caller gets this size back even if
      // its buffer was too small, and can call again.
      const UINTN Size = (StrLen(Elements) + 1) * sizeof(CHAR16);
      if (*ResultsDataSize < Size || ResultsData == nullptr) {
        Status = EFI_BUFFER_TOO_SMALL;
      } else {
        Copy(ResultsData, Elements, Size);
      }
      *ResultsDataSize = Size;
    }
    Free(Config);
  } else {
    UINTN Size = Store.Size;
    // The caller's values go into Edit only; they reach the driver or the variable with the next
    // submit, and a discard takes them back.
    Status = ResultsData == nullptr
                 ? EFI_INVALID_PARAMETER
                 : gHii.Routing->ConfigToBlock(gHii.Routing, ResultsData, Store.Edit, &Size, &Progress);
  }
  Free(Request);
  return Status;
}

}  // namespace Browser
