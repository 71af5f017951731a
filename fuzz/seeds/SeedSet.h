#pragma once
// What the seed writer's files share: the seed folder, byte helpers and the
// section types as the resource module numbers them.

#include "fuzzsupport/FuzzFiles.h"

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/DrmBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzseeds
{
using kiv::content::Bytes;
using kiv::fuzz::FuzzFiles;
typedef std::vector<std::pair<std::string, Bytes>> FileList;

// Section types, as the resource module numbers them.
enum : uint32_t
{
    kGeneral = 0,
    kAnimation = 2,
    kTexture = 5,
    kVuvData = 7,
    kScript = 8,
    kShaderLib = 9,
    kMaterial = 10,
    kObject = 11,
    kRenderMesh = 12,
    kCollisionMesh = 13,
};

class SeedSet
{
public:
    explicit SeedSet(const std::string& root) : m_root(root) {}

    void Put(const std::string& target, const std::string& what, const Bytes& bytes)
    {
        const std::filesystem::path dir = std::filesystem::path(m_root) / target;
        std::filesystem::create_directories(dir);
        std::ofstream out(dir / ("seed-" + what), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target.c_str(), what.c_str());
            m_failed = true;
        }
        ++m_written;
    }
    void PutText(const std::string& target, const std::string& what, const std::string& text)
    {
        Put(target, what, Bytes(text.begin(), text.end()));
    }
    void PutFiles(const std::string& target, const std::string& what, const FileList& files)
    {
        Put(target, what, FuzzFiles::Pack(files));
    }
    void Fail(const std::string& why)
    {
        std::fprintf(stderr, "fuzz_seeds: %s\n", why.c_str());
        m_failed = true;
    }

    bool m_failed = false;
    uint32_t m_written = 0;

private:
    std::string m_root;
};

inline Bytes Pattern(uint32_t size, uint32_t seed)
{
    Bytes b(size);
    for (uint32_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 31 + seed);
    return b;
}

inline Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline void Put32(Bytes& b, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline uint32_t Read32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline Bytes Build(kiv::content::DrmBuilder& b, SeedSet& seeds)
{
    const Bytes bytes = b.Build();
    if (bytes.empty())
        seeds.Fail("resource file: " + b.GetError());
    return bytes;
}

// The writers of each group of targets (one file each).
void WriteSceneAndWorldSeeds(SeedSet& seeds);
void WriteShellAndToolSeeds(SeedSet& seeds);
} // namespace fuzzseeds
