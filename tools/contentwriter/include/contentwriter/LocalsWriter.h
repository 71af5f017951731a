#pragma once
// Writes the localisation table "locals.bin" (little-endian):
//   u32 0 (unused word), u32 F fixed ids, u32 N strings, i32[F] fixed-id map
//   (-1 none), u32[N] string offsets from the file's start (0 = empty string),
//   then the NUL-terminated UTF-8 strings.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
class LocalsWriter
{
public:
    // Appends a string; answers its index. An empty string is stored with
    // offset 0.
    uint32_t AddString(const std::string& text);
    // Maps fixed id `fixedId` to string `index` (-1: no string). The map grows
    // to fixedId + 1 entries, new entries -1.
    void SetFixed(uint32_t fixedId, int32_t index);
    // The file's bytes.
    std::vector<uint8_t> Build() const;

    // The English table of the game's fixed texts (ids 0-21) and nothing else.
    static LocalsWriter MakeShellTexts();

private:
    std::vector<std::string> m_strings;
    std::vector<int32_t> m_fixed;
};
} // namespace content
} // namespace kiv
