// One damaged file of each kind the program reads, in a copy of the built
// world: the program logs a clear line and either goes on (and ends cleanly
// on Ctrl-C) or stops cleanly with an error exit; it never crashes or hangs.
#include "BootSupport.h"

namespace kiv
{
namespace test
{
namespace
{
enum class Outcome
{
    kGoesOn, // runs its main loop and ends with 0 on Ctrl-C
    kStops,  // ends by itself with a non-zero exit
};

struct DamageCase
{
    const char* m_name;
    Form m_form;
    const char* m_file;    // below the game's root folder
    int32_t m_truncateTo;  // >= 0: the file is cut to this many bytes
    int32_t m_patchAt;     // >= 0: this byte is overwritten with m_patchValue
    uint8_t m_patchValue;
    const char* m_replace; // non-null: the file's whole text
    const char* m_logLine; // what the development build writes about it
    Outcome m_outcome;
};

const DamageCase kDamageCases[] = {
    {"texts table cut short", Form::kLoose, "GeneratedData/GameAssets/cooked_PC-W/local/locals_english.bin", 5, -1, 0,
     nullptr, "damaged table, 5 bytes are too few for the header; keeping the built-in texts", Outcome::kGoesOn},
    {"texts variant list without a matching line", Form::kLoose,
     "GeneratedData/GameAssets/cooked_PC-W/local/locals.bin__spec.txt", -1, -1, 0, "garbage line\r\n",
     "damaged table", Outcome::kGoesOn},
    {"archive index of another version", Form::kArchive, "BIGFILE.000.dadez", -1, 4, 4, nullptr,
     "DadezArchive header mismatch in BIGFILE.000.dadez!", Outcome::kStops},
    {"language archive cut short", Form::kArchive, "BIGFILE_ENGLISH.000.dadez", 20, -1, 0, nullptr,
     "DadezArchive header mismatch in BIGFILE_ENGLISH.000.dadez!", Outcome::kStops},
};

bool Damage(const std::string& root, const DamageCase& c)
{
    const std::string path = root + "/" + c.m_file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (c.m_replace)
        bytes = c.m_replace;
    if (c.m_truncateTo >= 0 && size_t(c.m_truncateTo) < bytes.size())
        bytes.resize(size_t(c.m_truncateTo));
    if (c.m_patchAt >= 0 && size_t(c.m_patchAt) < bytes.size())
        bytes[size_t(c.m_patchAt)] = char(c.m_patchValue);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

TEST(DamagedContentTest, EachKindIsLoggedAndTheProgramGoesOnOrStopsCleanly)
{
    for (const DamageCase& c : kDamageCases)
    {
        SCOPED_TRACE(c.m_name);
        WorldCopy world;
        ASSERT_FALSE(world.Dir().empty());
        ASSERT_TRUE(Damage(world.Dir(), c));
        const BootResult r = Boot(world.Dir(), FormArgs(c.m_form), kMainLoopMarker, SIGINT);
        ASSERT_TRUE(WIFEXITED(r.m_status)) << "no crash, no hang\n" << r.m_output;
        if (c.m_outcome == Outcome::kGoesOn)
        {
            EXPECT_TRUE(r.m_sawMarker) << r.m_output;
            EXPECT_EQ(0, WEXITSTATUS(r.m_status)) << r.m_output;
        }
        else
        {
            EXPECT_FALSE(r.m_sawMarker) << r.m_output;
            EXPECT_NE(0, WEXITSTATUS(r.m_status)) << r.m_output;
        }
#if !KIV_FINAL
        EXPECT_NE(std::string::npos, r.m_output.find(c.m_logLine)) << r.m_output;
#endif
        EXPECT_EQ(std::string::npos, r.m_output.find("Memory leak")) << r.m_output;
    }
}
} // namespace
} // namespace test
} // namespace kiv
