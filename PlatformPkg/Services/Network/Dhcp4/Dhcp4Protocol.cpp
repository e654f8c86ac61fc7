// EFI_DHCP4_PROTOCOL on each child. Members run at TPL_CALLBACK. Start with an event returns at once and
// signals the event when the client is bound or has given up; Start without one runs the client to its end.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Dhcp4Impl.h"
#include "ServiceDriver.h"

namespace {

// How long a blocking Start rests between looks at the card, in microseconds.
constexpr UINTN kBlockingPollStall = 1000;

// Frees each option and then the array, and leaves an empty list so that a second call does
// nothing. OptionCount must not exceed the number of entries that were allocated.
VOID FreeOptions(EFI_DHCP4_CONFIG_DATA &Config) {
  if (Config.OptionList != nullptr) {
    for (UINT32 Index = 0; Index < Config.OptionCount; Index++) {
      PoolFree(Config.OptionList[Index]);
    }
    PoolFree(Config.OptionList);
  }
  Config.OptionList = nullptr;
  Config.OptionCount = 0;
}

// Copies the caller's time-outs (or the defaults) for a phase; FALSE when they make no sense.
BOOLEAN TakeTimeouts(UINT32 &Count, UINT32 *&Pointer, UINT32 *Into) {
  // A count of 0 selects the defaults, whatever Pointer holds.
  if (Count == 0) {
    Count = DHCP4_DEFAULT_TRIES;
    CopyMem(Into, DHCP4_DEFAULT_TIMEOUTS, sizeof DHCP4_DEFAULT_TIMEOUTS);
  } else if (Count > DHCP4_MAX_TRIES || Pointer == nullptr) {
    return FALSE;
  } else {
    for (UINT32 Index = 0; Index < Count; Index++) {
      // Zero time-outs are refused, so each try lasts at least a second.
      if (Pointer[Index] == 0) {
        return FALSE;
      }
      Into[Index] = Pointer[Index];
    }
  }
  // From here the configuration refers to the child's own array, so the caller may free or reuse
  // its own.
  Pointer = Into;
  return TRUE;
}

// Works on a local copy of the structure and replaces the child's options only once every
// allocation has succeeded.
EFI_STATUS TakeConfig(DHCP4_INSTANCE *Instance, CONST EFI_DHCP4_CONFIG_DATA *Given) {
  EFI_DHCP4_CONFIG_DATA Config = *Given;
  if (!TakeTimeouts(Config.DiscoverTryCount, Config.DiscoverTimeout, Instance->DiscoverTimeouts) ||
      !TakeTimeouts(Config.RequestTryCount, Config.RequestTimeout, Instance->RequestTimeouts) ||
      (Config.OptionCount != 0 && Config.OptionList == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // Each option costs its data plus a tag and a length byte. The room starts at 1472 - 240 - 32 =
  // 1200 bytes, so four options of 255 data bytes (257 each) leave 172, and a fifth of that size
  // is refused.
  UINT32 Room = DHCP4_MAX_MESSAGE - DHCP4_FIXED_SIZE - 32;  // what the client's own options leave
  for (UINT32 Index = 0; Index < Config.OptionCount; Index++) {
    if (Config.OptionList[Index] == nullptr || Config.OptionList[Index]->Length + 2u > Room) {
      return EFI_INVALID_PARAMETER;
    }
    Room -= Config.OptionList[Index]->Length + 2u;
  }
  EFI_DHCP4_PACKET_OPTION **List = nullptr;
  if (Config.OptionCount != 0) {
    List = static_cast<EFI_DHCP4_PACKET_OPTION **>(PoolAllocZero(Config.OptionCount * sizeof(VOID *)));
    if (List == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINT32 Index = 0; Index < Config.OptionCount; Index++) {
      const UINT32 Size = 2u + Config.OptionList[Index]->Length;
      List[Index] = static_cast<EFI_DHCP4_PACKET_OPTION *>(PoolAllocCopy(Size, Config.OptionList[Index]));
      if (List[Index] == nullptr) {
        // Index is the number of copies made so far, so exactly those are freed together with the
        // new array. The child's own list is not touched.
        Config.OptionList = List;
        Config.OptionCount = Index;
        FreeOptions(Config);
        return EFI_OUT_OF_RESOURCES;
      }
    }
  }
  // The old options go only after the new ones are copied, so a caller may pass back the list it
  // got from GetModeData, which points at these very options.
  FreeOptions(Instance->Config);
  Config.OptionList = List;
  Instance->Config = Config;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetModeData(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_MODE_DATA *Dhcp4ModeData) {
  if (This == nullptr || Dhcp4ModeData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DHCP4_INSTANCE *Instance = Dhcp4InstanceOf(This);
  TplGuard Guard(TPL_CALLBACK);
  ZeroMem(Dhcp4ModeData, sizeof *Dhcp4ModeData);
  Dhcp4ModeData->State = Instance->State;
  // A shallow copy: the option list and time-out pointers still lead to the child's memory. The
  // caller must not free them, and a later Configure may free the options.
  Dhcp4ModeData->ConfigData = Instance->Config;
  CopyMem(Dhcp4ModeData->ClientMacAddress.Addr, Dhcp4ServiceOf(Instance)->Common.StationHw, ETHER_ADDRESS_SIZE);
  // The lease fields stay zero in every other state. ReplyPacket is the child's own packet, not a
  // copy.
  if (Instance->State == Dhcp4Bound) {
    Dhcp4ModeData->ClientAddress = Instance->ClientAddress;
    Dhcp4ModeData->ServerAddress = Instance->ServerAddress;
    Dhcp4ModeData->RouterAddress = Instance->RouterAddress;
    Dhcp4ModeData->SubnetMask = Instance->SubnetMask;
    Dhcp4ModeData->LeaseTime = Instance->LeaseTime;
    Dhcp4ModeData->ReplyPacket = Instance->Reply;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Configure(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_CONFIG_DATA *Dhcp4CfgData) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DHCP4_INSTANCE *Instance = Dhcp4InstanceOf(This);
  DHCP4_SERVICE *Service = Dhcp4ServiceOf(Instance);
  TplGuard Guard(TPL_CALLBACK);
  // TakeConfig frees the option list and rewrites the time-outs, so it must not run while the
  // client is using them.
  if (Instance->State != Dhcp4Stopped && Instance->State != Dhcp4Init && Instance->State != Dhcp4Bound &&
      Instance->State != Dhcp4InitReboot) {
    return EFI_ACCESS_DENIED;  // the client is running
  }
  if (Dhcp4CfgData == nullptr) {
    // A child that does not hold the configuration has nothing to reset, and the call still
    // succeeds.
    if (Service->Active == Instance) {
      Dhcp4ResetInstance(Instance);
    }
    return EFI_SUCCESS;
  }
  if (Service->Active != nullptr && Service->Active != Instance) {
    return EFI_ACCESS_DENIED;  // another child holds the configuration
  }
  const EFI_STATUS Status = TakeConfig(Instance, Dhcp4CfgData);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Claimed only after TakeConfig succeeds, so a refused configuration does not shut out the other
  // children.
  Service->Active = Instance;
  Instance->State = Dhcp4Init;
  return EFI_SUCCESS;
}

// Dhcp4Init is the state that Configure and Release leave behind; a stopped child has to be
// configured again first. With no event, the call polls the network until the client finishes or
// the deadline passes, and returns the client's result.
EFI_STATUS EFIAPI Start(EFI_DHCP4_PROTOCOL *This, EFI_EVENT CompletionEvent) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DHCP4_INSTANCE *Instance = Dhcp4InstanceOf(This);
  {
    // The guard covers only the state check and the launch. It must be gone before the wait below,
    // since work queued at TPL_CALLBACK cannot run while this level is held.
    TplGuard Guard(TPL_CALLBACK);
    if (Instance->State == Dhcp4Stopped) {
      return EFI_NOT_STARTED;
    }
    if (Instance->State != Dhcp4Init && Instance->State != Dhcp4InitReboot) {
      return EFI_ALREADY_STARTED;
    }
    Instance->CompletionEvent = CompletionEvent;
    const EFI_STATUS Status = Dhcp4StartClient(Instance);
    if (EFI_ERROR(Status)) {
      // A failed launch is reported by the return value alone, so the caller's event is forgotten.
      Instance->CompletionEvent = nullptr;
      return Status;
    }
  }
  if (CompletionEvent != nullptr) {
    return EFI_SUCCESS;
  }
  // Every try's time-out and a second to spare bound the wait; the client ends itself before that. The
  // bound is a timer, since a stall may be shorter than it says on some firmware.
  UINT64 Limit = 1;
  // With the default time-outs each phase adds 4 + 8 + 16 + 32 = 60 seconds, so the limit is 121.
  for (UINT32 Index = 0; Index < Instance->Config.DiscoverTryCount; Index++) {
    Limit += Instance->DiscoverTimeouts[Index];
  }
  for (UINT32 Index = 0; Index < Instance->Config.RequestTryCount; Index++) {
    Limit += Instance->RequestTimeouts[Index];
  }
  EFI_EVENT Deadline = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Deadline);
  if (!EFI_ERROR(Status)) {
    // Timers count in 100-ns units, 10000000 to the second.
    Status = gBS->SetTimer(Deadline, TimerRelative, Limit * 10000000);
  }
  // If the timer could not be created or set, the loop is skipped and the client is ended below
  // with that error. Without a deadline the wait would have no bound of its own.
  while (!EFI_ERROR(Status) && !Instance->Finished && gBS->CheckEvent(Deadline) == EFI_NOT_READY) {
    EFI_MANAGED_NETWORK_PROTOCOL *Mnp = Dhcp4ServiceOf(Instance)->Common.Link.Mnp;
    // Polling moves received frames along faster than waiting for the network driver's own timer
    // would.
    Mnp->Poll(Mnp);
    gBS->Stall(kBlockingPollStall);
  }
  if (Deadline != nullptr) {
    gBS->CloseEvent(Deadline);
  }
  // Reached when the deadline passed or the timer failed. The client must be ended here, or it
  // would go on running after a blocking Start had returned.
  if (!Instance->Finished) {
    TplGuard Guard(TPL_CALLBACK);
    Dhcp4FinishClient(Instance, EFI_ERROR(Status) ? Status : EFI_TIMEOUT);
  }
  return Instance->Result;
}

EFI_STATUS EFIAPI RenewRebind(EFI_DHCP4_PROTOCOL *This, BOOLEAN, EFI_EVENT) {
  // Leases are kept for the life of a boot; this client does not renew them.
  return This == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

// The child goes back to Dhcp4Init even if sending fails, and the status only tells the caller
// about the sending. The configuration stays, so Start may follow without another Configure.
EFI_STATUS EFIAPI Release(EFI_DHCP4_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DHCP4_INSTANCE *Instance = Dhcp4InstanceOf(This);
  TplGuard Guard(TPL_CALLBACK);
  if (Instance->State != Dhcp4Bound) {
    return EFI_ACCESS_DENIED;
  }
  // Sent before the packets are dropped and the state changes, while the lease data is still in
  // place.
  const EFI_STATUS Status = Dhcp4SendRelease(Instance);
  Dhcp4DropPackets(Instance);
  Instance->State = Dhcp4Init;
  return Status;
}

// Ends a running client with EFI_ABORTED, so whoever waits on the event is told. The child keeps
// its configuration and its place as the active child; only Configure with NULL or a reset lets
// another child in.
EFI_STATUS EFIAPI Stop(EFI_DHCP4_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DHCP4_INSTANCE *Instance = Dhcp4InstanceOf(This);
  TplGuard Guard(TPL_CALLBACK);
  if (Instance->State == Dhcp4Selecting || Instance->State == Dhcp4Requesting) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
  }
  Dhcp4DropPackets(Instance);
  Instance->State = Dhcp4Stopped;
  return EFI_SUCCESS;
}

// Carries the growing message through the option walk. Length counts from the BOOTP header, so it
// starts at the fixed size, and Full records that some option did not fit.
struct BUILD_CONTEXT {
  UINT8 *Out;
  UINT32 Length;
  UINT32 Room;
  UINT32 DeleteCount;
  CONST UINT8 *DeleteList;
  UINT32 AppendCount;
  EFI_DHCP4_PACKET_OPTION **AppendList;
  BOOLEAN Full;
};

// Tells whether a seed option is to be left out, either because it is deleted or because an
// appended option with the same tag takes its place.
BOOLEAN Listed(CONST BUILD_CONTEXT &Build, UINT8 Tag) {
  for (UINT32 Index = 0; Index < Build.DeleteCount; Index++) {
    if (Build.DeleteList[Index] == Tag) {
      return TRUE;
    }
  }
  for (UINT32 Index = 0; Index < Build.AppendCount; Index++) {
    if (Build.AppendList[Index]->OpCode == Tag) {
      return TRUE;  // replaced
    }
  }
  return FALSE;
}

VOID Put(BUILD_CONTEXT &Build, CONST UINT8 *Option) {
  const UINT32 Size = 2u + Option[1];
  // The extra byte is kept for the end tag, so with a Room of 1472 the options may reach 1471.
  // That is why Build can write the end tag without another check.
  if (Build.Length + Size + 1 > Build.Room) {
    Build.Full = TRUE;
    return;
  }
  CopyMem(Build.Out + Build.Length, Option, Size);
  Build.Length += Size;
}

BOOLEAN KeepVisitor(VOID *Context, CONST UINT8 *Option) {
  auto *Build = static_cast<BUILD_CONTEXT *>(Context);
  if (!Listed(*Build, Option[0])) {
    Put(*Build, Option);
  }
  // The walk goes on even when the room has run out, so a FALSE from Dhcp4WalkOptions can only
  // mean malformed options.
  return TRUE;
}

// Copies the seed's fixed part, then the seed options that are neither deleted nor replaced, then
// the appended ones in their given order. The work is done in a scratch buffer of the largest
// size, and the new packet is made from it at its true length.
EFI_STATUS EFIAPI Build(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *SeedPacket, UINT32 DeleteCount, UINT8 *DeleteList,
                        UINT32 AppendCount, EFI_DHCP4_PACKET_OPTION *AppendList[], EFI_DHCP4_PACKET **NewPacket) {
  if (This == nullptr || SeedPacket == nullptr || NewPacket == nullptr || SeedPacket->Length < DHCP4_FIXED_SIZE ||
      SeedPacket->Length > SeedPacket->Size || SeedPacket->Dhcp4.Magik != DHCP4_MAGIC ||
      (DeleteCount != 0 && DeleteList == nullptr) || (AppendCount != 0 && AppendList == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINT32 Index = 0; Index < AppendCount; Index++) {
    if (AppendList[Index] == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  auto *Out = static_cast<UINT8 *>(PoolAllocZero(DHCP4_MAX_MESSAGE));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Out, &SeedPacket->Dhcp4, DHCP4_FIXED_SIZE);
  BUILD_CONTEXT Context = {Out,        DHCP4_FIXED_SIZE, DHCP4_MAX_MESSAGE, DeleteCount,
                           DeleteList, AppendCount,      AppendList,        FALSE};
  CONST UINT8 *Options = nullptr;
  const UINT32 Length = Dhcp4PacketOptions(SeedPacket, &Options);
  EFI_STATUS Status = Dhcp4WalkOptions(Options, Length, KeepVisitor, &Context) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  for (UINT32 Index = 0; !EFI_ERROR(Status) && Index < AppendCount; Index++) {
    // The cast relies on the option record being laid out as on the wire: tag, length, data.
    // Appended options are not compared with each other, so two with the same tag both go in.
    Put(Context, reinterpret_cast<CONST UINT8 *>(AppendList[Index]));
  }
  // One skipped option spoils the whole message, so an incomplete packet is never handed out.
  if (!EFI_ERROR(Status) && Context.Full) {
    Status = EFI_BUFFER_TOO_SMALL;
  }
  if (!EFI_ERROR(Status)) {
    Out[Context.Length++] = DHCP4_TAG_END;
    *NewPacket = Dhcp4NewPacket(Out, Context.Length);
    Status = *NewPacket == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  PoolFree(Out);
  return Status;
}

EFI_STATUS EFIAPI TransmitReceive(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *) {
  // Sending packets of the caller's own making is not offered by this client.
  return This == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

struct PARSE_CONTEXT {
  UINT32 Count;
  UINT32 Room;
  EFI_DHCP4_PACKET_OPTION **List;
};

// Counts every option but stores only as many as the list holds, so the caller learns the size it
// needs. The stored pointers lead into the packet, which must outlive them.
BOOLEAN ParseVisitor(VOID *Context, CONST UINT8 *Option) {
  auto *Parse = static_cast<PARSE_CONTEXT *>(Context);
  if (Parse->List != nullptr && Parse->Count < Parse->Room) {
    Parse->List[Parse->Count] = reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(const_cast<UINT8 *>(Option));
  }
  Parse->Count++;
  return TRUE;
}

EFI_STATUS EFIAPI Parse(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *Packet, UINT32 *OptionCount,
                        EFI_DHCP4_PACKET_OPTION *PacketOptionList[]) {
  // Size covers the whole record, including the fields before the message, so it must reach Length
  // bytes past the start of Dhcp4.
  if (This == nullptr || Packet == nullptr || OptionCount == nullptr || Packet->Length > Packet->Size ||
      Packet->Size < OFFSET_OF(EFI_DHCP4_PACKET, Dhcp4) + Packet->Length || Packet->Length < DHCP4_FIXED_SIZE ||
      Packet->Dhcp4.Magik != DHCP4_MAGIC) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINT8 *Options = nullptr;
  const UINT32 Length = Dhcp4PacketOptions(Packet, &Options);
  // On input OptionCount is the capacity of the list; the visitor never writes beyond it.
  PARSE_CONTEXT Context = {0, *OptionCount, PacketOptionList};
  if (!Dhcp4WalkOptions(Options, Length, ParseVisitor, &Context)) {
    return EFI_INVALID_PARAMETER;  // an option runs past the packet
  }
  // A caller can ask for the count first by passing no list: a packet with 5 options then gives
  // EFI_BUFFER_TOO_SMALL and sets the count to 5. Padding and the end tag are not counted.
  const BOOLEAN Fits = Context.Count <= *OptionCount && (PacketOptionList != nullptr || Context.Count == 0);
  *OptionCount = Context.Count;
  return Fits ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL;
}

}  // namespace

// Filled by position, so the functions must stay in the member order of EFI_DHCP4_PROTOCOL.
VOID Dhcp4InitChild(IN LINKED_CHILD *Child) {
  reinterpret_cast<DHCP4_INSTANCE *>(Child)->Protocol = {GetModeData, Configure, Start,           RenewRebind, Release,
                                                         Stop,        Build,     TransmitReceive, Parse};
}

// Serves both Configure with NULL and the driver's reset of a child. The client is ended first,
// while its packets and configuration still exist, and only then is its memory released.
VOID Dhcp4ResetInstance(IN DHCP4_INSTANCE *Instance) {
  if (Instance->State == Dhcp4Selecting || Instance->State == Dhcp4Requesting) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
  }
  Dhcp4DropPackets(Instance);
  FreeOptions(Instance->Config);
  // Clears what FreeOptions leaves, such as the time-out pointers and the caller's callback.
  ZeroMem(&Instance->Config, sizeof Instance->Config);
  Instance->State = Dhcp4Stopped;
  // Lets another child be configured. The test matters because a child that never held the
  // configuration may be reset while a different one is active.
  if (Dhcp4ServiceOf(Instance)->Active == Instance) {
    Dhcp4ServiceOf(Instance)->Active = nullptr;
  }
}
