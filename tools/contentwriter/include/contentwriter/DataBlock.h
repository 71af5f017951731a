// A block of design data with pointers into itself, for component data that
// goes into an object section: the object writer appends the block and turns
// its pointers into relocations of the section.
#pragma once

#include "contentwriter/DrmBuilder.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kiv
{
namespace content
{
class DataBlock
{
public:
    explicit DataBlock(uint32_t size = 0) : m_bytes(size, 0) {}
    // A block of plain bytes (no pointers in it).
    explicit DataBlock(const Bytes& bytes) : m_bytes(bytes) { m_bytes.resize((m_bytes.size() + 3) & ~size_t(3), 0); }

    // Appends `size` zero bytes (4-aligned); answers their offset.
    uint32_t Append(uint32_t size)
    {
        const uint32_t at = uint32_t(m_bytes.size());
        m_bytes.resize(at + ((size + 3) & ~3u), 0);
        return at;
    }
    // Appends `size` zero bytes starting on a multiple of `alignment` (a power
    // of two) of the block; answers their offset.
    uint32_t AppendAligned(uint32_t size, uint32_t alignment)
    {
        const uint32_t at = (uint32_t(m_bytes.size()) + alignment - 1) & ~(alignment - 1);
        m_bytes.resize(at, 0);
        return Append(size);
    }
    uint32_t AppendText(const std::string& text)
    {
        const uint32_t at = Append(uint32_t(text.size()) + 1);
        std::memcpy(m_bytes.data() + at, text.data(), text.size());
        return at;
    }
    template <class T>
    void Put(uint32_t at, T v)
    {
        std::memcpy(m_bytes.data() + at, &v, sizeof(T));
    }
    // The word at `at` points to offset `to` of this block.
    void Point(uint32_t at, uint32_t to) { m_pointers.push_back({at, to}); }
    // Appends another block (its pointers rebased); answers its offset.
    uint32_t AppendBlock(const DataBlock& other)
    {
        const uint32_t at = Append(uint32_t(other.m_bytes.size()));
        std::memcpy(m_bytes.data() + at, other.m_bytes.data(), other.m_bytes.size());
        for (const auto& p : other.m_pointers)
            m_pointers.push_back({at + p.first, at + p.second});
        return at;
    }

    const Bytes& GetBytes() const { return m_bytes; }
    const std::vector<std::pair<uint32_t, uint32_t>>& GetPointers() const { return m_pointers; }

private:
    Bytes m_bytes;
    std::vector<std::pair<uint32_t, uint32_t>> m_pointers;
};
} // namespace content
} // namespace kiv
