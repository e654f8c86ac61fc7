// The configuration form of one service: a child handle of the controller carries the form's device path
// and configuration access; the storage image is filled from the configuration protocol and applied back
// through it, so that the configuration variable stays the only stored copy.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>

#include "Ip4Config2Form.h"
#include "Ip4Config2Nv.h"
#include "Ip4Instance.h"

// The configuration helpers of this image speak of the form's storage.
const EFI_GUID gHiiConfigVarStoreGuid = kIp4Config2NvDataGuid;
// Must stay the same text as the name EmitForms gives W.VarStore, since a configuration string
// identifies its buffer storage by GUID and name together.
const CHAR16 gHiiConfigVarStoreName[] = u"IP4_CONFIG2_IFR_NVDATA";

namespace {

constexpr UINTN kPopUpAttribute = 0x17;  // light grey on blue
constexpr UINTN kFormatBufferSize = 128;
constexpr UINT64 kAddressWait = 50000000;  // 5 s in 100-ns units
constexpr UINTN kAddressPoll = 1000;       // µs

// Walks back from the protocol member to the instance in two steps: CR gets the record around
// ConfigAccess, then the offset of CallbackInfo is taken off. This holds only while the protocol
// is embedded in the record and the record in the instance, rather than reached through pointers.
IP4_CONFIG2_INSTANCE *InstanceOfAccess(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
  IP4_FORM_RECORD *Record = CR(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This), IP4_FORM_RECORD, ConfigAccess,
                               IP4_FORM_CALLBACK_INFO_SIGNATURE);
  return reinterpret_cast<IP4_CONFIG2_INSTANCE *>(reinterpret_cast<UINT8 *>(Record) -
                                                  OFFSET_OF(IP4_CONFIG2_INSTANCE, CallbackInfo));
}

// The address list as text, one space between addresses, as many as the field holds.
VOID AddressListToText(const EFI_IPv4_ADDRESS *List, UINTN Count, CHAR16 *Text, UINTN TextChars) {
  // Used counts the characters written without the terminator. Text is ended again after each
  // address, so it is a complete string wherever the loop stops.
  UINTN Used = 0;
  Text[0] = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    CHAR16 One[IP4_STR_MAX_SIZE];
    Ip4AddressToText(List[Index], One);
    const UINTN Length = StrLen(One);
    const UINTN Needed = Length + (Used == 0 ? 0 : 1);
    // The >= keeps one character for the terminator; the first address that does not fit ends the
    // list and is left out whole. In the 255-character DNS field, fifteen addresses of 15
    // characters take 15 * 15 + 14 = 239, and a sixteenth would make 255 and is dropped.
    if (Used + Needed >= TextChars) {
      break;
    }
    if (Used != 0) {
      Text[Used++] = u' ';
    }
    CopyMem(&Text[Used], One, Length * sizeof(CHAR16));
    Used += Length;
    Text[Used] = 0;
  }
}

// The storage image of what the service holds now. The address and mask are shown whatever the number of
// gateways, so that a configuration without one (or with several) can be saved again as it stands.
VOID FillImage(IP4_CONFIG2_INSTANCE *Instance, IP4_CONFIG2_IFR_NVDATA *Nv) {
  // The early returns below rely on this: an interface that is not configured yields an all-zero
  // image, and a DHCP one yields the two flags with empty address texts.
  ZeroMem(Nv, sizeof(*Nv));
  const IP4_LINK_INTERFACE *IpIf = Ip4ServiceOfConfig2(Instance)->DefaultInterface;
  if (IpIf == nullptr || !IpIf->Configured) {
    return;
  }
  Nv->Configured = 1;
  if (Instance->Policy == Ip4Config2PolicyDhcp) {
    Nv->DhcpEnable = 1;
    return;
  }
  Ip4AddressToText(NetIp4ToAddress(IpIf->Ip), Nv->StationAddress);
  Ip4AddressToText(NetIp4ToAddress(IpIf->SubnetMask), Nv->SubnetMask);
  const IP4_CONFIG2_DATA_ITEM &Gateway = Instance->DataItem[Ip4Config2DataTypeGateway];
  if (!EFI_ERROR(Gateway.Status) && Gateway.DataSize >= sizeof(EFI_IPv4_ADDRESS)) {
    Ip4AddressToText(*static_cast<const EFI_IPv4_ADDRESS *>(Gateway.Data), Nv->GatewayAddress);
  }
  const IP4_CONFIG2_DATA_ITEM &Dns = Instance->DataItem[Ip4Config2DataTypeDnsServer];
  if (!EFI_ERROR(Dns.Status) && Dns.Data != nullptr) {
    AddressListToText(static_cast<const EFI_IPv4_ADDRESS *>(Dns.Data), Dns.DataSize / sizeof(EFI_IPv4_ADDRESS),
                      Nv->DnsAddress, IP4_DNS_STR_MAX_SIZE);
  }
}

// Returns the same error for each rejected input; Message matters only when Interactive is set, so
// the routing path fails without drawing on the console.
EFI_STATUS Refuse(BOOLEAN Interactive, const CHAR16 *Message) {
  if (Interactive) {
    EFI_INPUT_KEY Key;
    ShowConsolePopUp(kPopUpAttribute, &Key, Message, nullptr);
  }
  return EFI_INVALID_PARAMETER;
}

BOOLEAN MaskValid(const EFI_IPv4_ADDRESS &Mask) {
  return NetIp4FromAddress(Mask) == 0 || Ip4Config2MaskPrefixLength(Mask) != 0;
}

BOOLEAN DnsListValid(const EFI_IPv4_ADDRESS *List, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    const IP4_ADDR Server = NetIp4FromAddress(List[Index]);
    if (Server == 0 || Server == IP4_ALLONE_ADDRESS) {
      return FALSE;
    }
  }
  return TRUE;
}

// The manual address may need the link first: its item reports when it is set, within a bound.
EFI_STATUS SetManualAddress(IP4_CONFIG2_INSTANCE *Instance, EFI_IP4_CONFIG2_MANUAL_ADDRESS *Manual) {
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = &Instance->Ip4Config2;
  EFI_STATUS Status = Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, sizeof(*Manual), Manual);
  // Only EFI_NOT_READY means that the address is still being set; any other status is already the
  // final result.
  if (Status != EFI_NOT_READY) {
    return Status;
  }
  EFI_EVENT Timer = nullptr;
  // The timer has no notify function because it is only polled: CheckEvent answers EFI_NOT_READY
  // until the time has run out.
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Timer))) {
    return EFI_OUT_OF_RESOURCES;
  }
  gBS->SetTimer(Timer, TimerRelative, kAddressWait);
  // A reference, not a copy, so that each pass of the loop sees the status as it is updated while
  // this code waits.
  const IP4_CONFIG2_DATA_ITEM &Item = Instance->DataItem[Ip4Config2DataTypeManualAddress];
  while (Item.Status == EFI_NOT_READY && gBS->CheckEvent(Timer) == EFI_NOT_READY) {
    gBS->Stall(kAddressPoll);
  }
  gBS->CloseEvent(Timer);
  // After a timeout this is still EFI_NOT_READY, an error that keeps ApplyImage from going on to
  // the gateway and DNS servers.
  return Item.Status;
}

// Saves the image: nothing unless configured, the DHCP policy, or a checked static configuration. A gateway
// of 0.0.0.0 (or none) clears the gateways rather than being refused after the address is already set: a
// station without a gateway is a valid static configuration, and its DNS servers must still be set.
EFI_STATUS ApplyImage(IP4_CONFIG2_INSTANCE *Instance, const IP4_CONFIG2_IFR_NVDATA &Nv, BOOLEAN Interactive) {
  if (Nv.Configured != 1) {
    return EFI_SUCCESS;
  }
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = &Instance->Ip4Config2;
  UINT32 Policy = Nv.DhcpEnable == 1 ? Ip4Config2PolicyDhcp : Ip4Config2PolicyStatic;
  // Under DHCP the address texts are not even parsed, so leftovers in them cannot block the change
  // of policy.
  if (Policy == Ip4Config2PolicyDhcp) {
    return Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy);
  }
  EFI_IP4_CONFIG2_MANUAL_ADDRESS Manual{};
  EFI_IPv4_ADDRESS Gateway{};
  // The mask comes first because the address and gateway checks need it. All texts are checked
  // before the first SetData, so refused input leaves the service as it was.
  if (EFI_ERROR(Ip4TextToAddress(Nv.SubnetMask, &Manual.SubnetMask)) || !MaskValid(Manual.SubnetMask)) {
    return Refuse(Interactive, u"Invalid Subnet Mask!");
  }
  const IP4_ADDR Mask = NetIp4FromAddress(Manual.SubnetMask);
  if (EFI_ERROR(Ip4TextToAddress(Nv.StationAddress, &Manual.Address)) ||
      (Mask != 0 && !NetIsIp4UnicastAddress(NetIp4FromAddress(Manual.Address), Mask)) ||
      !Ip4StationAddressValid(NetIp4FromAddress(Manual.Address), Mask)) {
    return Refuse(Interactive, u"Invalid IP address!");
  }
  // An empty gateway, as the form shows a configuration without one, is no gateway, like 0.0.0.0.
  const IP4_ADDR Router = Nv.GatewayAddress[0] == 0                                  ? 0
                          : EFI_ERROR(Ip4TextToAddress(Nv.GatewayAddress, &Gateway)) ? IP4_ALLONE_ADDRESS
                                                                                     : NetIp4FromAddress(Gateway);
  // A text that does not parse was turned into the all-ones address above, so one comparison
  // refuses both it and a typed 255.255.255.255. Router 0 passes and means no gateway.
  if (Router == IP4_ALLONE_ADDRESS || (Router != 0 && Mask != 0 && !NetIsIp4UnicastAddress(Router, Mask))) {
    return Refuse(Interactive, u"Invalid Gateway!");
  }
  EFI_IPv4_ADDRESS *Dns = nullptr;
  UINTN DnsCount = 0;
  // An empty text succeeds with a null list and count 0, which later sets an empty server list.
  EFI_STATUS Status = Ip4TextToAddressList(Nv.DnsAddress, &Dns, &DnsCount);
  if (EFI_ERROR(Status)) {
    return Refuse(Interactive, u"Invalid Dns Server!");
  }
  if (!DnsListValid(Dns, DnsCount)) {
    PoolFree(Dns);
    return Refuse(Interactive, u"Invalid Dns Server!");
  }
  // The static policy must be in force first: under the DHCP policy the protocol does not accept a
  // manual address, gateway or DNS list. Each later step runs only if the one before succeeded,
  // and steps already done are not rolled back.
  Status = Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy);
  if (!EFI_ERROR(Status)) {
    Status = SetManualAddress(Instance, &Manual);
  }
  if (!EFI_ERROR(Status)) {
    // Size 0 with a null pointer is how the gateway list is cleared; passing the zero address as
    // data would instead ask for a gateway of 0.0.0.0.
    Status = Config2->SetData(Config2, Ip4Config2DataTypeGateway, Router == 0 ? 0 : sizeof(Gateway),
                              Router == 0 ? nullptr : &Gateway);
  }
  if (!EFI_ERROR(Status)) {
    Status = Config2->SetData(Config2, Ip4Config2DataTypeDnsServer, DnsCount * sizeof(EFI_IPv4_ADDRESS), Dns);
  }
  if (Dns != nullptr) {
    PoolFree(Dns);
  }
  return Status;
}

// Answers a request by taking a fresh image from the service and letting the HII routing protocol
// turn the asked ranges into configuration text. The image is temporary; Results is left to the
// caller.
EFI_STATUS EFIAPI Ip4FormExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                       OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (This == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  // A null Request is allowed and asks for the whole storage, so only a given one is matched
  // against this form's header.
  if (Request != nullptr && !HiiConfigHeaderMatches(Request)) {
    return EFI_NOT_FOUND;
  }
  IP4_CONFIG2_INSTANCE *Instance = InstanceOfAccess(This);
  auto *Nv = static_cast<IP4_CONFIG2_IFR_NVDATA *>(PoolAllocZero(sizeof(IP4_CONFIG2_IFR_NVDATA)));
  if (Nv == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  FillImage(Instance, Nv);
  CHAR16 *Built = nullptr;
  const CHAR16 *Asked = Request;
  // A request without any OFFSET element names the storage but no range. One covering the whole
  // block is built for it: 608 bytes, written as WIDTH=0000000000000260.
  if (Request == nullptr || StrStr(Request, u"OFFSET") == nullptr) {
    CHAR16 *Header = HiiBuildConfigHeader(Instance->CallbackInfo.ChildHandle);
    Built = Header != nullptr
                ? AppendFormattedString(Header, u"&OFFSET=0&WIDTH=%016lx", UINT64(sizeof(IP4_CONFIG2_IFR_NVDATA)))
                : nullptr;
    if (Header != nullptr) {
      PoolFree(Header);
    }
    // Catches both failures at once, a header that could not be built and one that could not be
    // extended.
    if (Built == nullptr) {
      PoolFree(Nv);
      return EFI_OUT_OF_RESOURCES;
    }
    Asked = Built;
  }
  EFI_STRING Reached = nullptr;
  const EFI_STATUS Status =
      gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, const_cast<CHAR16 *>(Asked), reinterpret_cast<UINT8 *>(Nv),
                                       sizeof(IP4_CONFIG2_IFR_NVDATA), Results, &Reached);
  PoolFree(Nv);
  // With a built request, Reached points into the buffer freed here, so Progress must be expressed
  // in terms of the caller's own string. Otherwise Asked was Request itself and Reached can be
  // handed on.
  if (Built != nullptr) {
    PoolFree(Built);
    *Progress = Request == nullptr ? nullptr : Request + StrLen(Request);
  } else {
    *Progress = Reached;
  }
  return Status;
}

// Applies a configuration string by laying its values over an image of the current state and
// passing the result to ApplyImage. Progress stays at the start of the string when the values are
// refused as a whole.
EFI_STATUS EFIAPI Ip4FormRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                                     OUT EFI_STRING *Progress) {
  if (This == nullptr || Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;
  if (!HiiConfigHeaderMatches(Configuration)) {
    return EFI_NOT_FOUND;
  }
  auto *Nv = static_cast<IP4_CONFIG2_IFR_NVDATA *>(PoolAllocZero(sizeof(IP4_CONFIG2_IFR_NVDATA)));
  if (Nv == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The fields the configuration leaves out keep what the service holds.
  IP4_CONFIG2_INSTANCE *Instance = InstanceOfAccess(This);
  FillImage(Instance, Nv);
  // ConfigToBlock takes the block's length here and writes its own result back, so this has to be
  // a variable; the value is not used afterwards.
  UINTN Size = sizeof(IP4_CONFIG2_IFR_NVDATA);
  EFI_STRING Reached = nullptr;
  EFI_STATUS Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration, reinterpret_cast<UINT8 *>(Nv),
                                                       &Size, &Reached);
  if (EFI_ERROR(Status)) {
    *Progress = Reached;
  } else {
    // The strings must end inside their fields whatever the configuration held.
    Nv->StationAddress[IP4_STR_MAX_SIZE - 1] = 0;
    Nv->SubnetMask[IP4_STR_MAX_SIZE - 1] = 0;
    Nv->GatewayAddress[IP4_STR_MAX_SIZE - 1] = 0;
    Nv->DnsAddress[IP4_DNS_STR_MAX_SIZE - 1] = 0;
    Status = ApplyImage(Instance, *Nv, FALSE);
    *Progress = EFI_ERROR(Status) ? Configuration : Configuration + StrLen(Configuration);
  }
  PoolFree(Nv);
  return Status;
}

// The form browser's current values of the storage.
EFI_STATUS BrowserImage(IP4_CONFIG2_IFR_NVDATA *Nv) {
  // Takes the values as they stand in the open form, including edits not yet saved. The returned
  // string is owned here and freed once converted.
  EFI_STRING Results = HiiExchangeBrowserResults(nullptr);
  if (Results == nullptr) {
    return EFI_NOT_FOUND;
  }
  ZeroMem(Nv, sizeof(*Nv));
  UINTN Size = sizeof(*Nv);
  EFI_STRING Reached = nullptr;
  const EFI_STATUS Status =
      gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Results, reinterpret_cast<UINT8 *>(Nv), &Size, &Reached);
  PoolFree(Results);
  // The converted texts need not be terminated, while the parsers read up to a zero; ending each
  // field here keeps them inside it.
  Nv->StationAddress[IP4_STR_MAX_SIZE - 1] = 0;
  Nv->SubnetMask[IP4_STR_MAX_SIZE - 1] = 0;
  Nv->GatewayAddress[IP4_STR_MAX_SIZE - 1] = 0;
  Nv->DnsAddress[IP4_DNS_STR_MAX_SIZE - 1] = 0;
  return EFI_ERROR(Status) ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// One field's check as the user leaves it.
EFI_STATUS CheckQuestion(EFI_QUESTION_ID QuestionId, const IP4_CONFIG2_IFR_NVDATA &Nv) {
  EFI_IPv4_ADDRESS Address{};
  switch (QuestionId) {
    case KEY_LOCAL_IP: {
      // Only the address itself is judged, because the mask is a separate question that may not be
      // filled in yet. ApplyImage checks the two together on saving.
      const BOOLEAN Parsed = !EFI_ERROR(Ip4TextToAddress(Nv.StationAddress, &Address));
      const IP4_ADDR Ip = NetIp4FromAddress(Address);
      return Parsed && Ip != 0 && Ip != IP4_ALLONE_ADDRESS ? EFI_SUCCESS : Refuse(TRUE, u"Invalid IP address!");
    }
    case KEY_SUBNET_MASK:
      return !EFI_ERROR(Ip4TextToAddress(Nv.SubnetMask, &Address)) && MaskValid(Address)
                 ? EFI_SUCCESS
                 : Refuse(TRUE, u"Invalid Subnet Mask!");
    case KEY_GATE_WAY:
      return !EFI_ERROR(Ip4TextToAddress(Nv.GatewayAddress, &Address)) &&
                     NetIp4FromAddress(Address) != IP4_ALLONE_ADDRESS
                 ? EFI_SUCCESS
                 : Refuse(TRUE, u"Invalid Gateway!");
    case KEY_DNS: {
      EFI_IPv4_ADDRESS *List = nullptr;
      UINTN Count = 0;
      const EFI_STATUS Status = Ip4TextToAddressList(Nv.DnsAddress, &List, &Count);
      if (EFI_ERROR(Status)) {
        // Called only for its pop-up; the parser's own status is returned, so running out of pool
        // stays distinguishable from a bad text.
        Refuse(TRUE, u"Invalid Dns Server!");
        return Status;
      }
      const BOOLEAN Valid = DnsListValid(List, Count);
      if (List != nullptr) {
        PoolFree(List);
      }
      return Valid ? EFI_SUCCESS : Refuse(TRUE, u"Invalid Dns Server!");
    }
    // The two check boxes land here: both of their values are acceptable, so there is nothing to
    // test.
    default:
      return EFI_SUCCESS;
  }
}

EFI_STATUS EFIAPI Ip4FormCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                                  IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *,
                                  OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // Answered before any allocation, since the browser also calls for actions such as opening or
  // closing the form, which need no work here.
  if (Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (This == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Nv = static_cast<IP4_CONFIG2_IFR_NVDATA *>(PoolAllocZero(sizeof(IP4_CONFIG2_IFR_NVDATA)));
  if (Nv == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = BrowserImage(Nv);
  if (!EFI_ERROR(Status)) {
    // Only the save action touches the service. Every other question is merely checked, so edits
    // have no effect on the configuration until they are saved.
    if (QuestionId == KEY_SAVE_CHANGES) {
      Status = ApplyImage(InstanceOfAccess(This), *Nv, TRUE);
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_SUBMIT;
    } else {
      Status = CheckQuestion(QuestionId, *Nv);
    }
  }
  PoolFree(Nv);
  return Status;
}

// The form set's help and device strings name the controller by its MAC text.
VOID NameController(IP4_FORM_RECORD *Record, const CHAR16 *MacString) {
  CHAR16 Text[kFormatBufferSize / sizeof(CHAR16)];
  // The help text is read back, extended and stored under the same identifier. This must run once
  // per published package list, or the MAC would be appended a second time.
  EFI_STRING Help = HiiLookupString(Record->HiiHandle, STR_IP4_CONFIG2_FORM_HELP, nullptr);
  if (Help != nullptr) {
    // The size is given in bytes: 128, which is 64 characters with the terminator. A longer text
    // is cut.
    UnicodeFormat(Text, sizeof(Text), u"%s (MAC:%s)", Help, MacString);
    HiiStoreString(Record->HiiHandle, STR_IP4_CONFIG2_FORM_HELP, Text);
    PoolFree(Help);
  }
  UnicodeFormat(Text, sizeof(Text), u"MAC:%s", MacString);
  HiiStoreString(Record->HiiHandle, STR_IP4_DEVICE_FORM_HELP, Text);
}

}  // namespace

EFI_STATUS Ip4Config2FormInit(IP4_CONFIG2_INSTANCE *Instance) {
  if (gHiiDatabase == nullptr) {
    return EFI_SUCCESS;  // a firmware without HII shows no forms
  }
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  IP4_FORM_RECORD *Record = &Instance->CallbackInfo;
  Record->Signature = IP4_FORM_CALLBACK_INFO_SIGNATURE;
  Record->ConfigAccess = {Ip4FormExtractConfig, Ip4FormRouteConfig, Ip4FormCallback};
  EFI_DEVICE_PATH_PROTOCOL *ParentPath = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(IpSb->Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&ParentPath));
  // Nothing has been installed or allocated so far, so there is nothing to undo.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The child handle needs a device path of its own, because the same path cannot be installed on
  // two handles; this vendor node sets it apart from the controller's.
  VENDOR_DEVICE_PATH Node{};
  Node.Header.Type = HARDWARE_DEVICE_PATH;
  Node.Header.SubType = HW_VENDOR_DP;
  DevicePathNodeSetSize(&Node.Header, sizeof(Node));
  Node.Guid = kIp4Config2FormNodeGuid;
  // The result is a new pool copy, so Node may live on the stack; Ip4Config2FormUnload frees the
  // copy.
  Record->DevicePath = AppendDeviceNode(ParentPath, &Node.Header);
  if (Record->DevicePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // ChildHandle must be null on entry for a new handle to be created. The protocols point into the
  // record, which therefore has to outlive the handle.
  Status = gBS->InstallMultipleProtocolInterfaces(&Record->ChildHandle, &gEfiDevicePathProtocolGuid, Record->DevicePath,
                                                  &gEfiHiiConfigAccessProtocolGuid, &Record->ConfigAccess, nullptr);
  if (EFI_ERROR(Status)) {
    // With the handle null, the unload skips the uninstall and only frees the device path.
    Record->ChildHandle = nullptr;
    Ip4Config2FormUnload(Instance);
    return Status;
  }
  VOID *Binding = nullptr;
  // The interface itself is not used. Opening it by child controller records the new handle as a
  // child of the controller in the driver model.
  Status = gBS->OpenProtocol(IpSb->Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, &Binding, IpSb->Image,
                             Record->ChildHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(Status)) {
    Ip4Config2FormUnload(Instance);
    return Status;
  }
  Record->BindingOpened = TRUE;
  Record->HiiHandle = HiiPublishPackageList(&kIp4Config2NvDataGuid, Record->ChildHandle, Ip4Config2StringPackage(),
                                            Ip4Config2FormPackage(), nullptr);
  if (Record->HiiHandle == nullptr) {
    Ip4Config2FormUnload(Instance);
    return EFI_OUT_OF_RESOURCES;
  }
  // Has to follow the publishing, as it edits strings through HiiHandle.
  NameController(Record, IpSb->MacString);
  return EFI_SUCCESS;
}

// Undoes the install in reverse order. Each step is guarded by its own field and resets it, so the
// function serves both as the error path of Ip4Config2FormInit and as the normal removal, and a
// second call does nothing.
VOID Ip4Config2FormUnload(IP4_CONFIG2_INSTANCE *Instance) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  IP4_FORM_RECORD *Record = &Instance->CallbackInfo;
  if (Record->HiiHandle != nullptr) {
    HiiUnpublishPackageList(Record->HiiHandle);
    Record->HiiHandle = nullptr;
  }
  // Comes before the uninstall because closing needs ChildHandle, which is still valid at this
  // point.
  if (Record->BindingOpened) {
    gBS->CloseProtocol(IpSb->Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, IpSb->Image,
                       Record->ChildHandle);
    Record->BindingOpened = FALSE;
  }
  if (Record->ChildHandle != nullptr) {
    gBS->UninstallMultipleProtocolInterfaces(Record->ChildHandle, &gEfiDevicePathProtocolGuid, Record->DevicePath,
                                             &gEfiHiiConfigAccessProtocolGuid, &Record->ConfigAccess, nullptr);
    Record->ChildHandle = nullptr;
  }
  // Freed last, since the uninstall above has to name the very pointer that was installed.
  if (Record->DevicePath != nullptr) {
    PoolFree(Record->DevicePath);
    Record->DevicePath = nullptr;
  }
}
