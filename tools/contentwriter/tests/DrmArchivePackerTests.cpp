// Resource files packed for the archive index: the archive-path header with
// its records, shared sections stored once, external pointers naming unique
// ids, and a section area that decodes, from any section onwards, into the
// streams at the offsets the records give.
#include "contentwriter/DrmArchivePacker.h"

#include "contentwriter/DrmBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>

namespace kiv
{
namespace content
{
namespace
{
uint32_t W32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// What the game's decompressor delivers for a read of `size` bytes at `at`
// of `file`: each CDRM stream's blocks, padded to 16 between streams, a
// "NEXT" marker between streams when the read goes on.
bool DecodeRead(const Bytes& file, size_t at, size_t size, Bytes& out)
{
    const size_t end = at + size;
    while (at < end)
    {
        if (at + 16 > file.size() || std::memcmp(&file[at], "CDRM", 4) != 0)
            return false;
        const uint32_t blocks = W32(file, at + 8);
        size_t p = (at + 16 + 8 * blocks + W32(file, at + 12) + 15) & ~size_t(15);
        while (out.size() % 16)
            out.push_back(0);
        for (uint32_t b = 0; b < blocks; ++b)
        {
            const uint32_t head = W32(file, at + 16 + 8 * b);
            const uint32_t packed = W32(file, at + 20 + 8 * b);
            const uint32_t type = head & 0xFF;
            uLongf plain = head >> 8;
            const size_t o = out.size();
            out.resize(o + plain);
            if (type == 2)
            {
                if (uncompress(out.data() + o, &plain, &file[p], packed) != Z_OK)
                    return false;
            }
            else
                std::memcpy(out.data() + o, &file[p], plain);
            p += packed;
            if (b + 1 < blocks)
                p = (p + 15) & ~size_t(15);
        }
        if (p >= end)
            return true;
        p = (p + 15) & ~size_t(15);
        if (std::memcmp(&file[p], "NEXT", 4) != 0)
            return false;
        at = p + 8 + W32(file, p + 4);
    }
    return true;
}

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + (i / 7));
    return b;
}

TEST(DrmArchivePacker, SectionsDecodeFromAnySectionOnwards)
{
    // a.drm: a big compressible section with a pointer into a small one;
    // b.drm: the same small section (shared) and one of its own.
    DrmBuilder a;
    a.AddSection("big", {0, 1}, Pattern(150000, 3));
    a.AddSection("small", {0, 2}, Pattern(40, 9));
    a.AddPointer("big", 8, "small", 4);
    a.SetPrimary("big");
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("small", {0, 2}, Pattern(40, 9));
    b.AddSection("own", {0, 3}, Pattern(300, 1));
    DrmArchivePacker p(0, "PC-W");
    std::string error;
    ASSERT_TRUE(p.AddResource("PC-W\\a.drm", a.Build(), &error)) << error;
    ASSERT_TRUE(p.AddResource("PC-W\\b.drm", b.Build(), &error)) << error;
    EXPECT_FALSE(p.AddResource("PC-W\\c.drm", Bytes(10, 0), &error));
    p.AddFile("PC-W\\plain.txt", Bytes(5, 'x'));
    const OutputFiles files = p.Build("BIGFILE.000", &error);
    ASSERT_EQ(1u, files.size()) << error;
    const Bytes& part = files[0].m_bytes;

    const auto& placed = p.GetPlacements();
    ASSERT_EQ(3u, placed.size()) << "the shared section is stored once";
    // Every stream alone, and every run from one stream to the last: each
    // stream's bytes sit at its stream offset in the run's output.
    std::map<uint32_t, Bytes> alone;
    for (const auto& s : placed)
    {
        ASSERT_TRUE(DecodeRead(part, s.second.location & ~0x7FFu, s.second.compressedSize, alone[s.first]));
        EXPECT_EQ(s.second.streamSize, alone[s.first].size());
    }
    for (const auto& first : placed)
    {
        const uint32_t start = first.second.location & ~0x7FFu;
        EXPECT_EQ(0u, first.second.location & 0xF) << "part 0";
        const DrmArchivePacker::Placement& last = placed.rbegin()->second;
        Bytes decoded;
        ASSERT_TRUE(DecodeRead(part, start, (last.location & ~0x7FFu) + last.compressedSize - start, decoded))
            << first.first;
        for (auto it = placed.find(first.first); it != placed.end(); ++it)
        {
            const size_t at = it->second.streamOffset - first.second.streamOffset;
            ASSERT_LE(at + it->second.streamSize, decoded.size());
            EXPECT_EQ(alone[it->first], Bytes(decoded.begin() + at, decoded.begin() + at + it->second.streamSize));
        }
    }
    // a's header: archive records naming unique ids 1 and 2; the pointer word
    // of its first section holds the target's unique id.
    const auto big = placed.find(1);
    ASSERT_NE(placed.end(), big);
    Bytes decoded;
    ASSERT_TRUE(DecodeRead(part, big->second.location & ~0x7FFu, big->second.compressedSize, decoded));
    ASSERT_EQ(big->second.streamSize, decoded.size());
    const uint32_t relocation = W32(decoded, 0) == 0 && W32(decoded, 4) == 1 ? 20 + 8 : 0;
    ASSERT_EQ(28u, relocation) << "one external pointer";
    EXPECT_EQ(2u, W32(decoded, relocation + 8)) << "the external pointer's word holds the target's unique id";
    EXPECT_EQ(Pattern(150000, 3)[100], decoded[relocation + 100]);
}

TEST(DrmArchivePacker, UncompressedAreaKeepsTheSameLayout)
{
    DrmBuilder a;
    a.AddSection("s", {0, 1}, Pattern(5000, 2));
    DrmArchivePacker p(3, "PC-W");
    p.SetCompressSections(false);
    std::string error;
    ASSERT_TRUE(p.AddResource("PC-W\\a.drm", a.Build(), &error)) << error;
    const OutputFiles files = p.Build("BIGFILE.000", &error);
    ASSERT_FALSE(files.empty()) << error;
    const DrmArchivePacker::Placement& s = p.GetPlacements().begin()->second;
    EXPECT_EQ(3u, (s.location >> 4) & 0x7F) << "the archive id";
    Bytes decoded;
    ASSERT_TRUE(DecodeRead(files[0].m_bytes, s.location & ~0x7FFu, s.compressedSize, decoded));
    EXPECT_EQ(Pattern(5000, 2), decoded);
}
} // namespace
} // namespace content
} // namespace kiv
