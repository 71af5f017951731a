// Files damaged at random bytes, loaded through the real loader and section
// handlers: every load ends (loaded or failed), nothing reads or writes outside
// its buffers (checked under the sanitizers), and the loader keeps working.

#include "testsupport/ResolveFixture.h"

#include "kivResource/DRMFormat.h"

#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <random>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;

class ResolveDamagedBytesTest : public test::ResolveFixture
{
};

Bytes DamagedPattern(uint32 size, uint32 seed)
{
    Bytes b(size);
    for (uint32 i = 0; i < size; ++i)
        b[i] = uint8(i * 31 + seed);
    return b;
}

// A file using every kind of relocation and the handlers that read their data.
Bytes SourceFile(bool aligned)
{
    DrmBuilder b;
    b.SetAligned(aligned);
    b.AddLoadAfter("after");
    b.AddSection("root", {SECTION_SCRIPT, 900}, Bytes(64, 0));
    b.AddSection("mesh", {SECTION_GENERAL, 901}, DamagedPattern(96, 1));
    b.AddSection("anim", {SECTION_ANIMATION, 902}, DamagedPattern(40, 2));
    b.AddSection("vuv", {SECTION_VUV_DATA, 903}, DamagedPattern(48, 3));
    b.AddSection("shaders", {SECTION_SHADER_LIB, 904}, DamagedPattern(56, 4));
    b.AddSection("material", {SECTION_MATERIAL, 905}, DamagedPattern(72, 5));
    b.AddSection("script", {SECTION_SCRIPT, 906}, DamagedPattern(20, 6));
    b.AddSection("collision", {SECTION_COLLISION_MESH, 907}, DamagedPattern(32, 7));
    b.AddLabel("mesh", "verts", 32);
    b.AddPointer("root", 0, "mesh:verts");
    b.AddPointer("mesh", 4, "mesh:verts", 8);
    b.AddResourceId("root", 8, SECTION_SCRIPT, 906);
    b.AddShortResourceId("root", 12, SECTION_SCRIPT, 906);
    b.AddResourcePointer("root", 16, SECTION_SCRIPT, 906, false);
    b.AddResourcePointer("root", 20, SECTION_SCRIPT, 77, true);
    b.SetPrimary("root");
    const Bytes file = b.Build();
    EXPECT_FALSE(file.empty()) << b.GetError();
    return file;
}

TEST_F(ResolveDamagedBytesTest, RandomDamageEndsEveryLoadCleanly)
{
    std::mt19937 random(20261217u); // fixed: the same files every run
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    for (bool aligned : {false, true})
    {
        const Bytes source = SourceFile(aligned);
        ASSERT_FALSE(source.empty());
        // The header and tables are where damage changes the most.
        const uint32 tables = uint32(DRMTablesSize(*reinterpret_cast<const DRMHeader*>(source.data()), false));
        for (int round = 0; round < 60; ++round)
        {
            Bytes file = source;
            const int hits = 1 + int(random() % 4);
            for (int h = 0; h < hits; ++h)
            {
                const bool inTables = random() % 3 != 0;
                const uint32 at = inTables ? random() % tables : random() % uint32(file.size());
                switch (random() % 3)
                {
                case 0: file[at] ^= uint8(1u << (random() % 8)); break;
                case 1: file[at] = 0xFF; break;
                default: file[at] = uint8(random()); break;
                }
            }
            // Keep the version: a wrong one is a stop by design.
            std::memcpy(file.data(), source.data(), 4);
            if (round % 5 == 4)
                file.resize(random() % file.size());
            SCOPED_TRACE(::testing::Message() << "aligned " << aligned << ", round " << round);
            const std::string path = Write("damaged" + std::to_string(round), file);
            ResolveObject* o = Resolve::Load(path.c_str());
            ASSERT_NE(nullptr, o);
            if (round % 4 == 3)
            {
                // Released while it loads: the load is cancelled part way.
                for (uint32 i = random() % 4; i > 0; --i)
                    g_pFS->Update();
            }
            else
            {
                ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded(); }));
            }
            o->Release();
            Drain();
        }
    }
    // The loader still loads an intact file after all of that.
    const std::string good = Write("good", SourceFile(true));
    ResolveObject* o = Resolve::Load(good.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_NE(nullptr, o->GetPrimaryResource());
    o->Release();
    Drain();
}
} // namespace
} // namespace kiv
