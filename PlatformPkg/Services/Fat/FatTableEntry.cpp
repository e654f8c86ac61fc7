/*
 * Reads and writes single table entries in the three FAT widths, little-endian whatever the
 * processor. TableEntry and SetTableEntry compute the same byte position, so what one stores the
 * other returns, and EndsChain tests a value against a limit derived from ChainEndMark.
 */
#include "Fat/FatTableEntry.h"

namespace FatCore {

UINT32 TableEntry(FatType type, const UINT8 *table, UINT32 cluster) {
  switch (type) {
    case FatType::Fat12: {
      // An entry takes one and a half bytes: cluster 2 is the low 12 bits of bytes 3 and 4,
      // cluster 3 the high 12 bits of bytes 4 and 5.
      UINTN at = cluster + cluster / 2;
      UINT32 pair = table[at] | (UINT32(table[at + 1]) << 8);
      return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::Fat16:
      return table[UINTN(cluster) * 2] | (UINT32(table[UINTN(cluster) * 2 + 1]) << 8);
    case FatType::Fat32:
    default: {
      UINTN at = UINTN(cluster) * 4;
      UINT32 value =
          table[at] | (UINT32(table[at + 1]) << 8) | (UINT32(table[at + 2]) << 16) | (UINT32(table[at + 3]) << 24);
      return value & 0x0FFFFFFF;
    }
  }
}

void SetTableEntry(FatType type, UINT8 *table, UINT32 cluster, UINT32 value, UINTN &at, UINTN &size) {
  size = 2;
  switch (type) {
    case FatType::Fat12: {
      at = cluster + cluster / 2;
      UINT32 pair = table[at] | (UINT32(table[at + 1]) << 8);
      // The four bits of the neighbouring entry are kept: for an odd cluster, pair 0xABCD with
      // value 0x123 becomes 0x123D.
      pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
      table[at] = UINT8(pair);
      table[at + 1] = UINT8(pair >> 8);
      break;
    }
    case FatType::Fat16:
      at = UINTN(cluster) * 2;
      table[at] = UINT8(value);
      table[at + 1] = UINT8(value >> 8);
      break;
    case FatType::Fat32:
    default:
      at = UINTN(cluster) * 4;
      size = 4;
      // The top four bits are reserved and kept.
      value = (value & 0x0FFFFFFF) | (UINT32(table[at + 3] & 0xF0) << 24);
      for (UINTN i = 0; i < 4; ++i) {
        table[at + i] = UINT8(value >> (8 * i));
      }
      break;
  }
}

bool EndsChain(FatType type, UINT32 value) {
  // The lowest three bits are ignored, so for FAT12 0xFF8 to 0xFFF all end a chain, while 0xFF7
  // does not.
  return value >= (ChainEndMark(type) & ~UINT32(7));
}

UINT32 ChainEndMark(FatType type) {
  switch (type) {
    case FatType::Fat12:
      return 0xFFF;
    case FatType::Fat16:
      return 0xFFFF;
    case FatType::Fat32:
    default:
      return 0x0FFFFFFF;
  }
}

}  // namespace FatCore
