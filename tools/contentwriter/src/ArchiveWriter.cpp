#include "contentwriter/ArchiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
void PutU32(Bytes& out, size_t at, uint32_t v)
{
    if (out.size() < at + 4)
        out.resize(at + 4, 0);
    out[at + 0] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

size_t AlignUp(size_t v, size_t a)
{
    return (v + a - 1) / a * a;
}
} // namespace

uint32_t ArchiveNameHash(const char* name)
{
    // Bitwise on purpose: slow and obvious, unlike the engine's table-driven one.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* p = name; *p; ++p)
    {
        uint8_t c = uint8_t(*p);
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c - 'A' + 'a');
        crc ^= uint32_t(c) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return ~crc;
}

std::string LanguageArchiveName(const std::string& base, const std::string& language)
{
    std::string name = base + "_" + language + ".000";
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return name;
}

bool WriteFiles(const std::string& dir, const OutputFiles& files, std::string* error)
{
    for (const OutputFile& f : files)
    {
        std::string path = dir + "/" + f.m_name;
        FILE* fp = std::fopen(path.c_str(), "wb");
        bool ok = fp != nullptr;
        if (ok && !f.m_bytes.empty())
            ok = std::fwrite(f.m_bytes.data(), 1, f.m_bytes.size(), fp) == f.m_bytes.size();
        if (fp && std::fclose(fp) != 0)
            ok = false;
        if (!ok)
        {
            if (error)
                *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

DadezWriter::DadezWriter(uint32_t archiveId, const char* configName)
    : m_archiveId(archiveId), m_configName(configName), m_partSize(0x40000000u)
{
}

void DadezWriter::Add(const std::string& name, const void* data, uint32_t size, uint32_t specMask)
{
    Entry e;
    e.m_name = name;
    e.m_hash = ArchiveNameHash(name.c_str());
    e.m_specMask = specMask;
    e.m_data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_entries.push_back(std::move(e));
}

OutputFiles DadezWriter::Build(const std::string& archiveName) const
{
    // Stable: variants of one name keep the order they were added in.
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_entries[a].m_hash < m_entries[b].m_hash; });

    std::vector<Bytes> parts(1);
    const size_t indexSize = kHeaderSize + kRecordSize * m_entries.size();
    parts[0].resize(indexSize, 0);
    std::vector<uint32_t> locations(m_entries.size());

    // Data in the order added, so a multi-part archive spreads the files the way a
    // test expects; the index alone is sorted.
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const Entry& e = m_entries[i];
        size_t at = AlignUp(parts.back().size(), kSectorSize);
        // An empty file never opens a part of its own (the leaf treats empty files as missing).
        if (!e.m_data.empty() && at + e.m_data.size() > m_partSize &&
            parts.back().size() > (parts.size() == 1 ? indexSize : 0))
        {
            parts.emplace_back();
            at = 0;
        }
        if (parts.size() > kMaxParts)
            return OutputFiles();
        Bytes& part = parts.back();
        part.resize(at, 0);
        part.insert(part.end(), e.m_data.begin(), e.m_data.end());
        locations[i] = uint32_t(parts.size() - 1) | ((m_archiveId & 0x7Fu) << 4) | uint32_t(at);
    }

    Bytes& index = parts[0];
    std::memcpy(index.data(), "TAFS", 4);
    PutU32(index, 4, 3);
    PutU32(index, 8, uint32_t(parts.size()));
    PutU32(index, 12, uint32_t(m_entries.size()));
    PutU32(index, 16, m_archiveId);
    std::strncpy(reinterpret_cast<char*>(&index[20]), m_configName.c_str(), 31);
    for (size_t r = 0; r < order.size(); ++r)
    {
        const Entry& e = m_entries[order[r]];
        size_t at = kHeaderSize + kRecordSize * r;
        PutU32(index, at + 0, e.m_hash);
        PutU32(index, at + 4, e.m_specMask);
        PutU32(index, at + 8, uint32_t(e.m_data.size()));
        PutU32(index, at + 12, locations[order[r]]);
    }

    OutputFiles out(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        std::string name = archiveName;
        if (i > 0)
        {
            char digits[16];
            std::snprintf(digits, sizeof(digits), "%03u", unsigned(i));
            name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + digits;
        }
        out[i].m_name = name + ".dadez";
        out[i].m_bytes = std::move(parts[i]);
    }
    return out;
}

BigfileWriter::BigfileWriter(const char* platformName) : m_platformName(platformName)
{
}

void BigfileWriter::Add(const std::string& name, const void* data, uint32_t size, uint32_t specMask,
                        uint32_t sizeHint)
{
    Entry e;
    e.m_hash = ArchiveNameHash(name.c_str());
    e.m_specMask = specMask;
    e.m_sizeHint = sizeHint;
    e.m_data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_entries.push_back(std::move(e));
}

OutputFiles BigfileWriter::Build(const std::string& base) const
{
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_entries[a].m_hash < m_entries[b].m_hash; });

    const bool longHeader = !m_platformName.empty();
    const size_t header = longHeader ? 72 : 4;
    const size_t n = m_entries.size();
    Bytes file(header + 20 * n, 0);
    if (longHeader)
    {
        PutU32(file, 0, 0);
        std::strncpy(reinterpret_cast<char*>(&file[4]), m_platformName.c_str(), 63);
        PutU32(file, 68, uint32_t(n));
    }
    else
    {
        PutU32(file, 0, uint32_t(n));
    }
    for (size_t r = 0; r < n; ++r)
    {
        const Entry& e = m_entries[order[r]];
        size_t at = AlignUp(file.size(), 2048);
        file.resize(at, 0);
        file.insert(file.end(), e.m_data.begin(), e.m_data.end());
        PutU32(file, header + 4 * r, e.m_hash);
        size_t rec = header + 4 * n + 16 * r;
        PutU32(file, rec + 0, uint32_t(e.m_data.size()));
        PutU32(file, rec + 4, uint32_t(at / 2048));
        PutU32(file, rec + 8, e.m_specMask);
        PutU32(file, rec + 12, e.m_sizeHint);
    }
    OutputFiles out(1);
    out[0].m_name = base + ".000";
    out[0].m_bytes = std::move(file);
    return out;
}
} // namespace content
} // namespace kiv
