// Any bytes as login data: every item found lies wholly inside the data with its key and value ended there,
// everything taken or freed leaves no pool behind, a redirection moves the target only to a real port, and the
// hex text of CHAP values keeps to its capacity.
#include <IScsiChapDigest.h>
#include <IScsiRedirect.h>
#include <IScsiTextKeys.h>

#include <cstdlib>
#include <vector>

#include "FakeMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Bytes, UINTN Size) {
  FakeMachine::Get().Reset();
  std::vector<CHAR8> Data(Bytes, Bytes + Size);
  const CHAR8 *Begin = Data.data();
  const CHAR8 *End = Begin + Size;
  EFI_LIST_ENTRY *List = IscsiSplitTextKeys(Data.data(), static_cast<UINT32>(Size));
  if (List != nullptr) {
    for (EFI_LIST_ENTRY *Entry = List->ForwardLink; Entry != List; Entry = Entry->ForwardLink) {
      auto *Pair = reinterpret_cast<ISCSI_KEY_VALUE_PAIR *>(Entry);
      const CHAR8 *Value = Pair->Value;
      if (Pair->Key < Begin || Value <= Pair->Key || Value > End) {
        std::abort();
      }
      while (Value < End && *Value != '\0') {
        Value++;
      }
      if (Value == End) {
        std::abort();  // a value not ended inside the data
      }
    }
    // The first key's every item, then the rest freed.
    const auto *First = reinterpret_cast<ISCSI_KEY_VALUE_PAIR *>(List->ForwardLink);
    if (List->ForwardLink != List) {
      std::vector<CHAR8> Key(First->Key, First->Value);
      while (IscsiTakeTextValue(List, Key.data()) != nullptr) {
      }
    }
    IscsiFreeTextKeys(List);
  }
  std::vector<CHAR8> Redirect(Bytes, Bytes + Size);
  ISCSI_SESSION_SETTINGS Config = {};
  const EFI_STATUS Moved = IscsiTakeRedirect(Redirect.data(), static_cast<UINT32>(Size), &Config);
  if ((Moved == EFI_MEDIA_CHANGED) != (Config.TargetPort != 0)) {
    std::abort();
  }
  if (!FakeMachine::Get().Live.empty()) {
    std::abort();
  }
  std::vector<CHAR8> Text(Bytes, Bytes + Size);
  Text.push_back('\0');
  UINT8 Out[ISCSI_CHAP_RESPONSE_SIZE + 1] = {};
  UINT32 Length = ISCSI_CHAP_RESPONSE_SIZE;
  if (!EFI_ERROR(IscsiHexTextToBytes(Out, &Length, Text.data())) && Length > ISCSI_CHAP_RESPONSE_SIZE) {
    std::abort();
  }
  if (Out[ISCSI_CHAP_RESPONSE_SIZE] != 0) {
    std::abort();
  }
  return 0;
}
