// Loads through the archive index: DRM files whose sections are read one by one
// by the section loader, in batches, from generated main and patch archives.

#include "CountingSection.h"
#include "DadezTestFixture.h"

#include "kivResource/GenericSection.h"
#include "kivResource/HeldDataSection.h"
#include "kivResource/SectionBatch.h"

#include "testsupport/AssertRecorder.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;
using test::CountingSection;

Bytes SectionPattern(uint32 size, uint32 seed)
{
    Bytes b(size);
    for (uint32 i = 0; i < size; ++i)
        b[i] = uint8((i * 31 + seed * 7) ^ (i >> 8));
    return b;
}

Bytes SectionText(const char* s, uint32 size)
{
    Bytes b(size, 0);
    std::memcpy(b.data(), s, std::min<size_t>(size, std::strlen(s)));
    return b;
}

struct Loaded
{
    int calls = 0;
    void* primary = nullptr;
    static void On(void* primary, void* self, void*, ResolveObject*)
    {
        Loaded* l = static_cast<Loaded*>(self);
        ++l->calls;
        l->primary = primary;
    }
};

class DadezSectionLoadTest : public test::DadezFixture
{
protected:
    void SetUp() override
    {
        DadezFixture::SetUp();
        // The table does not delete the handlers it replaces.
        for (uint32 type : {uint32(SECTION_GENERAL), uint32(SECTION_OBJECT)})
        {
            KIV_DELETE(GetSectionHandler(type));
            m_handler[type ? 1 : 0] = KIV_NEW(CountingSection, kMemTagMisc);
            SetSectionHandler(type, m_handler[type ? 1 : 0]);
        }
    }

    ResolveObject* Load(const char* name, Loaded* loaded)
    {
        return Resolve::Load(name, &Loaded::On, loaded, nullptr, nullptr, nullptr, nullptr, false, 3, false);
    }
    // Word `word` of section `i`'s archive record in a built file.
    static uint32_t RecordWord(const Bytes& drm, uint32_t i, uint32_t word)
    {
        const uint32_t numSections = Read32(drm, 24);
        const uint32_t lists = Read32(drm, 4) + Read32(drm, 8);
        return Read32(drm, 32 + 20 * numSections + lists + 16 * i + 4 * word);
    }
    // Overwrites the entry `name` in the written archive file `file` (part 0).
    bool PatchEntry(const char* file, const char* name, const Bytes& bytes)
    {
        const std::string path = m_dir + "/" + file;
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (!f)
            return false;
        Bytes index(52);
        bool ok = std::fread(index.data(), 1, 52, f) == 52;
        const uint32_t count = ok ? Read32(index, 12) : 0;
        index.resize(52 + 16 * count);
        ok = ok && std::fread(index.data() + 52, 1, 16 * count, f) == 16 * count;
        content::OutputFiles files{{file, index}};
        uint32_t size = 0, location = 0;
        ok = ok && Locate(files, name, size, location) && size == bytes.size() && (location & 0xF) == 0;
        ok = ok && std::fseek(f, long(location & ~0x7FFu), SEEK_SET) == 0 &&
             std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
        return ok;
    }

    CountingSection* General() { return m_handler[0]; }
    CountingSection* Objects() { return m_handler[1]; }
    CountingSection* m_handler[2] = {};
};

TEST_F(DadezSectionLoadTest, SectionsArriveRelocatedThroughTheSingleSectionLoader)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("s0", {SECTION_OBJECT, 500}, SectionText("root....", 16));
    b.AddSection("s1", {SECTION_GENERAL, 1}, SectionText("payload", 32));
    b.AddSection("s2", {SECTION_GENERAL, 2}, SectionPattern(5000, 2));
    b.AddPointer("s0", 8, "s1", 4);  // external, by unique id
    b.AddPointer("s1", 16, "s1", 0); // internal
    b.SetPrimary("s0");
    b.SetUniqueId("s0", 0x1000);
    b.SetUniqueId("s1", 0x1001);
    b.SetUniqueId("s2", 0x1002);
    Mount({{"units\\a.drm", &b, 0}});

    Loaded loaded;
    ResolveObject* o = Load("units\\a.drm", &loaded);
    ASSERT_NE(nullptr, o);
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_EQ(1, loaded.calls);
    ASSERT_NE(nullptr, loaded.primary);
    EXPECT_EQ(0, std::memcmp(loaded.primary, "root....", 8));
    uint32 pointer;
    std::memcpy(&pointer, static_cast<uint8*>(loaded.primary) + 8, 4);
    uint8* data = static_cast<uint8*>(General()->GetBaseResourcePointer(General()->FindResource(1)));
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(uintptr_t(data) + 4, uintptr_t(pointer));
    EXPECT_STREQ("payload", reinterpret_cast<const char*>(uintptr_t(pointer) - 4));
    std::memcpy(&pointer, data + 16, 4);
    EXPECT_EQ(uintptr_t(data), uintptr_t(pointer));
    const Bytes expect = SectionPattern(5000, 2);
    uint8* big = static_cast<uint8*>(General()->GetBaseResourcePointer(General()->FindResource(2)));
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0, std::memcmp(big, expect.data(), expect.size()));

    ASSERT_NE(nullptr, o->GetSectionLoader());
    for (uint32 uid : {0x1000u, 0x1001u, 0x1002u})
    {
        SCOPED_TRACE(uid);
        EXPECT_EQ(1u, DadezSectionLoader::GetRefCount(uid));
        const DadezSectionLoader::SectionEntry* e = DadezSectionLoader::FindEntry(uid);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(DadezSectionLoader::kSectionStateDone, e->state);
    }
    EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
    EXPECT_EQ(0, DadezSectionLoader::BytesInFlight());
    {
        test::ScopedTraceCapture trace;
        Resolve::DumpDRMs();
        EXPECT_NE(std::string::npos, trace.Text().find("units\\a.drm (loaded: true)"));
        EXPECT_NE(std::string::npos,
                  trace.Text().find("  #0001: type  0, id      1, guid 0x00001001, refcount   1, state: done, prio:  low"));
    }

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(nullptr, o);
    for (uint32 uid : {0x1000u, 0x1001u, 0x1002u})
        EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(uid));
    EXPECT_EQ(INVALID_RTRID, General()->FindResource(1));
}

TEST_F(DadezSectionLoadTest, SectionSharedByTwoFilesIsReadOnceAndReleasedWithTheLast)
{
    DrmBuilder a, b;
    a.AddSection("s0", {SECTION_GENERAL, 10}, SectionPattern(3000, 10));
    a.AddSection("s1", {SECTION_OBJECT, 77}, SectionPattern(4000, 77));
    a.SetUniqueId("s0", 10);
    a.SetUniqueId("s1", 77);
    b.AddSection("s0", {SECTION_GENERAL, 20}, SectionPattern(2000, 20));
    b.AddSection("s1", {SECTION_OBJECT, 77}, SectionPattern(4000, 77));
    b.SetUniqueId("s0", 20);
    b.SetUniqueId("s1", 77);
    // b and its own section live in the patch archive: another additional-content
    // index, so never in one batch with a's sections.
    Mount({{"a.drm", &a, 0}, {"b.drm", &b, 1}});

    Loaded la, lb;
    ResolveObject* oa = Load("a.drm", &la);
    ResolveObject* ob = Load("b.drm", &lb);
    ASSERT_TRUE(PumpUntilLoaded(oa));
    ASSERT_TRUE(PumpUntilLoaded(ob));
    EXPECT_EQ(1, la.calls);
    EXPECT_EQ(1, lb.calls);
    EXPECT_FALSE(oa->HasFailed());
    EXPECT_FALSE(ob->HasFailed());
    ASSERT_NE(nullptr, Objects()->Find(77));
    EXPECT_EQ(4000u, Objects()->Find(77)->bytes) << "the shared section is read once";
    EXPECT_EQ(1u, Objects()->Find(77)->ready);
    ASSERT_NE(nullptr, General()->Find(10));
    ASSERT_NE(nullptr, General()->Find(20));
    EXPECT_EQ(3000u, General()->Find(10)->bytes);
    EXPECT_EQ(2000u, General()->Find(20)->bytes);
    EXPECT_EQ(2u, DadezSectionLoader::GetRefCount(77));
    EXPECT_EQ(2u, Objects()->GetRefCountById(77));

    Resolve::ReleaseHandle(oa);
    EXPECT_EQ(1u, DadezSectionLoader::GetRefCount(77));
    EXPECT_EQ(1u, Objects()->GetRefCountById(77));
    EXPECT_EQ(INVALID_RTRID, General()->FindResource(10));
    Resolve::ReleaseHandle(ob);
    EXPECT_EQ(0u, DadezSectionLoader::GetRefCount(77));
    EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(77));
}

TEST_F(DadezSectionLoadTest, ManySectionsOverSeveralPartsCompleteInBatches)
{
    DrmBuilder b;
    const uint32 kCount = 12;
    for (uint32 i = 0; i < kCount; ++i)
    {
        const std::string name = "s" + std::to_string(i);
        b.AddSection(name, {SECTION_GENERAL, 100 + i}, SectionPattern(1500 + 700 * i, i));
        b.SetUniqueId(name, 0x5000 + i);
    }
    // An include in the patch archive: the load waits for it too.
    DrmBuilder inc;
    inc.AddSection("s0", {SECTION_GENERAL, 900}, SectionPattern(100, 9));
    inc.SetUniqueId("s0", 0x9000);
    b.AddLoadFirst("inc");
    Mount({{"big.drm", &b, 0}, {"inc.drm", &inc, 1}}, 8 * 1024);
    ASSERT_GT(m_numParts, 2u) << "several parts";

    Loaded loaded;
    ResolveObject* o = Load("big.drm", &loaded);
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_EQ(1, loaded.calls);
    for (uint32 i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        const Bytes expect = SectionPattern(1500 + 700 * i, i);
        const uint8* data = static_cast<uint8*>(General()->GetBaseResourcePointer(General()->FindResource(100 + i)));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(0, std::memcmp(data, expect.data(), expect.size()));
    }
    ResolveObject* include = Resolve::Find("inc.drm");
    ASSERT_NE(nullptr, include);
    EXPECT_TRUE(include->IsLoaded());
    EXPECT_NE(INVALID_RTRID, General()->FindResource(900));
    EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
    Resolve::ReleaseHandle(o);
    EXPECT_EQ(INVALID_RTRID, General()->FindResource(900));
}

TEST_F(DadezSectionLoadTest, DamagedArchiveRecordsFailTheLoadCleanly)
{
    // Each damage keeps the entry's size, so it is patched into the mounted archive.
    struct Case
    {
        const char* what;
        void (*damage)(DrmBuilder& b, const Bytes& measured);
        const char* report;
    } kCases[] = {
        {"relocation table shorter than its header",
         [](DrmBuilder& b, const Bytes&) { b.SetRawRelocation("s1", Bytes(8, 0)); }, nullptr},
        {"read from a part the archive does not have",
         [](DrmBuilder& b, const Bytes&) { b.SetArchiveRecord("s1", 0x0000000F, 4096, 0); },
         "read extends past the archive part"},
        // Regression: a compressed size of 2 GiB or more became a negative read
        // size in the shared bytes-in-flight budget.
        // Regression: a section's size reached its handler unchecked, so a
        // record claiming gigabytes behind a small read made it allocate them.
        {"section larger than its read can hold",
         [](DrmBuilder& b, const Bytes& measured) {
             b.SetArchiveRecord("s1", RecordWord(measured, 1, 1), 2, RecordWord(measured, 1, 3));
         },
         "section larger than its archive read can hold"},
        {"compressed size past the end of its part",
         [](DrmBuilder& b, const Bytes& measured) {
             b.SetArchiveRecord("s1", RecordWord(measured, 1, 1), 0x80000000u, RecordWord(measured, 1, 3));
         },
         "read extends past the archive part"},
        {"stream offset inside the previous section",
         [](DrmBuilder& b, const Bytes& measured) {
             const uint32_t location = RecordWord(measured, 1, 1);
             b.SetArchiveRecord("s1", location, RecordWord(measured, 1, 2), RecordWord(measured, 0, 3) + 100);
         },
         "sections overlap"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        DrmBuilder b;
        b.AddSection("s0", {SECTION_GENERAL, 1}, SectionPattern(3000, 1));
        b.AddSection("s1", {SECTION_GENERAL, 2}, SectionPattern(3000, 2));
        b.SetUniqueId("s0", 0x31);
        b.SetUniqueId("s1", 0x32);
        Mount({{"bad.drm", &b, 0}});
        const Bytes measured = b.Build();
        c.damage(b, measured);
        const Bytes damaged = b.Build();
        ASSERT_EQ(measured.size(), damaged.size());
        ASSERT_TRUE(PatchEntry("BIGFILE.000.dadez", "bad.drm", damaged));
        {
            test::ScopedAssertRecorder asserts;
            Loaded loaded;
            ResolveObject* o = Load("bad.drm", &loaded);
            ASSERT_TRUE(PumpUntilLoaded(o));
            EXPECT_TRUE(o->HasFailed());
            EXPECT_EQ(0, loaded.calls);
#if KIV_DEVELOPMENT
            if (c.report)
            {
                EXPECT_TRUE(asserts.Contains(c.report));
            }
#endif
            Resolve::ReleaseHandle(o);
            m_pLayer->Synchronize();
        }
        EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(0x31));
        EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(0x32));
        EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
        EXPECT_EQ(0, DadezSectionLoader::BytesInFlight());
        TearDown();
        SetUp();
    }
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// With the handlers the loader installs (they must cope with damaged sizes).
class DadezDamagedEntryTest : public DadezSectionLoadTest
{
protected:
    void SetUp() override
    {
        DadezSectionLoadTest::SetUp();
        KIV_DELETE(GetSectionHandler(SECTION_GENERAL));
        SetSectionHandler(SECTION_GENERAL, KIV_NEW(GenericSection, kMemTagMisc));
        KIV_DELETE(GetSectionHandler(SECTION_OBJECT));
        SetSectionHandler(SECTION_OBJECT, KIV_NEW(HeldDataSection, kMemTagMisc, uint32(kMemTagMisc)));
    }
};

// Random damage to the DRM entry (header, tables and archive records) of a file
// loaded through the archive index: every load ends, loaded or failed, and the
// section loader is left with nothing live.
TEST_F(DadezDamagedEntryTest, RandomlyDamagedEntriesEndEveryLoad)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("s0", {SECTION_OBJECT, 500}, SectionText("root....", 32));
    b.AddSection("s1", {SECTION_GENERAL, 1}, SectionPattern(3000, 1));
    b.AddSection("s2", {SECTION_GENERAL, 2}, SectionPattern(700, 2));
    b.AddPointer("s0", 8, "s1", 4);
    b.AddPointer("s1", 16, "s1", 0);
    b.AddResourcePointer("s0", 12, SECTION_GENERAL, 2, false);
    b.SetPrimary("s0");
    b.SetUniqueId("s0", 0x51);
    b.SetUniqueId("s1", 0x52);
    b.SetUniqueId("s2", 0x53);
    Mount({{"rnd.drm", &b, 0}});
    const Bytes source = b.Build();
    const std::vector<Bytes> streams = b.GetLayout().sectionStream;
    ASSERT_EQ(3u, streams.size());
    std::mt19937 random(12171u); // fixed: the same damage every run
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Bytes damaged = source;
        const int hits = 1 + int(random() % 3);
        for (int h = 0; h < hits; ++h)
        {
            const uint32 at = 4 + random() % uint32(damaged.size() - 4); // the version is a stop by design
            damaged[at] = random() % 2 ? uint8(random()) : uint8(damaged[at] ^ (1u << (random() % 8)));
        }
        ASSERT_TRUE(PatchEntry("BIGFILE.000.dadez", "rnd.drm", damaged));
        // Every other round, damage one section's stream (relocation table and data) too.
        const uint32 stream = random() % 6;
        Bytes section;
        if (stream < 3)
        {
            section = streams[stream];
            for (int h = 0; h < 3; ++h)
                section[random() % uint32(section.size())] = uint8(random());
            ASSERT_TRUE(PatchEntry("BIGFILE.000.dadez", SectionName(0x51 + stream).c_str(), section));
        }
        Loaded loaded;
        ResolveObject* o = Load("rnd.drm", &loaded);
        ASSERT_NE(nullptr, o);
        if (round % 4 == 3)
        {
            // Released while it loads: the load is cancelled part way.
            for (uint32 i = random() % 4; i > 0; --i)
                g_pFS->Update();
        }
        else
        {
            ASSERT_TRUE(PumpUntilLoaded(o));
        }
        Resolve::ReleaseHandle(o);
        m_pLayer->Synchronize();
        ASSERT_TRUE(PumpUntil([] { return !g_pFS->IsBusy(); }));
        EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(0x51));
        EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
        if (stream < 3)
        {
            ASSERT_TRUE(PatchEntry("BIGFILE.000.dadez", SectionName(0x51 + stream).c_str(), streams[stream]));
        }
    }
    // The intact entry still loads.
    ASSERT_TRUE(PatchEntry("BIGFILE.000.dadez", "rnd.drm", source));
    Loaded loaded;
    ResolveObject* o = Load("rnd.drm", &loaded);
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_EQ(1, loaded.calls);
    Resolve::ReleaseHandle(o);
    m_pLayer->Synchronize();
}
} // namespace
} // namespace kiv
