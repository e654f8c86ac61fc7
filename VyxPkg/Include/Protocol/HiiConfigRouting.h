// EFI_HII_CONFIG_ROUTING_PROTOCOL: configuration strings routed to drivers and converted to and from blocks.
#pragma once

#include "Protocol/DevicePath.h"
#include "Uefi/UefiInternalFormRepresentation.h"

// Moves settings between the form browser and drivers as text, and translates that text to and
// from a driver's binary storage block. ExtractConfig and RouteConfig pass requests and new values
// to the drivers that own them, and a driver can in turn use BlockToConfig and ConfigToBlock to
// avoid parsing the strings itself. Progress points into the caller's input string, at its end on
// success or near the part that failed, so it is not a separate allocation and must not be freed.
struct EFI_HII_CONFIG_ROUTING_PROTOCOL;

using EFI_HII_EXTRACT_CONFIG = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    IN CONST EFI_STRING Request, OUT EFI_STRING *Progress,
                                                    OUT EFI_STRING *Results);
using EFI_HII_EXPORT_CONFIG = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                   OUT EFI_STRING *Results);
using EFI_HII_ROUTE_CONFIG = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                  IN CONST EFI_STRING Configuration, OUT EFI_STRING *Progress);
using EFI_HII_BLOCK_TO_CONFIG = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                     IN CONST EFI_STRING ConfigRequest, IN CONST UINT8 *Block,
                                                     IN CONST UINTN BlockSize, OUT EFI_STRING *Config,
                                                     OUT EFI_STRING *Progress);
using EFI_HII_CONFIG_TO_BLOCK = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                     IN CONST EFI_STRING ConfigResp, IN OUT UINT8 *Block,
                                                     IN OUT UINTN *BlockSize, OUT EFI_STRING *Progress);
using EFI_HII_GET_ALT_CFG = EFI_STATUS(EFIAPI *)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                 IN CONST EFI_STRING ConfigResp, IN CONST EFI_GUID *Guid,
                                                 IN CONST EFI_STRING Name,
                                                 IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                 IN CONST UINT16 *AltCfgId, OUT EFI_STRING *AltCfgResp);

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_HII_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_EXPORT_CONFIG ExportConfig;
  EFI_HII_ROUTE_CONFIG RouteConfig;
  EFI_HII_BLOCK_TO_CONFIG BlockToConfig;
  // BlockSize goes in as the size of Block and, on success, comes back as the highest byte offset
  // written, not a count: two bytes stored at offset 4 give 5.
  EFI_HII_CONFIG_TO_BLOCK ConfigToBlock;
  EFI_HII_GET_ALT_CFG GetAltConfig;
};
// Checks the member count, not the order; callers reach functions by position, so two swapped
// members would still pass here.
static_assert(sizeof(EFI_HII_CONFIG_ROUTING_PROTOCOL) == 6 * sizeof(VOID *));

inline constinit EFI_GUID gEfiHiiConfigRoutingProtocolGuid = {
    0x587e72d7, 0xcc50, 0x4f79, {0x82, 0x09, 0xca, 0x29, 0x1f, 0xc1, 0xa1, 0x0f}};
