#include "contentwriter/GlobalEnumTableWriter.h"

#include <cstring>

namespace contentwriter
{
GlobalEnumTableRecord::GlobalEnumTableRecord(const char* typeName, const std::vector<const char*>& valueNames)
{
    static_assert(sizeof(void*) == 4, "records hold 32-bit addresses");
    const uint32_t count = uint32_t(valueNames.size());
    uint32_t size = 12 + 8 * count + uint32_t(std::strlen(typeName)) + 1;
    for (const char* v : valueNames)
        size += v ? uint32_t(std::strlen(v)) + 1 : 0;
    m_bytes.assign(size, 0);
    uint8_t* base = m_bytes.data();
    uint32_t textAt = 12 + 8 * count;
    auto putWord = [&](uint32_t offset, uint32_t word) { std::memcpy(base + offset, &word, 4); };
    auto addText = [&](const char* s) {
        const uint32_t at = textAt;
        const uint32_t len = uint32_t(std::strlen(s)) + 1;
        std::memcpy(base + at, s, len);
        textAt += len;
        return uint32_t(uintptr_t(base + at));
    };
    putWord(0, addText(typeName));
    putWord(4, count ? uint32_t(uintptr_t(base + 12)) : 0u);
    putWord(8, count);
    for (uint32_t i = 0; i < count; ++i)
        putWord(12 + 8 * i, valueNames[i] ? addText(valueNames[i]) : 0u);
}

std::vector<uint32_t> WriteGlobalEnumRoot(const std::vector<uint32_t>& ids)
{
    std::vector<uint32_t> root(1, uint32_t(ids.size()));
    root.insert(root.end(), ids.begin(), ids.end());
    return root;
}
} // namespace contentwriter
