#pragma once
// Inputs that stand for several files (an archive index and its parts, a
// resource file with the symbol table its scripts name) are a plain sequence
// of entries:
//
//   name bytes, a 0 byte, u32 size (little-endian), `size` bytes of data
//
// A size beyond the input's end takes what is left; an entry without its
// terminator or size word ends the list. The seed writer builds inputs with
// FuzzFiles::Pack, so mutated seeds keep most of their structure.

#include "kivSys/Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kiv
{
namespace fuzz
{
struct FuzzFile
{
    std::string m_name;
    const uint8* m_data;
    uint32 m_size;
};

class FuzzFiles
{
public:
    enum : uint32
    {
        kMaxFiles = 64,
        kMaxNameLength = 255,
    };

    // Splits `data` (not copied: it must outlive this object).
    FuzzFiles(const uint8* data, size_t size);

    uint32 GetCount() const { return uint32(m_files.size()); }
    const FuzzFile& Get(uint32 index) const { return m_files[index]; }
    // The first entry named `name`, or null.
    const FuzzFile* Find(const char* name) const;

    // The input that splits into `files` (names must hold no 0 byte).
    static std::vector<uint8> Pack(const std::vector<std::pair<std::string, std::vector<uint8>>>& files);

private:
    std::vector<FuzzFile> m_files;
};
} // namespace fuzz
} // namespace kiv
