/*
 * Walks IPv4 option bytes either to collect the options one fragment carries or to judge whether a
 * set is well formed. Both walks step over single-byte NOPs and options with a length byte until
 * EOP or the end. A malformed length merely ends the collecting walk, while it makes the check
 * fail. Neither keeps state between calls.
 */
#include "Ip4Option.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Ip4Common.h"

EFI_STATUS Ip4OptionsForFragment(const UINT8 *Options, UINT32 OptionLen, BOOLEAN FirstFragment, UINT8 *Buffer,
                                 UINT32 *BufferLen) {
  ASSERT(OptionLen <= IP4_MAX_OPTIONS);
  ASSERT_NOT_NULL(BufferLen);
  UINT8 Carried[IP4_MAX_OPTIONS];
  UINT32 Len = 0;
  for (UINT32 Cur = 0; Cur < OptionLen;) {
    const UINT8 Type = Options[Cur];
    if (Type == IP4_OPTION_EOP) {
      break;
    }
    if (Type == IP4_OPTION_NOP) {
      Carried[Len++] = Type;
      Cur++;
      continue;
    }
    // Options were checked on the way in; a length that would not advance or would overrun ends the walk.
    const UINT32 OptLen = Cur + 1 < OptionLen ? Options[Cur + 1] : 0;
    if (OptLen < 2 || OptLen > OptionLen - Cur) {
      break;
    }
    if (FirstFragment || (Type & IP4_OPTION_COPY_MASK) != 0) {
      // Carried cannot overflow, because Len never runs ahead of Cur, which stays within
      // OptionLen.
      CopyMem(Carried + Len, Options + Cur, OptLen);
      Len += OptLen;
    }
    Cur += OptLen;
  }
  if (Len == 0) {
    *BufferLen = 0;
    return EFI_SUCCESS;
  }
  // Five option bytes get an EOP as the sixth, and Padded becomes 8; the zeroed buffer supplies
  // the last two.
  if ((Len % 4) != 0 && Len < IP4_MAX_OPTIONS) {
    Carried[Len++] = IP4_OPTION_EOP;
  }
  const UINT32 Padded = (Len + 3) & ~3U;
  if (Buffer == nullptr || *BufferLen < Padded) {
    *BufferLen = Padded;
    return EFI_BUFFER_TOO_SMALL;
  }
  ZeroMem(Buffer, Padded);
  CopyMem(Buffer, Carried, Len);
  *BufferLen = Padded;
  return EFI_SUCCESS;
}

BOOLEAN Ip4CheckOptions(const UINT8 *Options, UINT32 OptionLen, BOOLEAN Received) {
  for (UINT32 Cur = 0; Cur < OptionLen;) {
    const UINT8 Type = Options[Cur];
    if (Type == IP4_OPTION_EOP) {
      return TRUE;
    }
    if (Type == IP4_OPTION_NOP) {
      Cur++;
      continue;
    }
    const UINT32 Left = OptionLen - Cur;
    if (Left < 2) {
      return FALSE;
    }
    const UINT32 Len = Options[Cur + 1];
    if (Type == IP4_OPTION_RR || Type == IP4_OPTION_LSRR || Type == IP4_OPTION_SSRR) {
      if (Left < 3) {
        return FALSE;
      }
      const UINT32 Point = Options[Cur + 2];
      // With one address slot Len is 7, so Point is 4 while the slot is free and 8 once it is
      // used.
      if (Len > Left || Len < 3 || (Len - 3) % 4 != 0 || Point > Len + 1 || Point % 4 != 0) {
        return FALSE;
      }
      // A route received must have been followed to its end; one to send must not be started yet.
      if (Type != IP4_OPTION_RR && ((Received && Point != Len + 1) || (!Received && Point != 4))) {
        return FALSE;
      }
    } else if (Len > Left || Len < 2) {
      return FALSE;
    }
    // Len is at least 2 and at most Left here, so the walk advances and cannot pass OptionLen.
    Cur += Len;
  }
  return TRUE;
}
