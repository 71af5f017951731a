#include "contentwriter/DrmArchivePacker.h"

#include "contentwriter/CDRMWriter.h"
#include "contentwriter/DrmBuilder.h"

#include <zlib.h>

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
enum : uint32_t
{
    kAreaAlignment = 2048,
    kMarkerBytes = 16, // "NEXT", its skip word and the 8 bytes the skip always covers
};

uint32_t PackerWord(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint32_t AlignTo(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The key under which identical sections share one unique id.
std::string SectionKey(const DrmImageSection& s)
{
    std::string key;
    const uint32_t fields[] = {s.m_type, s.m_version, s.m_packed, s.m_id, s.m_specMask,
                               uint32_t(s.m_relocation.size()), uint32_t(s.m_data.size())};
    key.append(reinterpret_cast<const char*>(fields), sizeof(fields));
    key.append(s.m_relocation.begin(), s.m_relocation.end());
    key.append(s.m_data.begin(), s.m_data.end());
    return key;
}

// One section stream as a CDRM stream: zlib blocks where they come out
// smaller, stored blocks where they do not.
void AddStreamBlocks(CDRMWriter& w, const Bytes& stream, bool compress)
{
    for (uint32_t at = 0; at < stream.size(); at += DrmArchivePacker::kBlockSize)
    {
        const uint32_t n = std::min<uint32_t>(DrmArchivePacker::kBlockSize, uint32_t(stream.size()) - at);
        uint32_t type = CDRMWriter::kStored;
        if (compress)
        {
            uLongf bound = compressBound(n);
            Bytes packed(bound);
            if (compress2(packed.data(), &bound, stream.data() + at, n, 6) == Z_OK && bound < n)
                type = CDRMWriter::kZip;
        }
        w.AddBlock(type, stream.data() + at, n);
    }
}
// `bytes` as a CDRM file when that is smaller, else as they are.
Bytes WrapIfSmaller(const Bytes& bytes)
{
    CDRMWriter w;
    AddStreamBlocks(w, bytes, true);
    Bytes wrapped = w.Build();
    return wrapped.size() < bytes.size() ? wrapped : bytes;
}
} // namespace

DrmArchivePacker::DrmArchivePacker(uint32_t archiveId, const char* configName)
    : m_archiveId(archiveId), m_configName(configName), m_partSize(0x40000000u), m_compress(true),
      m_areaName(std::string(configName) + "\\sections.cdrm")
{
}

bool DrmArchivePacker::AddResource(const std::string& name, const Bytes& drm, std::string* error)
{
    Resource r;
    r.m_name = name;
    std::string why;
    if (!r.m_image.Parse(drm, why))
    {
        if (error)
            *error = name + ": " + why;
        return false;
    }
    const uint32_t count = uint32_t(r.m_image.m_sections.size());
    // Unique ids first: a stream's external pointers name their targets' ids.
    for (uint32_t i = 0; i < count; ++i)
    {
        const DrmImageSection& s = r.m_image.m_sections[i];
        const bool shareable = r.m_image.ExternalPointers(i).empty();
        const std::string key = shareable ? SectionKey(s) : std::string();
        const auto found = shareable ? m_streamIds.find(key) : m_streamIds.end();
        if (found != m_streamIds.end())
        {
            r.m_uniqueIds.push_back(found->second);
            continue;
        }
        m_streams.emplace_back();
        const uint32_t uid = uint32_t(m_streams.size());
        r.m_uniqueIds.push_back(uid);
        if (shareable)
            m_streamIds[key] = uid;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const DrmImageSection& s = r.m_image.m_sections[i];
        Bytes& stream = m_streams[r.m_uniqueIds[i] - 1];
        if (!stream.empty() || (s.m_relocation.empty() && s.m_data.empty()))
            continue; // shared and already stored, or empty
        Bytes data = s.m_data;
        for (const auto& ext : r.m_image.ExternalPointers(i))
        {
            // The section loader finds an external target by its unique id.
            if (ext.first >= count || 4ull * ext.second + 4 > data.size())
            {
                if (error)
                    *error = name + ": an external pointer outside its sections";
                return false;
            }
            const uint32_t uid = r.m_uniqueIds[ext.first];
            std::memcpy(data.data() + 4 * ext.second, &uid, 4);
        }
        stream = s.m_relocation;
        stream.insert(stream.end(), data.begin(), data.end());
    }
    m_resources.push_back(std::move(r));
    return true;
}

void DrmArchivePacker::AddFile(const std::string& name, const Bytes& bytes)
{
    m_files.push_back({name, bytes});
}

bool DrmArchivePacker::BuildSectionArea(Bytes& area, std::string* error)
{
    m_placements.clear();
    // Each stream alone first: its size decides where the next one starts.
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> starts;
    uint32_t at = 0;
    uint32_t decoded = 0;
    for (size_t i = 0; i < m_streams.size(); ++i)
    {
        CDRMWriter one;
        AddStreamBlocks(one, m_streams[i], m_compress);
        const uint32_t size = uint32_t(one.Build().size());
        sizes.push_back(size);
        starts.push_back(at);
        Placement p;
        p.location = at;
        p.compressedSize = size;
        p.streamOffset = decoded;
        p.streamSize = uint32_t(m_streams[i].size());
        m_placements[uint32_t(i + 1)] = p;
        at = AlignTo(AlignTo(at + size, 16) + kMarkerBytes, kAreaAlignment);
        decoded += AlignTo(p.streamSize, 16);
    }
    CDRMWriter chain;
    for (size_t i = 0; i < m_streams.size(); ++i)
    {
        AddStreamBlocks(chain, m_streams[i], m_compress);
        if (i + 1 < m_streams.size())
        {
            const uint32_t marker = AlignTo(starts[i] + sizes[i], 16);
            chain.NextStream(starts[i + 1] - marker - kMarkerBytes);
        }
    }
    area = m_streams.empty() ? Bytes() : chain.Build();
    for (size_t i = 0; i < m_streams.size(); ++i)
    {
        if (starts[i] + 4 > area.size() || std::memcmp(area.data() + starts[i], "CDRM", 4) != 0)
        {
            if (error)
                *error = "the section area's streams did not land on their boundaries";
            return false;
        }
    }
    return true;
}

Bytes DrmArchivePacker::BuildResource(const Resource& r) const
{
    const DrmImage& image = r.m_image;
    DrmBuilder b;
    b.SetVersion(image.m_version);
    b.SetAligned((image.m_flags & 1) != 0);
    b.SetExtraFlags(image.m_flags & ~1u);
    b.SetSkipSize(image.m_skipSize);
    b.SetProjectedSize(image.m_projectedSize);
    b.SetArchivePath(true);
    for (const std::string& n : image.m_loadFirst)
        b.AddLoadFirst(n);
    for (const std::string& n : image.m_loadAfter)
        b.AddLoadAfter(n);
    for (size_t i = 0; i < image.m_sections.size(); ++i)
    {
        const DrmImageSection& s = image.m_sections[i];
        const std::string name = "s" + std::to_string(i);
        DrmSectionDesc desc;
        desc.type = s.m_type;
        desc.id = s.m_id;
        desc.version = s.m_version;
        desc.specMask = s.m_specMask;
        desc.resourceType = (s.m_packed >> 1) & 0x7F;
        desc.debugData = (s.m_packed & 1) != 0;
        // The header carries the data size; the stream holds the data itself.
        b.AddSection(name, desc, Bytes(s.m_data.size(), 0));
        b.SetRawRelocation(name, s.m_relocation);
        const uint32_t uid = r.m_uniqueIds[i];
        b.SetUniqueId(name, uid);
        const auto placed = m_placements.find(uid);
        if (placed != m_placements.end())
            b.SetArchiveRecord(name, placed->second.location, placed->second.compressedSize,
                               placed->second.streamOffset);
    }
    if (image.m_primary >= 0)
        b.SetPrimary("s" + std::to_string(image.m_primary));
    return b.Build();
}

OutputFiles DrmArchivePacker::Build(const std::string& archiveName, std::string* error)
{
    Bytes area;
    if (!BuildSectionArea(area, error))
        return OutputFiles();
    // Two passes: the records change values, never sizes, so the second
    // archive has the layout the first one measured.
    uint32_t areaLocation = 0;
    OutputFiles files;
    for (int pass = 0; pass < 2; ++pass)
    {
        DadezWriter w(m_archiveId, m_configName.c_str());
        w.SetPartSize(m_partSize);
        if (!area.empty())
            w.Add(m_areaName, area);
        for (const Resource& r : m_resources)
        {
            const Bytes header = BuildResource(r);
            if (header.empty())
            {
                if (error)
                    *error = r.m_name + ": the archive form could not be built";
                return OutputFiles();
            }
            // The header goes through the same decompressor: wrapped when that
            // makes it smaller.
            const Bytes wrapped = m_compress ? WrapIfSmaller(header) : header;
            w.Add(r.m_name, wrapped);
        }
        for (const File& f : m_files)
            w.Add(f.m_name, f.m_bytes);
        files = w.Build(archiveName);
        if (files.empty())
        {
            if (error)
                *error = archiveName + ": more parts than an archive can have";
            return OutputFiles();
        }
        if (pass == 1 || area.empty())
            break;
        // The area's location from the index (records: hash, mask, size, location).
        const Bytes& index = files[0].m_bytes;
        const uint32_t hash = ArchiveNameHash(m_areaName.c_str());
        const uint32_t records = PackerWord(index, 12);
        for (uint32_t i = 0; i < records; ++i)
            if (PackerWord(index, 52 + 16 * i) == hash)
                areaLocation = PackerWord(index, 52 + 16 * i + 12);
        for (auto& p : m_placements)
            p.second.location += areaLocation; // offsets are 2048-aligned: the low bits stay
    }
    return files;
}
} // namespace content
} // namespace kiv
