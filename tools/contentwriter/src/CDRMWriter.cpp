#include "contentwriter/CDRMWriter.h"

#include <zlib.h>

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
void CDRMPutU32(Bytes& out, size_t at, uint32_t v)
{
    if (out.size() < at + 4)
        out.resize(at + 4, 0);
    out[at + 0] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

void PadTo16(Bytes& out)
{
    out.resize((out.size() + 15) & ~size_t(15), 0);
}
} // namespace

CDRMWriter::CDRMWriter() : m_streams(1, Stream{0, 0, {}})
{
}

void CDRMWriter::SetPadding(uint32_t padding)
{
    m_streams.back().m_padding = padding;
}

void CDRMWriter::AddBlock(uint32_t type, const void* data, uint32_t size, int level)
{
    Block b;
    b.m_type = type;
    b.m_uncompressedSize = size;
    b.m_plain.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (type == kZip)
    {
        uLongf bound = compressBound(size);
        b.m_payload.resize(bound);
        if (compress2(b.m_payload.data(), &bound, b.m_plain.data(), size, level) != Z_OK)
            bound = 0;
        b.m_payload.resize(bound);
    }
    else
    {
        b.m_payload = b.m_plain;
    }
    m_streams.back().m_blocks.push_back(std::move(b));
}

void CDRMWriter::AddData(const void* data, uint32_t size, uint32_t blockSize, uint32_t type, int level)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t at = 0; at < size; at += blockSize)
    {
        uint32_t n = size - at < blockSize ? size - at : blockSize;
        AddBlock(type, p + at, n, level);
    }
}

void CDRMWriter::AddRawBlock(uint32_t type, uint32_t uncompressedSize, const Bytes& payload)
{
    Block b;
    b.m_type = type;
    b.m_uncompressedSize = uncompressedSize;
    b.m_payload = payload;
    m_streams.back().m_blocks.push_back(std::move(b));
}

void CDRMWriter::NextStream(uint32_t extra)
{
    // The marker's 8 bytes, then `extra` rounded up: the next stream stays on a
    // 16-byte boundary.
    m_streams.back().m_skip = 8 + ((extra + 15) & ~uint32_t(15));
    m_streams.push_back(Stream{0, 0, {}});
}

Bytes CDRMWriter::BuildImpl(std::vector<uint32_t>* offsets) const
{
    Bytes out;
    for (size_t s = 0; s < m_streams.size(); ++s)
    {
        const Stream& st = m_streams[s];
        const size_t start = out.size();
        const size_t n = st.m_blocks.size();
        CDRMPutU32(out, start + 0, 0x4D524443u); // "CDRM"
        CDRMPutU32(out, start + 4, 0);
        CDRMPutU32(out, start + 8, uint32_t(n));
        CDRMPutU32(out, start + 12, st.m_padding);
        for (size_t b = 0; b < n; ++b)
        {
            const Block& blk = st.m_blocks[b];
            CDRMPutU32(out, start + 16 + 8 * b, (blk.m_uncompressedSize << 8) | (blk.m_type & 0xFF));
            CDRMPutU32(out, start + 20 + 8 * b, uint32_t(blk.m_payload.size()));
        }
        out.resize(out.size() + st.m_padding, 0);
        PadTo16(out);
        for (size_t b = 0; b < n; ++b)
        {
            if (offsets)
                offsets->push_back(uint32_t(out.size()));
            out.insert(out.end(), st.m_blocks[b].m_payload.begin(), st.m_blocks[b].m_payload.end());
            if (b + 1 < n)
                PadTo16(out);
        }
        if (s + 1 < m_streams.size())
        {
            PadTo16(out);
            size_t at = out.size();
            CDRMPutU32(out, at, 0x5458454Eu); // "NEXT"
            CDRMPutU32(out, at + 4, st.m_skip);
            out.resize(out.size() + st.m_skip, 0);
        }
    }
    return out;
}

Bytes CDRMWriter::Build() const
{
    return BuildImpl(nullptr);
}

std::vector<uint32_t> CDRMWriter::BlockOffsets() const
{
    std::vector<uint32_t> offsets;
    BuildImpl(&offsets);
    return offsets;
}

Bytes CDRMWriter::Decoded() const
{
    Bytes out;
    for (size_t s = 0; s < m_streams.size(); ++s)
    {
        const std::vector<Block>& blocks = m_streams[s].m_blocks;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            if (!out.empty())
                PadTo16(out);
            out.insert(out.end(), blocks[b].m_plain.begin(), blocks[b].m_plain.end());
        }
    }
    return out;
}
} // namespace content
} // namespace kiv
