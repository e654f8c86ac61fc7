// The members of EFI_HII_CONFIG_ROUTING_PROTOCOL.
#pragma once

#include "RoutingInstance.h"

namespace Hii {

// On success *Results is a pool string that passes to the caller. Once the parameters are accepted
// it is null on failure, even if earlier sections had been answered.
EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results);
// Takes no request: the requests are built from the storages declared in the database's form
// packages. A driver that refuses its request is left out, and EFI_NOT_FOUND means that no answer
// text was gathered.
EFI_STATUS EFIAPI ExportConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, OUT EFI_STRING *Results);
// *Progress starts at Configuration and ends at its NUL on success, or at the place of failure.
EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI BlockToConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigRequest,
                                IN CONST UINT8 *Block, IN CONST UINTN BlockSize, OUT EFI_STRING *Config,
                                OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI ConfigToBlock(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigResp,
                                IN OUT UINT8 *Block, IN OUT UINTN *BlockSize, OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI GetAltConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigResp,
                               IN CONST EFI_GUID *Guid, IN CONST EFI_STRING Name,
                               IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN CONST UINT16 *AltCfgId,
                               OUT EFI_STRING *AltCfgResp);

}  // namespace Hii
