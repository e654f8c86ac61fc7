// ifconfig: lists, renews and sets the IPv4 configuration of the network interfaces through the
// configuration protocol the IPv4 driver installs beside each IPv4 service binding.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/SortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/Ip4Config2.h>

#include "Network1Commands.h"

namespace {

constexpr CONST CHAR16 *kName = u"ifconfig";

// The entry with the null name ends the table. The value of -s is the rest of the command line in
// one string, which SplitSettings takes apart again.
constexpr SHELL_FLAG_ITEM kIfconfigFlags[] = {{u"-b", ShellFlagPlain},      {u"-l", ShellFlagValue},
                                              {u"-r", ShellFlagValue},      {u"-c", ShellFlagValue},
                                              {u"-s", ShellFlagRestValues}, {nullptr, ShellFlagPlain}};

enum : UINT32 { IfconfigList = 1, IfconfigSet = 2, IfconfigRenew = 3 };

// A keyword is refused as a duplicate when its Flag was seen before, and as a conflict when it
// shares a ConflictFlags bit with a keyword already accepted.
struct SET_RULE {
  CONST CHAR16 *Keyword;
  UINT32 Flag;
  UINT32 ConflictFlags;
};
// static and dhcp share conflict bit 0x1, so whichever comes second is refused; dns has a bit of
// its own and goes with either.
constexpr SET_RULE kSetRules[] = {{u"static", 0x1, 0x1}, {u"dhcp", 0x2, 0x1}, {u"dns", 0x8, 0x4}};

// One interface: its configuration protocol, its information, policy and DNS servers.
struct IFCONFIG_NIC {
  EFI_HANDLE Handle;
  EFI_IP4_CONFIG2_PROTOCOL *Config2;
  // Pool memory that belongs to the job once the entry is stored, as does Dns; FreeJob releases
  // both.
  EFI_IP4_CONFIG2_INTERFACE_INFO *Info;
  UINT32 Policy;
  UINT32 DnsCount;
  // Null when DnsCount is 0.
  EFI_IPv4_ADDRESS *Dns;
};

// Bounds both the array in the job and the loop in Gather; interfaces beyond it are left out.
constexpr UINTN kMostInterfaces = 64;

// The state of one run. It must start zero-filled, because FreeJob relies on NicCount and the null
// pointers to tell what there is to free.
struct IFCONFIG_JOB {
  IFCONFIG_NIC Nics[kMostInterfaces];
  UINTN NicCount;
  // Borrowed, not freed: it points into the argument package or, for -s, at Words[0]. Null selects
  // the interfaces without regard to name.
  CONST CHAR16 *InterfaceName;
  CHAR16 *Words[64];  // for -s: the interface name, then the settings
  UINTN WordCount;
  // The buffer the Words entries point into, so it has to live as long as they are used.
  CHAR16 *SetCopy;
};

void PrintMessage(EFI_STRING_ID Id) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gShellNetwork1HiiHandle, kName);
}

void PrintAddress(const EFI_IPv4_ADDRESS &Address) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_IP_ADDR_BODY, gShellNetwork1HiiHandle, Address.Addr[0],
                  Address.Addr[1], Address.Addr[2], Address.Addr[3]);
}

// Works at whatever stage the run stopped, since only the first NicCount entries are visited. The
// protocol pointers and handles are not owned and are left alone.
void FreeJob(IFCONFIG_JOB *Job) {
  for (UINTN Index = 0; Index < Job->NicCount; Index++) {
    if (Job->Nics[Index].Info != nullptr) {
      PoolFree(Job->Nics[Index].Info);
    }
    if (Job->Nics[Index].Dns != nullptr) {
      PoolFree(Job->Nics[Index].Dns);
    }
  }
  if (Job->SetCopy != nullptr) {
    PoolFree(Job->SetCopy);
  }
  PoolFree(Job);
}

// The interfaces, or the one named; SHELL_NOT_FOUND when their configuration cannot be read.
SHELL_STATUS Gather(IFCONFIG_JOB *Job) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiIp4ServiceBindingProtocolGuid, nullptr, &Count, &Handles))) {
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS Result = SHELL_SUCCESS;
  for (UINTN Index = 0; Index < Count && Job->NicCount < kMostInterfaces; Index++) {
    IFCONFIG_NIC Nic{Handles[Index], nullptr, nullptr, 0, 0, nullptr};
    // With size 0 and no buffer the first GetData is expected to fail with EFI_BUFFER_TOO_SMALL
    // and report the size needed. The information varies in length because it carries the route
    // table.
    UINTN Size = 0;
    if (EFI_ERROR(gBS->HandleProtocol(Nic.Handle, &gEfiIp4Config2ProtocolGuid, (VOID **)&Nic.Config2))) {
      Result = SHELL_NOT_FOUND;
      break;
    }
    EFI_STATUS Status = Nic.Config2->GetData(Nic.Config2, Ip4Config2DataTypeInterfaceInfo, &Size, nullptr);
    if (Status != EFI_BUFFER_TOO_SMALL) {
      Result = EFI_ERROR(Status) ? SHELL_NOT_FOUND : SHELL_SUCCESS;
      break;
    }
    Nic.Info = static_cast<EFI_IP4_CONFIG2_INTERFACE_INFO *>(PoolAllocZero(Size));
    if (Nic.Info == nullptr ||
        EFI_ERROR(Nic.Config2->GetData(Nic.Config2, Ip4Config2DataTypeInterfaceInfo, &Size, Nic.Info))) {
      if (Nic.Info != nullptr) {
        PoolFree(Nic.Info);
      }
      Result = SHELL_NOT_FOUND;
      break;
    }
    // The name is part of the information, so an interface can be passed over only after that has
    // been read. A read failure on an earlier interface therefore ends the search before the named
    // one is reached.
    if (Job->InterfaceName != nullptr && StrCompare(Job->InterfaceName, Nic.Info->Name) != 0) {
      PoolFree(Nic.Info);
      continue;
    }
    UINTN DnsSize = 0;
    Status = Nic.Config2->GetData(Nic.Config2, Ip4Config2DataTypeDnsServer, &DnsSize, nullptr);
    UINTN PolicySize = sizeof(Nic.Policy);
    // The order of these tests matters, as each relies on the ones before it. Having no DNS
    // servers is not a failure: for EFI_NOT_FOUND the comma expression sets DnsSize to 0 and
    // yields false, so the allocation and the second read are skipped and the policy is read next.
    if ((Status != EFI_BUFFER_TOO_SMALL && Status != EFI_NOT_FOUND) ||
        (Status == EFI_NOT_FOUND && (DnsSize = 0, false)) ||
        (DnsSize != 0 && (Nic.Dns = static_cast<EFI_IPv4_ADDRESS *>(PoolAlloc(DnsSize))) == nullptr) ||
        (DnsSize != 0 &&
         EFI_ERROR(Nic.Config2->GetData(Nic.Config2, Ip4Config2DataTypeDnsServer, &DnsSize, Nic.Dns))) ||
        EFI_ERROR(Nic.Config2->GetData(Nic.Config2, Ip4Config2DataTypePolicy, &PolicySize, &Nic.Policy))) {
      // The entry is not in the job yet, so FreeJob would not see these buffers and they are freed
      // here.
      PoolFree(Nic.Info);
      if (Nic.Dns != nullptr) {
        PoolFree(Nic.Dns);
      }
      Result = SHELL_NOT_FOUND;
      break;
    }
    // An IPv4 address takes 4 bytes, so a DnsSize of 8 gives 2 servers.
    Nic.DnsCount = UINT32(DnsSize / sizeof(EFI_IPv4_ADDRESS));
    // Storing the entry hands Info and Dns over to the job. Entries stored before a later failure
    // stay there for FreeJob.
    Job->Nics[Job->NicCount++] = Nic;
    if (Job->InterfaceName != nullptr) {
      break;
    }
  }
  // The breaks in the loop lead here instead of returning, so that the handle buffer is released
  // on failure too.
  gBS->FreePool(Handles);
  return Result;
}

// Prints from what Gather collected; only the media state is asked for afresh. With no interface
// it prints the message and the closing break line.
void List(IFCONFIG_JOB *Job) {
  if (Job->NicCount == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INTERFACE_NOT_FOUND, gShellNetwork1HiiHandle);
  }
  for (UINTN Index = 0; Index < Job->NicCount; Index++) {
    const IFCONFIG_NIC &Nic = Job->Nics[Index];
    const EFI_IP4_CONFIG2_INTERFACE_INFO *Info = Nic.Info;
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_BREAK, gShellNetwork1HiiHandle);
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_IF_NAME, gShellNetwork1HiiHandle, Info->Name);
    EFI_STATUS MediaState = EFI_SUCCESS;
    const EFI_STATUS Status = NetMediaStateWithTimeout(Nic.Handle, 0, &MediaState);
    // A failed query is shown as unknown, apart from a query that worked and found no media.
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_MEDIA_STATE, gShellNetwork1HiiHandle,
                    EFI_ERROR(Status) ? u"Media state unknown"
                                      : (MediaState == EFI_SUCCESS ? u"Media present" : u"Media disconnected"));
    ShellPrintHiiAt(-1, -1, nullptr,
                    Nic.Policy == Ip4Config2PolicyDhcp ? STR_IFCONFIG_INFO_POLICY_DHCP : STR_IFCONFIG_INFO_POLICY_MAN,
                    gShellNetwork1HiiHandle);
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_MAC_ADDR_HEAD, gShellNetwork1HiiHandle);
    // The address field has room for 32 bytes, so a larger reported size is cut to that. A 6-byte
    // address prints 6 values with 5 colons between them.
    const UINT32 MacSize = Info->HwAddressSize < 32 ? Info->HwAddressSize : 32;
    for (UINT32 Byte = 0; Byte < MacSize; Byte++) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_MAC_ADDR_BODY, gShellNetwork1HiiHandle,
                      Info->HwAddress.Addr[Byte]);
      if (Byte + 1 < MacSize) {
        ShellPrintAt(-1, -1, u":");
      }
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_NEWLINE, gShellNetwork1HiiHandle);
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_IP_ADDR_HEAD, gShellNetwork1HiiHandle);
    PrintAddress(Info->StationAddress);
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_SUBNET_MASK_HEAD, gShellNetwork1HiiHandle);
    PrintAddress(Info->SubnetMask);
    // The default route is the one with subnet and mask both 0, and its gateway is the one shown.
    // If several match, the last wins; if none does, the address stays all zeros.
    EFI_IPv4_ADDRESS Gateway{};
    for (UINT32 Route = 0; Route < Info->RouteTableSize; Route++) {
      const EFI_IP4_ROUTE_TABLE &Entry = Info->RouteTable[Route];
      if (NetIp4FromAddress(Entry.SubnetAddress) == 0 && NetIp4FromAddress(Entry.SubnetMask) == 0) {
        Gateway = Entry.GatewayAddress;
      }
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_GATEWAY_HEAD, gShellNetwork1HiiHandle);
    PrintAddress(Gateway);
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_ROUTES_SIZE, gShellNetwork1HiiHandle, Info->RouteTableSize);
    for (UINT32 Route = 0; Route < Info->RouteTableSize; Route++) {
      const EFI_IP4_ROUTE_TABLE &Entry = Info->RouteTable[Route];
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_ROUTES_ENTRY_INDEX, gShellNetwork1HiiHandle, Route);
      // The rows refer to the addresses in Entry without copying them, so they are good only
      // within this pass.
      const struct {
        CONST CHAR16 *Label;
        const EFI_IPv4_ADDRESS &Address;
      } Rows[] = {
          {u"Subnet ", Entry.SubnetAddress}, {u"Netmask", Entry.SubnetMask}, {u"Gateway", Entry.GatewayAddress}};
      for (const auto &Row : Rows) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_ROUTES_ENTRY, gShellNetwork1HiiHandle, Row.Label,
                        Row.Address.Addr[0], Row.Address.Addr[1], Row.Address.Addr[2], Row.Address.Addr[3]);
      }
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_DNS_ADDR_HEAD, gShellNetwork1HiiHandle);
    for (UINT32 Server = 0; Server < Nic.DnsCount; Server++) {
      const EFI_IPv4_ADDRESS &Dns = Nic.Dns[Server];
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_DNS_ADDR_BODY, gShellNetwork1HiiHandle, Dns.Addr[0],
                      Dns.Addr[1], Dns.Addr[2], Dns.Addr[3]);
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INFO_NEWLINE, gShellNetwork1HiiHandle);
    }
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_BREAK, gShellNetwork1HiiHandle);
}

// Prints the message itself on failure, so callers just pass the status on.
SHELL_STATUS SetPolicy(EFI_IP4_CONFIG2_PROTOCOL *Config2, UINT32 Policy) {
  if (EFI_ERROR(Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy))) {
    PrintMessage(STR_GEN_ACCESS_DENIED);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

// Stops at the first interface that refuses the policy; those handled before it keep their new
// setting. Finding no interface is reported but counts as success here, unlike in Set.
SHELL_STATUS Renew(IFCONFIG_JOB *Job) {
  if (Job->NicCount == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INTERFACE_NOT_FOUND, gShellNetwork1HiiHandle);
    return SHELL_SUCCESS;
  }
  for (UINTN Index = 0; Index < Job->NicCount; Index++) {
    IFCONFIG_NIC &Nic = Job->Nics[Index];
    // A named interface goes through static so that DHCP starts again even when it is the policy already.
    if (Job->InterfaceName != nullptr && StrCompare(Job->InterfaceName, Nic.Info->Name) == 0) {
      const SHELL_STATUS Status = SetPolicy(Nic.Config2, Ip4Config2PolicyStatic);
      if (Status != SHELL_SUCCESS) {
        return Status;
      }
    }
    const SHELL_STATUS Status = SetPolicy(Nic.Config2, Ip4Config2PolicyDhcp);
    if (Status != SHELL_SUCCESS) {
      return Status;
    }
  }
  return SHELL_SUCCESS;
}

// Context is the AddressSet flag on the stack of Set, which closes the event before it returns.
VOID EFIAPI IfconfigOnAddressSet(EFI_EVENT, VOID *Context) {
  *static_cast<BOOLEAN *>(Context) = TRUE;
}

// A null Text stands for a word missing from the command line and gets a different message from
// one that does not parse.
SHELL_STATUS ReadAddress(CONST CHAR16 *Text, EFI_IPv4_ADDRESS *Address) {
  if (Text == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_LACK_COMMAND, gShellNetwork1HiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (EFI_ERROR(NetTextToIp4Address(Text, Address))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INVALID_IPADDRESS, gShellNetwork1HiiHandle, Text);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

// The static address with its gateway; the manual address may take a moment to apply (up to 5 s).
SHELL_STATUS SetStatic(EFI_IP4_CONFIG2_PROTOCOL *Config2, CHAR16 **Words, UINTN Left, EFI_EVENT Timer, EFI_EVENT Notify,
                       BOOLEAN *AddressSet) {
  EFI_IP4_CONFIG2_MANUAL_ADDRESS Manual{};
  EFI_IPv4_ADDRESS Gateway{};
  // Left guards the reads past the last word. All three addresses are parsed before anything is
  // changed, so a typing error leaves the interface as it was, and the first failure ends the
  // parsing with a single message.
  SHELL_STATUS Result = ReadAddress(Left > 0 ? Words[0] : nullptr, &Manual.Address);
  if (Result == SHELL_SUCCESS) {
    Result = ReadAddress(Left > 1 ? Words[1] : nullptr, &Manual.SubnetMask);
  }
  if (Result == SHELL_SUCCESS) {
    Result = ReadAddress(Left > 2 ? Words[2] : nullptr, &Gateway);
  }
  if (Result != SHELL_SUCCESS) {
    return Result;
  }
  const IP4_ADDR Mask = NetIp4FromAddress(Manual.SubnetMask);
  const IP4_ADDR Router = NetIp4FromAddress(Gateway);
  // The gateway's host part must be neither all zeros nor all ones. With mask 0xFFFFFF00, host
  // part 0x01 passes while 0x00 and 0xFF are refused. Mask 0xFFFFFFFE leaves one host bit, where
  // both values are usable, so it is exempt. A mask of 0 skips the whole test.
  if (Mask != 0 && (Router == 0 || Router == 0xFFFFFFFF ||
                    (Mask != 0xFFFFFFFE && ((Router & ~Mask) == 0 || (Router & ~Mask) == ~Mask)))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INVALID_GATEWAY, gShellNetwork1HiiHandle, Words[2]);
    return SHELL_INVALID_PARAMETER;
  }
  // The policy has to be static first, because the protocol does not accept a manual address under
  // DHCP.
  Result = SetPolicy(Config2, Ip4Config2PolicyStatic);
  if (Result != SHELL_SUCCESS) {
    return Result;
  }
  *AddressSet = FALSE;
  // Registered before the address is set; otherwise the signal could come before anyone listens
  // and the wait would run to its end.
  if (EFI_ERROR(Config2->RegisterDataNotify(Config2, Ip4Config2DataTypeManualAddress, Notify))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_SET_ADDR_FAILED, gShellNetwork1HiiHandle);
    return SHELL_ACCESS_DENIED;
  }
  EFI_STATUS Status = Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, sizeof(Manual), &Manual);
  // EFI_NOT_READY means the address was accepted but is still being applied; other results are
  // final and need no wait.
  if (Status == EFI_NOT_READY) {
    // Timer units are 100 ns, so 50,000,000 of them make 5 s.
    gBS->SetTimer(Timer, TimerRelative, 50000000);
    while (gBS->CheckEvent(Timer) == EFI_NOT_READY && !*AddressSet) {
      gBS->Stall(1000);
    }
    // The flag decides, not the timer, so an address that is applied just as the time runs out
    // still counts.
    Status = *AddressSet ? EFI_SUCCESS : EFI_NOT_READY;
  }
  // Done on success and failure alike, because Set closes the event afterwards and the protocol
  // must not keep it.
  Config2->UnregisterDataNotify(Config2, Ip4Config2DataTypeManualAddress, Notify);
  // The gateway is set only once the address is in place.
  if (!EFI_ERROR(Status)) {
    Status = Config2->SetData(Config2, Ip4Config2DataTypeGateway, sizeof(Gateway), &Gateway);
  }
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_SET_ADDR_FAILED, gShellNetwork1HiiHandle);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS SetDns(EFI_IP4_CONFIG2_PROTOCOL *Config2, CHAR16 **Words, UINTN Count) {
  // Without words there is still room for one entry, so the pool is not asked for 0 bytes; SetData
  // then gets size 0.
  auto *Servers = static_cast<EFI_IPv4_ADDRESS *>(PoolAllocZero((Count == 0 ? 1 : Count) * sizeof(EFI_IPv4_ADDRESS)));
  if (Servers == nullptr) {
    PrintMessage(STR_GEN_OUT_OF_MEM);
    return SHELL_OUT_OF_RESOURCES;
  }
  SHELL_STATUS Result = SHELL_SUCCESS;
  for (UINTN Index = 0; Index < Count && Result == SHELL_SUCCESS; Index++) {
    Result = ReadAddress(Words[Index], &Servers[Index]);
  }
  // The list is set in one call and only when every word parsed, so one bad address leaves the
  // servers unchanged. Two servers make 8 bytes.
  if (Result == SHELL_SUCCESS &&
      EFI_ERROR(Config2->SetData(Config2, Ip4Config2DataTypeDnsServer, Count * sizeof(EFI_IPv4_ADDRESS), Servers))) {
    PrintMessage(STR_GEN_ACCESS_DENIED);
    Result = SHELL_ACCESS_DENIED;
  }
  PoolFree(Servers);
  return Result;
}

SHELL_STATUS Set(IFCONFIG_JOB *Job) {
  if (Job->NicCount == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_INTERFACE_NOT_FOUND, gShellNetwork1HiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // Gather stops at the first interface with the given name, so entry 0 is the one to set.
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = Job->Nics[0].Config2;
  BOOLEAN AddressSet = FALSE;
  EFI_EVENT Timer = nullptr, Notify = nullptr;
  // The timer has no notify function and is polled with CheckEvent. Both events are made up front
  // and serve whichever settings follow.
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Timer)) ||
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, IfconfigOnAddressSet, &AddressSet, &Notify))) {
    if (Timer != nullptr) {
      gBS->CloseEvent(Timer);
    }
    PrintMessage(STR_GEN_ACCESS_DENIED);
    return SHELL_ACCESS_DENIED;
  }
  UINT32 Seen = 0, Conflicts = 0;
  SHELL_STATUS Result = SHELL_SUCCESS;
  // Word 0 is the interface name. Settings are applied as they are met, so those before a failing
  // one stay in force.
  for (UINTN Index = 1; Index < Job->WordCount && Result == SHELL_SUCCESS; Index++) {
    CHAR16 *Word = Job->Words[Index];
    const SET_RULE *Rule = nullptr;
    for (const SET_RULE &Each : kSetRules) {
      if (StrCompare(Word, Each.Keyword) == 0) {
        Rule = &Each;
      }
    }
    if (Rule == nullptr) {
      CONST CHAR16 *Permanent = u"PERMANENT";
      if (CaseInsensitiveStringCompare(&Word, &Permanent) == 0) {  // a sort comparator: it takes the pointers' places
        ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_UNSUPPORTED_OPTION, gShellNetwork1HiiHandle, u"PERMANENT");
        // Ends the run of settings without an error status; what was applied before it stands.
        break;
      }
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_UNKNOWN_COMMAND, gShellNetwork1HiiHandle, Word);
      // Unknown, duplicate and conflicting words are reported and skipped without changing Result,
      // so the words behind them are still tried as keywords.
      continue;
    }
    if ((Seen & Rule->Flag) != 0) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_DUPLICATE_COMMAND, gShellNetwork1HiiHandle, Word);
      continue;
    }
    if ((Conflicts & Rule->ConflictFlags) != 0) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_CONFLICT_COMMAND, gShellNetwork1HiiHandle, Word);
      continue;
    }
    Seen |= Rule->Flag;
    Conflicts |= Rule->ConflictFlags;
    // The number of words behind the keyword. For "eth0 static A M G dns D" there are 7 words:
    // static at index 1 has 7 - 1 - 1 = 5 left, and dns at index 5 has 1.
    const UINTN Left = Job->WordCount - Index - 1;
    if (Rule->Flag == 0x2) {
      Result = SetPolicy(Config2, Ip4Config2PolicyDhcp);
    } else if (Rule->Flag == 0x1) {
      Result = SetStatic(Config2, Job->Words + Index + 1, Left, Timer, Notify, &AddressSet);
      // Steps over address, mask and gateway; the loop's own increment then reaches the next
      // keyword, so 1 becomes 5.
      Index += 3;
    } else {
      // dns takes all the remaining words as servers, so it has to be the last setting.
      Result = SetDns(Config2, Job->Words + Index + 1, Left);
      break;
    }
  }
  gBS->CloseEvent(Timer);
  gBS->CloseEvent(Notify);
  return Result;
}

// The -s value split at every blank; two blanks in a row give an empty word.
bool SplitSettings(IFCONFIG_JOB *Job, CONST CHAR16 *Value) {
  // The split writes NULs over the blanks, so it works on a copy and leaves the package's string
  // intact.
  Job->SetCopy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Value), Value));
  if (Job->SetCopy == nullptr) {
    return false;
  }
  CHAR16 *Cursor = Job->SetCopy;
  Job->Words[Job->WordCount++] = Cursor;
  for (; *Cursor != u'\0'; Cursor++) {
    if (*Cursor == u' ') {
      *Cursor = u'\0';
      // Stops before the 65th word would be written past the array; the caller then treats the
      // value as failed.
      if (Job->WordCount == sizeof(Job->Words) / sizeof(Job->Words[0])) {
        return false;
      }
      Job->Words[Job->WordCount++] = Cursor + 1;
    }
  }
  return true;
}

// The operation the flags ask for, on the interfaces it names.
SHELL_STATUS RunIfconfig(SHELL_ARG_PACKAGE *Package) {
  const bool List1 = ShellArgsHasFlag(Package, u"-l"), Renew1 = ShellArgsHasFlag(Package, u"-r"),
             Set1 = ShellArgsHasFlag(Package, u"-s");
  // Refused before the operations are looked at, so -c fails even beside a valid one.
  if (ShellArgsHasFlag(Package, u"-c")) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_UNSUPPORTED_OPTION, gShellNetwork1HiiHandle, u"-c");
    return SHELL_INVALID_PARAMETER;
  }
  if (!List1 && !Renew1 && !Set1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_LACK_OPTION, gShellNetwork1HiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // Exactly one operation may be given; the flags are counted as 0 or 1, so -l with -r gives 2.
  if (int(List1) + int(Renew1) + int(Set1) > 1) {
    PrintMessage(STR_GEN_PARAM_CONFLICT);
    return SHELL_INVALID_PARAMETER;
  }
  auto *Job = static_cast<IFCONFIG_JOB *>(PoolAllocZero(sizeof(IFCONFIG_JOB)));
  if (Job == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  SHELL_STATUS Result = SHELL_SUCCESS;
  if (Set1) {
    CONST CHAR16 *Value = ShellArgsGetValue(Package, u"-s");
    if (Value == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_LACK_INTERFACE, gShellNetwork1HiiHandle);
      Result = SHELL_INVALID_PARAMETER;
    } else if (*Value == u'\0' || !SplitSettings(Job, Value)) {
      PrintMessage(STR_GEN_OUT_OF_MEM);
      Result = SHELL_OUT_OF_RESOURCES;
    } else if (Job->WordCount < 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_IFCONFIG_LACK_COMMAND, gShellNetwork1HiiHandle);
      Result = SHELL_INVALID_PARAMETER;
    } else {
      Job->InterfaceName = Job->Words[0];
    }
  } else {
    // Without a value the name is null, and Gather then takes the interfaces whatever they are
    // called.
    Job->InterfaceName = ShellArgsGetValue(Package, List1 ? u"-l" : u"-r");
  }
  if (Result == SHELL_SUCCESS) {
    Result = Gather(Job);
  }
  if (Result == SHELL_SUCCESS) {
    if (List1) {
      List(Job);
    } else {
      Result = Renew1 ? Renew(Job) : Set(Job);
    }
  }
  // Reached on success and on the failures after the allocation; InterfaceName and Words must not
  // be used after it.
  FreeJob(Job);
  return Result;
}

}  // namespace

// The state of a run lives in the job that RunIfconfig allocates and frees, so nothing is carried
// over to the next run.
SHELL_STATUS EFIAPI ShellCommandRunIfconfig(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return ShellCommandWithArguments(kName, kIfconfigFlags, FALSE, gShellNetwork1HiiHandle, STR_GEN_INVALID_ARGUMENT,
                                   RunIfconfig);
}
