// The form's address texts: dotted decimal one by one or as a list separated by spaces.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>

#include "Ip4Config2Nv.h"

EFI_STATUS Ip4TextToAddress(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address) {
  return NetTextToIp4Address(Text, Address);
}

EFI_STATUS Ip4TextToAddressList(const CHAR16 *Text, EFI_IPv4_ADDRESS **List, UINTN *Count) {
  *List = nullptr;
  *Count = 0;
  UINTN Words = 0;
  for (const CHAR16 *At = Text; At != nullptr && *At != 0; ++At) {
    // Counts a word at each non-space that starts the text or follows a space, so repeated,
    // leading and trailing spaces add nothing.
    Words += *At != u' ' && (At == Text || At[-1] == u' ') ? 1 : 0;
  }
  // Also taken for a null text, which the second loop could not read.
  if (Words == 0) {
    return EFI_SUCCESS;
  }
  auto *Addresses = static_cast<EFI_IPv4_ADDRESS *>(PoolAllocZero(Words * sizeof(EFI_IPv4_ADDRESS)));
  if (Addresses == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Taken = 0;
  for (const CHAR16 *At = Text; *At != 0;) {
    if (*At == u' ') {
      ++At;
      continue;
    }
    CHAR16 Word[IP4_STR_MAX_SIZE] = {};
    UINTN Length = 0;
    for (; At[Length] != 0 && At[Length] != u' '; ++Length) {
      // Characters past the fifteenth are counted but not stored, so the length test below refuses
      // the word. Otherwise 192.168.100.1000 would be cut to the valid 192.168.100.100.
      if (Length < IP4_STR_MAX_SIZE - 1) {
        Word[Length] = At[Length];
      }
    }
    if (Length >= IP4_STR_MAX_SIZE || EFI_ERROR(Ip4TextToAddress(Word, &Addresses[Taken]))) {
      // One bad word rejects the whole list, and the outputs are still null and 0.
      PoolFree(Addresses);
      return EFI_INVALID_PARAMETER;
    }
    ++Taken;
    At += Length;
  }
  *List = Addresses;
  *Count = Taken;
  return EFI_SUCCESS;
}

VOID Ip4AddressToText(const EFI_IPv4_ADDRESS &Address, CHAR16 *Text) {
  UnicodeFormat(Text, IP4_STR_MAX_SIZE * sizeof(CHAR16), u"%d.%d.%d.%d", Address.Addr[0], Address.Addr[1],
                Address.Addr[2], Address.Addr[3]);
}

UINTN Ip4Config2MaskPrefixLength(const EFI_IPv4_ADDRESS &Mask) {
  const INTN Length = NetMaskPrefixLength(NetIp4FromAddress(Mask));
  // The not-contiguous marker must be mapped before it can be taken for a length.
  return Length == IP4_MASK_NOT_CONTIGUOUS ? 0 : UINTN(Length);
}
