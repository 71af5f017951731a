#pragma once
// Writer of the block-compressed container "CDRM" (zlib for compressed blocks),
// and of the byte stream a reader must deliver for it.
//
//   kiv::content::CDRMWriter w;
//   w.AddData(bytes, size, 0x10000, kiv::content::CDRMWriter::kZip);   // 64 KiB blocks
//   w.NextStream();                                  // a second stream behind "NEXT"
//   w.AddBlock(kiv::content::CDRMWriter::kStored, small, 100);
//   Bytes file = w.Build();
//   Bytes expect = w.Decoded();

#include "contentwriter/ArchiveWriter.h"

namespace kiv
{
namespace content
{
class CDRMWriter
{
public:
    enum
    {
        kStored = 1,
        kZip = 2,
        kMaxBlockSize = 0x40000,
        kAlignment = 16,
    };

    CDRMWriter();

    // Bytes between the current stream's block table and its first block (before
    // rounding up to 16). Applies to the stream being written.
    void SetPadding(uint32_t padding);
    // Appends one block to the current stream; `size` <= kMaxBlockSize. kZip blocks
    // are compressed at `level`; a block of any other type is stored as given.
    void AddBlock(uint32_t type, const void* data, uint32_t size, int level = 6);
    // Splits `size` bytes into blocks of `blockSize` and appends them.
    void AddData(const void* data, uint32_t size, uint32_t blockSize, uint32_t type, int level = 6);
    // Appends a block with explicit sizes and payload (for damaged containers).
    void AddRawBlock(uint32_t type, uint32_t uncompressedSize, const Bytes& payload);
    // Ends the current stream; the next blocks go into a new stream after a "NEXT"
    // marker. The marker's skip covers `extra` zero bytes rounded up to 16 plus 8,
    // so the next stream starts on a 16-byte boundary.
    void NextStream(uint32_t extra = 0);

    // The container file.
    Bytes Build() const;
    // What a reader delivers: each block's output, padded with zeros to 16 bytes
    // except after the file's very last block.
    Bytes Decoded() const;
    // Offset of each block's compressed bytes in Build()'s result, in order.
    std::vector<uint32_t> BlockOffsets() const;

private:
    struct Block
    {
        uint32_t m_type;
        uint32_t m_uncompressedSize;
        Bytes m_payload;   // compressed or stored bytes
        Bytes m_plain;     // the block's decoded bytes
    };
    struct Stream
    {
        uint32_t m_padding;
        uint32_t m_skip;   // "NEXT" skip after this stream
        std::vector<Block> m_blocks;
    };
    Bytes BuildImpl(std::vector<uint32_t>* offsets) const;
    std::vector<Stream> m_streams;
};
} // namespace content
} // namespace kiv
