// What the parts of the boot manager library share among themselves.
#pragma once

#include <Library/UefiBootManagerLib.h>

// The handles that carry Protocol (every handle for NULL), freed by the destructor.
class HandleList {
 public:
  explicit HandleList(EFI_GUID *Protocol);
  ~HandleList();
  HandleList(const HandleList &) = delete;
  HandleList &operator=(const HandleList &) = delete;

  UINTN Count() const { return mCount; }
  EFI_HANDLE operator[](UINTN Index) const { return mHandles[Index]; }
  const EFI_HANDLE *begin() const { return mHandles; }
  const EFI_HANDLE *end() const { return mHandles + mCount; }

 private:
  EFI_HANDLE *mHandles = nullptr;
  UINTN mCount = 0;
};

// The interface of Protocol on Handle, or NULL.
VOID *ProtocolOf(EFI_HANDLE Handle, EFI_GUID *Protocol);

// The handle whose device path is the deepest prefix of Path that carries Protocol, with *Remaining the rest.
EFI_HANDLE LocatePathHandle(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL *Path,
                            EFI_DEVICE_PATH_PROTOCOL **Remaining = nullptr);

// The subsystem of an image built for this processor; FALSE for anything else.
bool ReadImageSubsystem(const VOID *Buffer, UINTN BufferSize, UINT16 *Subsystem);

// The first full path of the option's file that holds an image of the option's kind, with the image read into
// *Buffer; NULL (and *Buffer NULL) when there is none.
EFI_DEVICE_PATH_PROTOCOL *FindLoadOptionFile(EFI_DEVICE_PATH_PROTOCOL *FilePath, LOAD_OPTION_TYPE OptionType,
                                             VOID **Buffer, UINTN *Size);

// LoadImage of a file read for a load option; a handle that comes back with a verification refusal is unloaded.
EFI_STATUS LoadOptionImage(EFI_DEVICE_PATH_PROTOCOL *FullPath, VOID *File, UINTN FileSize, EFI_HANDLE *Image);

// Repairs, configures and reconnects what the drivers' health reports ask for; RepairDepth counts the retries.
VOID BmRepairAllControllers(UINTN RepairDepth);

// Start and end records of one boot attempt.
EFI_STATUS BootAttemptRecord(UINTN OptionNumber, bool End);

// TRUE for an option the library made for a device (its optional data is the auto-creation GUID).
bool IsAutoCreated(const LOAD_OPTION_RECORD &Option);

// TRUE when a node is of the given type and sub-type.
bool IsNode(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT8 Type, UINT8 SubType);

// The first-or-next rule of expansion: the first candidate when Previous is NULL, else the one after the
// candidate equal to Previous. Every other candidate is freed.
class NextCandidate {
 public:
  explicit NextCandidate(EFI_DEVICE_PATH_PROTOCOL *Previous) : mPrevious(Previous), mTake(Previous == nullptr) {}
  // Offers a pool path; TRUE when it is the answer (kept in Result), and the search should stop.
  bool Offer(EFI_DEVICE_PATH_PROTOCOL *Candidate);
  EFI_DEVICE_PATH_PROTOCOL *Result() const { return mResult; }

 private:
  EFI_DEVICE_PATH_PROTOCOL *mPrevious;
  bool mTake;
  EFI_DEVICE_PATH_PROTOCOL *mResult = nullptr;
};

// Expansion of a bare block device or file system to the removable-media default file.
EFI_DEVICE_PATH_PROTOCOL *ExpandToDefaultFile(EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_DEVICE_PATH_PROTOCOL *FullPath);
// Expansion of a hard-disk node through the partition cache.
EFI_DEVICE_PATH_PROTOCOL *ExpandHardDrive(EFI_DEVICE_PATH_PROTOCOL *FilePath);
// TRUE for a USB class or USB WWID node, which names a device by what it is rather than where.
bool IsUsbShortNode(const EFI_DEVICE_PATH_PROTOCOL *Node);
// The first USB class or USB WWID node of a path, or NULL.
const EFI_DEVICE_PATH_PROTOCOL *FindUsbShortNode(const EFI_DEVICE_PATH_PROTOCOL *FilePath);
// The devices matching that node, as full paths under the first-or-next rule.
EFI_DEVICE_PATH_PROTOCOL *ExpandUsbShortForm(EFI_DEVICE_PATH_PROTOCOL *FilePath, const EFI_DEVICE_PATH_PROTOCOL *Short,
                                             EFI_DEVICE_PATH_PROTOCOL *FullPath);
// The path of what a load-file instance produces, or NULL.
EFI_DEVICE_PATH_PROTOCOL *ExpandThroughLoadFile(EFI_HANDLE LoadFileHandle, EFI_DEVICE_PATH_PROTOCOL *FilePath);
