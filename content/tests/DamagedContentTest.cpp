// One damaged file of each kind the program reads, in a copy of the built
// world: the program logs a clear line and either goes on (and ends cleanly
// on Ctrl-C) or stops cleanly with an error exit; it never crashes or hangs.
#include "BootSupport.h"

#include <thread>

namespace kiv
{
namespace test
{
namespace
{
enum class Outcome
{
    kGoesOn,       // plays and ends with 0 on Ctrl-C
    kStops,        // ends by itself, before playing, with a non-zero exit
    kStopsCleanly, // ends by itself, before playing, with 0
};

struct DamageCase
{
    const char* m_name;
    Form m_form;
    const char* m_file;    // below the game's root folder
    int32_t m_truncateTo;  // >= 0: the file is cut to this many bytes
    int32_t m_patchAt;     // >= 0: this byte is overwritten with m_patchValue (kSecondStream: the
                           // first byte of the second compressed stream's "CDRM" mark)
    uint8_t m_patchValue;
    const char* m_replace; // non-null: the file's whole text
    const char* m_logLine; // what the development build writes about it
    Outcome m_outcome;
};

enum : int32_t
{
    kSecondStream = -2,
};

#define KIV_DATA "GeneratedData/GameAssets/cooked_PC-W/"
#define KIV_ASSETS "GeneratedData/GameAssets/PC-W/"
const DamageCase kDamageCases[] = {
    {"texts table cut short", Form::kLoose, KIV_DATA "local/locals_english.bin", 5, -1, 0, nullptr,
     "damaged table, 5 bytes are too few for the header; keeping the built-in texts", Outcome::kGoesOn},
    {"texts variant list without a matching line", Form::kLoose, KIV_DATA "local/locals.bin__spec.txt", -1, -1, 0,
     "garbage line\r\n", "damaged table", Outcome::kGoesOn},
    {"symbol table without its header", Form::kLoose, KIV_ASSETS "symbol.ids", -1, -1, 0, "zz\r\n",
     "has no valid header \"maxId,count\" (ids 0..65533); file ignored", Outcome::kGoesOn},
    {"object list with bad lines", Form::kLoose, KIV_DATA "objectlist.txt", -1, -1, 0, "99999\r\nx\r\n,,,\r\n",
     "ERROR: object list line 2 is not", Outcome::kGoesOn},
    {"object file cut short", Form::kLoose, KIV_DATA "crate.drm", 40, -1, 0, nullptr,
     "crate.drm' failed to load: the file ends at byte 40, before all its sections (truncated)", Outcome::kGoesOn},
    {"game flow object cut short", Form::kLoose, KIV_DATA "GlobalGameFlow.drm", 60, -1, 0, nullptr,
     "GlobalGameFlow.drm' failed to load", Outcome::kGoesOn},
    {"enumeration database cut short", Form::kLoose, KIV_DATA "globalenum_database.drm", 100, -1, 0, nullptr,
     "globalenum_database.drm' failed to load", Outcome::kGoesOn},
    {"unit list cut short", Form::kLoose, KIV_DATA "objlist.dat", 6, -1, 0, nullptr,
     "objlist.dat: 4 entries do not fit its 6 bytes", Outcome::kGoesOn},
    {"neighbour unit of garbage", Form::kLoose, KIV_DATA "unit_b.drm", -1, -1, 0, "garbage",
     "unit_b.drm' failed to load", Outcome::kGoesOn},
    {"stream layer cut short", Form::kLoose, KIV_DATA "StreamLayers/unit_a_props.drm", 20, -1, 0, nullptr,
     "unit_a_props.drm' failed to load", Outcome::kGoesOn},
    {"signal names of garbage", Form::kLoose, KIV_ASSETS "signal.ids", -1, -1, 0, "garbage\r\n",
     "signal.ids has no \"max id,line count\" first line; not used", Outcome::kGoesOn},
    {"force-feedback library cut short", Form::kLoose, KIV_DATA "padshock/padshocklib.tfb", 30, -1, 0, nullptr,
     "padshocklib.tfb is damaged (entry count past the end of the file): it is not loaded", Outcome::kGoesOn},
    {"start unit cut short", Form::kLoose, KIV_DATA "unit_a.drm", 300, -1, 0, nullptr,
     "MAIN_DoLoadLevel(): the level \"unit_a\" could not be loaded", Outcome::kStopsCleanly},
    {"archive index of another version", Form::kArchive, "BIGFILE.000.dadez", -1, 4, 4, nullptr,
     "DadezArchive header mismatch in BIGFILE.000.dadez!", Outcome::kStops},
    // Without its mark the stream's compressed bytes are read as they stand:
    // the sections it held arrive as garbage, their relocation tables do
    // not fit, and the objects and the neighbour unit in them are refused.
    {"archive section area with a damaged compressed stream", Form::kArchive, "BIGFILE.000.dadez", -1,
     kSecondStream, 'X', nullptr, "cannot be loaded: its relocation table does not match its counts",
     Outcome::kGoesOn},
    {"language archive cut short", Form::kArchive, "BIGFILE_ENGLISH.000.dadez", 20, -1, 0, nullptr,
     "DadezArchive header mismatch in BIGFILE_ENGLISH.000.dadez!", Outcome::kStops},
};
#undef KIV_DATA
#undef KIV_ASSETS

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
    if (c.m_patchAt == kSecondStream)
    {
        const size_t first = bytes.find("CDRM");
        const size_t second = first == std::string::npos ? first : bytes.find("CDRM", first + 4);
        if (second == std::string::npos)
            return false;
        bytes[second] = char(c.m_patchValue);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

struct DamageRun
{
    bool m_damaged = false;
    BootResult m_result;
};

// Every case in a world of its own, all at once: one program run each.
TEST(DamagedContentTest, EachKindIsLoggedAndTheProgramGoesOnOrStopsCleanly)
{
    const size_t count = sizeof(kDamageCases) / sizeof(kDamageCases[0]);
    std::vector<DamageRun> runs(count);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back([i, &runs] {
            const DamageCase& c = kDamageCases[i];
            WorldCopy world;
            if (world.Dir().empty() || !Damage(world.Dir(), c))
                return;
            runs[i].m_damaged = true;
            std::vector<std::string> args = FormArgs(c.m_form);
            args.push_back("unit_a");
            runs[i].m_result = Boot(world.Dir(), args, kPlayingMarker, SIGINT);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < count; ++i)
    {
        const DamageCase& c = kDamageCases[i];
        const BootResult& r = runs[i].m_result;
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(runs[i].m_damaged);
        ASSERT_TRUE(WIFEXITED(r.m_status)) << "no crash, no hang\n" << r.m_output;
        switch (c.m_outcome)
        {
        case Outcome::kGoesOn:
            EXPECT_TRUE(r.m_sawMarker) << r.m_output;
            EXPECT_EQ(0, WEXITSTATUS(r.m_status)) << r.m_output;
            break;
        case Outcome::kStops:
            EXPECT_FALSE(r.m_sawMarker) << r.m_output;
            EXPECT_NE(0, WEXITSTATUS(r.m_status)) << r.m_output;
            break;
        case Outcome::kStopsCleanly:
            EXPECT_FALSE(r.m_sawMarker) << r.m_output;
            EXPECT_EQ(0, WEXITSTATUS(r.m_status)) << r.m_output;
            break;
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
