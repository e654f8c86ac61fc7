// MD5 for CHAP: the context and the streaming additions. The digest is finished once, by IscsiChapDigest.
#pragma once

#include <Uefi.h>

struct ISCSI_MD5_CONTEXT {
  EFI_STATUS Status;  // EFI_ALREADY_STARTED once the digest is finished
  UINT64 Length;      // bytes hashed
  UINT32 State[4];
  UINT8 Block[64];
  UINTN Count;  // bytes in Block
};

VOID Md5Initialize(OUT ISCSI_MD5_CONTEXT *Context);
// Adds Length bytes; a finished context answers EFI_ALREADY_STARTED.
EFI_STATUS Md5AddBytes(IN OUT ISCSI_MD5_CONTEXT *Context, IN CONST VOID *Data, IN UINTN Length);
// Pads, finishes and writes the 16-byte digest; the context is cleared. EFI_ALREADY_STARTED when it was
// finished already.
EFI_STATUS Md5Finish(IN OUT ISCSI_MD5_CONTEXT *Context, OUT UINT8 *Digest);
