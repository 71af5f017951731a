#include "fuzzsupport/FuzzFiles.h"

#include <cstring>

namespace kiv
{
namespace fuzz
{
FuzzFiles::FuzzFiles(const uint8* data, size_t size)
{
    size_t at = 0;
    while (at < size && m_files.size() < kMaxFiles)
    {
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end)
            break;
        const size_t nameLength = static_cast<const uint8*>(end) - (data + at);
        if (nameLength > kMaxNameLength || size - at - nameLength - 1 < 4)
            break;
        FuzzFile file;
        file.m_name.assign(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength + 1;
        uint32 declared = uint32(data[at]) | uint32(data[at + 1]) << 8 | uint32(data[at + 2]) << 16 |
                          uint32(data[at + 3]) << 24;
        at += 4;
        if (declared > size - at)
            declared = uint32(size - at);
        file.m_data = data + at;
        file.m_size = declared;
        at += declared;
        m_files.push_back(file);
    }
}

const FuzzFile* FuzzFiles::Find(const char* name) const
{
    for (const FuzzFile& f : m_files)
        if (f.m_name == name)
            return &f;
    return nullptr;
}

std::vector<uint8> FuzzFiles::Pack(const std::vector<std::pair<std::string, std::vector<uint8>>>& files)
{
    std::vector<uint8> out;
    for (const auto& f : files)
    {
        out.insert(out.end(), f.first.begin(), f.first.end());
        out.push_back(0);
        const uint32 size = uint32(f.second.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8(size >> (8 * i)));
        out.insert(out.end(), f.second.begin(), f.second.end());
    }
    return out;
}
} // namespace fuzz
} // namespace kiv
