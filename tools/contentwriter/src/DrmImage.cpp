#include "contentwriter/DrmImage.h"

#include <cstddef>
#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
uint32_t ImageWord(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

bool ReadList(const Bytes& b, size_t at, uint32_t size, std::vector<std::string>& out)
{
    size_t i = at;
    const size_t end = at + size;
    while (i < end)
    {
        const void* zero = std::memchr(b.data() + i, 0, end - i);
        if (!zero)
            return false;
        const size_t n = size_t(static_cast<const uint8_t*>(zero) - (b.data() + i));
        out.push_back(std::string(reinterpret_cast<const char*>(b.data() + i), n));
        i += n + 1;
    }
    return true;
}
} // namespace

bool DrmImage::Parse(const Bytes& b, std::string& error)
{
    *this = DrmImage();
    if (b.size() < 32)
    {
        error = "shorter than a resource file header";
        return false;
    }
    m_version = ImageWord(b, 0);
    const uint32_t firstSize = ImageWord(b, 4);
    const uint32_t afterSize = ImageWord(b, 8);
    m_skipSize = ImageWord(b, 12);
    m_projectedSize = ImageWord(b, 16);
    m_flags = ImageWord(b, 20);
    const uint32_t count = ImageWord(b, 24);
    m_primary = int32_t(ImageWord(b, 28));
    if (count >= 65536 || (m_primary != -1 && (m_primary < 0 || uint32_t(m_primary) >= count)))
    {
        error = "a bad section count or primary section";
        return false;
    }
    uint64_t at = 32 + 20ull * count;
    if (at + afterSize + firstSize + m_skipSize > b.size())
    {
        error = "the tables run past the end";
        return false;
    }
    std::vector<uint32_t> relocSizes;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t r = 32 + 20 * size_t(i);
        DrmImageSection s;
        s.m_data.resize(ImageWord(b, r));
        s.m_type = b[r + 4];
        s.m_version = uint32_t(b[r + 6]) | uint32_t(b[r + 7]) << 8;
        const uint32_t packed = ImageWord(b, r + 8);
        s.m_packed = packed & 0xFF;
        relocSizes.push_back(packed >> 8);
        s.m_id = ImageWord(b, r + 12);
        s.m_specMask = ImageWord(b, r + 16);
        m_sections.push_back(s);
    }
    if (!ReadList(b, size_t(at), afterSize, m_loadAfter) || !ReadList(b, size_t(at) + afterSize, firstSize, m_loadFirst))
    {
        error = "a bad file list";
        return false;
    }
    at += afterSize + firstSize + m_skipSize;
    const bool aligned = (m_flags & 1) != 0;
    auto align = [&] {
        if (aligned)
            at = (at + 15) & ~uint64_t(15);
    };
    align();
    for (uint32_t i = 0; i < count; ++i)
    {
        DrmImageSection& s = m_sections[i];
        if (relocSizes[i])
        {
            align();
            if (at + relocSizes[i] > b.size())
            {
                error = "a relocation table runs past the end";
                return false;
            }
            s.m_relocation.assign(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + relocSizes[i]));
            at += relocSizes[i];
        }
        align();
        if (at + s.m_data.size() > b.size())
        {
            error = "section data run past the end";
            return false;
        }
        std::memcpy(s.m_data.data(), b.data() + at, s.m_data.size());
        at += s.m_data.size();
    }
    return true;
}

std::vector<std::pair<uint32_t, uint32_t>> DrmImage::ExternalPointers(uint32_t index) const
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const Bytes& t = m_sections[index].m_relocation;
    if (t.size() < 20)
        return out;
    const uint32_t internal = ImageWord(t, 0);
    const uint32_t external = ImageWord(t, 4);
    const uint64_t begin = 20 + 8ull * internal;
    if (begin + 8ull * external > t.size())
        return out;
    for (uint32_t e = 0; e < external; ++e)
    {
        uint64_t v = 0;
        std::memcpy(&v, t.data() + begin + 8 * e, 8);
        out.push_back({uint32_t(v & 0xFFFF), uint32_t((v >> 16) & 0x7FFFFF)});
    }
    return out;
}
} // namespace content
} // namespace kiv
