// What the test images and the tests that run them share: protocol GUIDs and the bytes of an image to load.
#pragma once

#include <Uefi.h>

// Offers the bytes of the probe image, so that it can load copies of itself.
struct PROBE_IMAGE_SOURCE {
  VOID *Buffer;
  UINTN Size;
};

inline constinit EFI_GUID gProbeImageSourceGuid = {
    0x7a3c1e52, 0x0d4b, 0x4f6e, {0x9a, 0x10, 0x2b, 0x5c, 0x8e, 0x41, 0x07, 0x01}};
// A bus controller the test driver manages, the child it makes for each bus, and what it puts on each child.
inline constinit EFI_GUID gTestBusProtocolGuid = {
    0x7a3c1e52, 0x0d4b, 0x4f6e, {0x9a, 0x10, 0x2b, 0x5c, 0x8e, 0x41, 0x07, 0x02}};
inline constinit EFI_GUID gTestChildProtocolGuid = {
    0x7a3c1e52, 0x0d4b, 0x4f6e, {0x9a, 0x10, 0x2b, 0x5c, 0x8e, 0x41, 0x07, 0x03}};
inline constinit EFI_GUID gTestLeafProtocolGuid = {
    0x7a3c1e52, 0x0d4b, 0x4f6e, {0x9a, 0x10, 0x2b, 0x5c, 0x8e, 0x41, 0x07, 0x04}};
// The variable the reboot probe keeps across a reset.
inline constinit EFI_GUID gProbeVariableGuid = {
    0x7a3c1e52, 0x0d4b, 0x4f6e, {0x9a, 0x10, 0x2b, 0x5c, 0x8e, 0x41, 0x07, 0x05}};
