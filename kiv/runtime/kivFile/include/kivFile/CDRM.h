#pragma once
// The block container "CDRM" (little-endian; offsets from the start of a stream):
//
//   0x00 u32 magic "CDRM"      0x08 u32 numBlocks (<= kMaxBlocks)
//   0x04 u32 (not read)        0x0C u32 padding
//   0x10 CDRMBlock[numBlocks]
//   then `padding` bytes, the skip rounded up so the first block starts on a
//   16-byte boundary; then the blocks in table order, each starting on a 16-byte
//   boundary. When the file goes on after a stream's last block: the next 16-byte
//   boundary holds "NEXT" and a u32 count of bytes to skip, then the next stream.
//
// Decoded, a file is its blocks' outputs in order, each padded to 16 bytes except
// the file's very last one.

#include "kivSys/Types.h"

namespace kiv
{
struct CDRMHeader
{
    enum : uint32
    {
        kMagic = 0x4D524443,      // "CDRM"
        kNextMagic = 0x5458454E,  // "NEXT"
        kMaxBlocks = 0x8000,
    };
    uint32 m_magic;
    uint32 m_unused;
    uint32 m_numBlocks;
    uint32 m_padding;
};
static_assert(sizeof(CDRMHeader) == 16, "CDRM header is 16 bytes");

struct CDRMBlock
{
    enum
    {
        kStored0 = 0,
        kStored = 1,
        kZipCompressed = 2,       // a zlib stream (first byte 0x78)
        kXCompressed = 3,         // a codec this platform cannot decode
        kMaxUncompressedSize = 0x40000,
        kMaxCompressedSize = 0x40000,
        kBlockAlignment = 16,
    };
    uint32 m_packed;              // bits 0-7 type, 8-31 uncompressed size
    uint32 m_compressedSize;

    uint32 GetType() const { return m_packed & 0xFF; }
    uint32 GetUncompressedSize() const { return m_packed >> 8; }
    bool IsStored() const { return GetType() == kStored0 || GetType() == kStored; }
};
static_assert(sizeof(CDRMBlock) == 8, "CDRM block record is 8 bytes");

inline uint32 CDRMAlign(uint32 value)
{
    return (value + CDRMBlock::kBlockAlignment - 1) & ~uint32(CDRMBlock::kBlockAlignment - 1);
}
} // namespace kiv
