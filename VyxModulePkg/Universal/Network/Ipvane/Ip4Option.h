// IPv4 options: which ones a fragment carries, and whether a received or user-given set is valid.
#pragma once

#include <Uefi.h>

inline constexpr UINT8 IP4_OPTION_EOP = 0;
inline constexpr UINT8 IP4_OPTION_NOP = 1;
inline constexpr UINT8 IP4_OPTION_RR = 7;  // record route
inline constexpr UINT8 IP4_OPTION_LSRR = 0x83;
inline constexpr UINT8 IP4_OPTION_SSRR = 0x89;
inline constexpr UINT8 IP4_OPTION_COPY_MASK = 0x80;

// With Buffer NULL or too short: EFI_BUFFER_TOO_SMALL and the length needed in *BufferLen.
EFI_STATUS Ip4OptionsForFragment(const UINT8 *Options, UINT32 OptionLen, BOOLEAN FirstFragment, UINT8 *Buffer,
                                 UINT32 *BufferLen);
BOOLEAN Ip4CheckOptions(const UINT8 *Options, UINT32 OptionLen, BOOLEAN Received);
