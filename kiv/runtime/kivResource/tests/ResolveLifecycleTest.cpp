// The life of a loaded file: every section type at its handler, damaged and
// cancelled loads, reloads for one type and version changes.

#include "testsupport/ResolveFixture.h"

#include "kivResource/AnimComponents.h"
#include "kivResource/DRMFormat.h"
#include "kivResource/GenericSection.h"
#include "kivResource/HeldDataSection.h"

#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;
using test::LoadRecord;

// A generic handler that notes data, cancels and releases.
class CountingGeneric : public GenericSection
{
public:
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override
    {
        ++m_dataCalls;
        return GenericSection::HandleResourceData(rtrID, data, size, offset);
    }
    void HandleResourceCancel(int32 rtrID) override
    {
        ++m_cancels;
        GenericSection::HandleResourceCancel(rtrID);
    }
    void ReleaseResource(int32 rtrID) override
    {
        ++m_releases;
        GenericSection::ReleaseResource(rtrID);
    }
    int m_dataCalls = 0;
    int m_cancels = 0;
    int m_releases = 0;
};

// A script handler that reads its resident resources again on a reload.
class ReloadingScripts : public HeldDataSection
{
public:
    ReloadingScripts() : HeldDataSection(kMemTagMisc) {}
    int32 StartResourceReload(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override
    {
        KIV_UNUSED(version);
        KIV_UNUSED(size);
        ++m_reloads;
        const int32 rtr = FindResource(id);
        alreadyResident = rtr == INVALID_RTRID;
        return rtr;
    }
    int m_reloads = 0;
};

class ResolveLifecycleTest : public test::ResolveFixture
{
protected:
    // Replaces the handler of `type` for the test (the original comes back at the end).
    template <class T>
    T* Replace(uint32 type)
    {
        T* handler = KIV_NEW(T, kMemTagMisc);
        m_replaced.push_back({type, GetSectionHandler(type)});
        SetSectionHandler(type, handler);
        return handler;
    }
    void TearDown() override
    {
        Drain();
        for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it)
        {
            ResolveSection* mine = GetSectionHandler(it->first);
            SetSectionHandler(it->first, it->second);
            KIV_DELETE(mine);
        }
        test::ResolveFixture::TearDown();
    }
    HeldDataSection* Held(uint32 type) { return static_cast<HeldDataSection*>(GetSectionHandler(type)); }

    std::vector<std::pair<uint32, ResolveSection*>> m_replaced;
};

static void CountCancel(void* param, ResolveObject* object)
{
    auto* seen = static_cast<std::vector<ResolveObject*>*>(param);
    seen->push_back(object);
}

// A handler that notes every call the loader makes, by name.
class RecordingSection : public HeldDataSection
{
public:
    RecordingSection() : HeldDataSection(kMemTagMisc) {}
    int32 StartResource(ResolveObject* owner, uint32 id, uint32 resourceType, uint16 version, uint32 size,
                        bool& alreadyResident) override
    {
        m_calls += "start ";
        return HeldDataSection::StartResource(owner, id, resourceType, version, size, alreadyResident);
    }
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override
    {
        if (offset == 0)
            m_calls += "data ";
        return HeldDataSection::HandleResourceData(rtrID, data, size, offset);
    }
    void HandleResourceRelocated(int32, const DRMSectionHeader&) override { m_calls += "relocated "; }
    void HandleResourceReady(int32, const DRMSectionHeader&) override { m_calls += "ready "; }
    void HandleResourcePostReady(int32) override { m_calls += "postready "; }
    void ReleaseResource(ResolveObject* owner, int32 rtrID) override
    {
        m_calls += "release";
        HeldDataSection::ReleaseResource(owner, rtrID);
    }
    std::string m_calls;
};

// Every type with a handler gets the whole calling order, from start to release.
TEST_F(ResolveLifecycleTest, EverySectionTypeReachesItsHandler)
{
    RecordingSection* recorders[NUM_SECTION_TYPES] = {};
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
    {
        if (GetSectionHandler(type))
            recorders[type] = Replace<RecordingSection>(type);
    }
    DrmBuilder b;
    b.SetAligned(true);
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
        b.AddSection("t" + std::to_string(type), {type, 100 + type}, Bytes(24, uint8(0x40 + type)));
    const std::string path = Write("types", b);
    test::ScopedTraceCapture trace;
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    ASSERT_FALSE(o->HasFailed());
    // The two reserved types have no handler: passed over with a note.
    EXPECT_NE(std::string::npos, trace.Text().find("section 3 has type 3, which has no handler"));
    EXPECT_NE(std::string::npos, trace.Text().find("section 4 has type 4, which has no handler"));
    o->Release();
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
    {
        SCOPED_TRACE(type);
        if (type == SECTION_RESERVED_3 || type == SECTION_RESERVED_4)
        {
            EXPECT_EQ(nullptr, recorders[type]);
            continue;
        }
        ASSERT_NE(nullptr, recorders[type]);
        // Entries of the empty type hold nothing and are never released.
        EXPECT_EQ(type == SECTION_EMPTY ? "start data relocated ready postready "
                                        : "start data relocated ready postready release",
                  recorders[type]->m_calls);
    }
}

// The handlers that only hold bytes keep each section's data where the loader
// put it; the empty section never reads any.
TEST_F(ResolveLifecycleTest, HoldingHandlersKeepTheirSectionsData)
{
    ANITRACKER_Init();
    const uint32 kTypes[] = {SECTION_GENERAL, SECTION_EMPTY, SECTION_ANIMATION, SECTION_COLLISION_MESH};
    DrmBuilder b;
    for (uint32 type : kTypes)
        b.AddSection("t" + std::to_string(type), {type, 100 + type}, Bytes(24, uint8(0x40 + type)));
    const std::string path = Write("holders", b);
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    const ResolveReleaseRecord* record = o->GetReleaseRecord();
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(4u, record->count);
    for (uint32 i = 0; i < 4; ++i)
    {
        const uint32 type = kTypes[i];
        SCOPED_TRACE(type);
        const ResolveReleaseEntry& entry = record->Entries()[i];
        EXPECT_EQ(type, entry.sectionType);
        EXPECT_EQ(100 + type, entry.id);
        if (type == SECTION_EMPTY)
        {
            EXPECT_EQ(0, entry.rtrID);
            continue;
        }
        const uint8* bytes = static_cast<const uint8*>(GetSectionHandler(type)->GetBaseResourcePointer(entry.rtrID));
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(Bytes(24, uint8(0x40 + type)), Bytes(bytes, bytes + 24));
    }
    EXPECT_EQ(1u, ANITRACKER_GetNumLoaded());
    o->Release();
    EXPECT_EQ(0u, ANITRACKER_GetNumLoaded());
}

TEST_F(ResolveLifecycleTest, SectionOutsideTheSpecMaskIsNotStarted)
{
    DrmBuilder b;
    b.AddSection("both", {SECTION_SCRIPT, 1, 0, 0x3}, Bytes(8, 1));
    b.AddSection("other", {SECTION_SCRIPT, 2, 0, 0x2}, Bytes(8, 2));
    const std::string path = Write("mask", b);
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_EQ(0x2u, o->GetSpecMaskAnd());
    EXPECT_EQ(1u, o->GetReleaseRecord()->count);
    EXPECT_NE(INVALID_RTRID, Held(SECTION_SCRIPT)->FindResource(1));
    EXPECT_EQ(INVALID_RTRID, Held(SECTION_SCRIPT)->FindResource(2));
    o->Release();
}

// A damaged file fails alone: its sections are given back, it is reported by
// name, and the loader (and a file that includes it) go on.
TEST_F(ResolveLifecycleTest, DamagedFileFailsWithoutStoppingTheLoader)
{
    DrmBuilder bad;
    bad.AddSection("a", {SECTION_SCRIPT, 1}, Bytes(64, 1));
    bad.AddSection("b", {SECTION_SCRIPT, 2}, Bytes(300000, 2));
    Bytes file = bad.Build();
    file.resize(file.size() - 1000);
    const std::string broken = Write("broken", file);

    DrmBuilder parent;
    parent.AddLoadFirst("broken");
    parent.AddSection("p", {SECTION_GENERAL, 7}, Bytes(16, 7));
    parent.SetPrimary("p");
    const std::string parentPath = Write("parent", parent);

    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    LoadRecord brokenRecord, parentRecord;
    ResolveObject* o = Resolve::Load(broken.c_str(), &LoadRecord::OnLoaded, &brokenRecord);
    ResolveObject* p = Resolve::Load(parentPath.c_str(), &LoadRecord::OnLoaded, &parentRecord);
    ASSERT_TRUE(PumpUntilLoaded(p));
    EXPECT_TRUE(o->IsLoaded());
    EXPECT_TRUE(o->HasFailed());
    EXPECT_EQ(nullptr, o->GetPrimaryResource());
    EXPECT_EQ(0, brokenRecord.calls);
    EXPECT_NE(std::string::npos, trace.Text().find("broken.drm' failed to load"));
    EXPECT_EQ(0u, Held(SECTION_SCRIPT)->GetNumResident());
    EXPECT_FALSE(p->HasFailed());
    EXPECT_EQ(1, parentRecord.calls);
    EXPECT_NE(nullptr, parentRecord.primary);
#if KIV_DEVELOPMENT
    EXPECT_GE(asserts.Count(), 1u);
#endif
    p->Release();
    o->Release();
    EXPECT_EQ(nullptr, Resolve::Find(broken.c_str()));

    DrmBuilder good;
    good.AddSection("a", {SECTION_SCRIPT, 1}, Bytes(64, 1));
    const std::string goodPath = Write("good", good);
    ResolveObject* g = Resolve::Load(goodPath.c_str());
    ASSERT_TRUE(PumpUntilLoaded(g));
    EXPECT_FALSE(g->HasFailed());
    EXPECT_EQ(1u, Held(SECTION_SCRIPT)->GetNumResident());
    g->Release();
}

TEST_F(ResolveLifecycleTest, ReleaseWhileLoadingCancelsWithoutCallbacks)
{
    CountingGeneric* generic = Replace<CountingGeneric>(SECTION_GENERAL);
    DrmBuilder b;
    b.AddSection("done", {SECTION_GENERAL, 1}, Bytes(1000, 1));
    b.AddSection("big", {SECTION_GENERAL, 2}, Bytes(3 << 20, 2));
    const std::string path = Write("big", b);
    struct Case
    {
        const char* name;
        bool midStream;  // released once data have arrived, else at once
    } kCases[] = {{"at once", false}, {"mid-stream", true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        generic->m_dataCalls = generic->m_cancels = generic->m_releases = 0;
        std::vector<ResolveObject*> cancelled;
        LoadRecord record;
        ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record, nullptr, nullptr,
                                         &CountCancel, &cancelled);
        if (c.midStream)
        {
            ASSERT_TRUE(PumpUntil([&] { return generic->m_dataCalls > 1; }));
        }
        ASSERT_FALSE(o->IsLoaded());
        EXPECT_EQ(0, o->Release());
        ASSERT_EQ(1u, cancelled.size());
        EXPECT_EQ(o, cancelled[0]);
        EXPECT_EQ(nullptr, Resolve::Find(path.c_str()));
        Drain();
        EXPECT_EQ(0, record.calls);
        if (c.midStream)
        {
            EXPECT_EQ(1, generic->m_cancels);  // the one in progress...
            EXPECT_EQ(2, generic->m_releases); // ...released through the cancel, and the complete one
        }
    }
    // The name starts over.
    LoadRecord record;
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record);
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_EQ(1, record.calls);
    o->Release();
}

TEST_F(ResolveLifecycleTest, ReloadReadsOneTypeAgain)
{
    ReloadingScripts* scripts = Replace<ReloadingScripts>(SECTION_SCRIPT);
    auto build = [&](uint8 fill) {
        DrmBuilder b;
        b.AddSection("code", {SECTION_SCRIPT, 3}, Bytes(32, fill));
        b.AddSection("data", {SECTION_GENERAL, 4}, Bytes(32, fill));
        b.SetPrimary("data");
        return Write("reload", b);
    };
    const std::string path = build(0x11);
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    void* data = o->GetPrimaryResource();
    const int32 code = scripts->FindResource(3);
    ASSERT_NE(INVALID_RTRID, code);

    build(0x22);
    ASSERT_TRUE(Resolve::ReloadDRM(o, SECTION_SCRIPT));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(Resolve::ReloadDRM(o, SECTION_SCRIPT)); // still loading
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("Can't reload a DRM which hasn't completed loading yet!"));
#endif
    }
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_EQ(1, scripts->m_reloads);
    EXPECT_EQ(code, scripts->FindResource(3));
    EXPECT_EQ(1u, scripts->GetRefCountById(3));
    EXPECT_EQ(0x22, static_cast<uint8*>(scripts->GetBaseResourcePointer(code))[31]);
    // Other types keep their resources as they were.
    EXPECT_EQ(data, o->GetPrimaryResource());
    EXPECT_EQ(0x11, static_cast<uint8*>(data)[0]);

    o->Release();
    EXPECT_EQ(INVALID_RTRID, scripts->FindResource(3));
}

TEST_F(ResolveLifecycleTest, ForcedVersionChangeWithoutUpdateSupportKeepsTheOldResource)
{
    DrmBuilder first;
    first.AddSection("s", {SECTION_SCRIPT, 5, 1}, Bytes(8, 1));
    const std::string a = Write("v1", first);
    DrmBuilder second;
    second.AddSection("s", {SECTION_SCRIPT, 5, 2}, Bytes(8, 2));
    const std::string b = Write("v2", second);

    ResolveObject* oa = Resolve::Load(a.c_str());
    ASSERT_TRUE(PumpUntilLoaded(oa));
    test::ScopedTraceCapture trace;
    ResolveObject* ob =
        Resolve::Load(b.c_str(), Resolve::DefaultCallback, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(PumpUntilLoaded(ob));
    EXPECT_NE(std::string::npos, trace.Text().find("WARNING: Section 8 does not support resource updates"));
    HeldDataSection* scripts = Held(SECTION_SCRIPT);
    EXPECT_EQ(1u, scripts->GetRefCountById(5));
    EXPECT_EQ(1, static_cast<uint8*>(scripts->GetBaseResourcePointer(scripts->FindResource(5)))[0]);
    ob->Release();
    EXPECT_EQ(1u, scripts->GetRefCountById(5));
    oa->Release();
    EXPECT_EQ(0u, scripts->GetNumResident());
}

TEST_F(ResolveLifecycleTest, NamedObjectHoldsNothingAndStaysOutOfTheTable)
{
    ResolveObject* o = Resolve::CreateNamedObject("update keeper");
    ASSERT_NE(nullptr, o);
    EXPECT_TRUE(o->IsLoaded());
    EXPECT_EQ(nullptr, Resolve::Find("update keeper"));
    EXPECT_EQ(nullptr, o->GetPrimaryResource());
    EXPECT_EQ(-1, Resolve::GetRefCount(nullptr));
    EXPECT_TRUE(Resolve::IsLoaded(nullptr));
    EXPECT_EQ(0, Resolve::ReleaseHandle(o));
    EXPECT_EQ(nullptr, o);
}
TEST_F(ResolveLifecycleTest, SpecMaskChangeReloadsTheFilesItTouches)
{
    g_pFS->SetSpecMask(0x3);
    DrmBuilder m;
    m.AddSection("a", {SECTION_SCRIPT, 1, 0, 0x3}, Bytes(8, 1));
    m.AddSection("b", {SECTION_SCRIPT, 2, 0, 0x1}, Bytes(8, 2));
    m.AddSection("c", {SECTION_GENERAL, 3, 0, 0x7}, Bytes(8, 3));
    m.SetPrimary("c");
    const std::string mPath = Write("masked", m);
    DrmBuilder n;
    n.AddSection("d", {SECTION_SCRIPT, 4, 0, 0xF}, Bytes(8, 4));
    const std::string nPath = Write("every", n);

    ResolveObject* om = Resolve::Load(mPath.c_str());
    ResolveObject* on = Resolve::Load(nPath.c_str());
    ASSERT_TRUE(PumpUntilLoaded(om));
    ASSERT_TRUE(PumpUntilLoaded(on));
    HeldDataSection* scripts = Held(SECTION_SCRIPT);
    const int32 a = scripts->FindResource(1);
    void* c = om->GetPrimaryResource();
    ASSERT_NE(INVALID_RTRID, a);
    EXPECT_EQ(INVALID_RTRID, scripts->FindResource(2));
    EXPECT_EQ(0x1u, om->GetSpecMaskAnd());

    struct Step
    {
        uint32 from, to;
        bool bLoaded;
    } kSteps[] = {{0x3, 0x1, true}, {0x1, 0x3, false}, {0x3, 0x3, false}};
    for (const Step& step : kSteps)
    {
        SCOPED_TRACE(step.to);
        test::ScopedTraceCapture trace;
        g_pFS->SetSpecMask(step.to);
        Resolve::ReloadForSpecMaskChange(step.from, step.to);
        ASSERT_TRUE(PumpUntilLoaded(om));
        EXPECT_EQ(step.from != step.to, trace.Text().find("Reloading DRM") != std::string::npos);
        EXPECT_EQ(std::string::npos, trace.Text().find("every.drm")); // its mask covers every change
        EXPECT_FALSE(om->HasFailed());
        // What both masks load stays where it was.
        EXPECT_EQ(a, scripts->FindResource(1));
        EXPECT_EQ(1u, scripts->GetRefCountById(1));
        EXPECT_EQ(c, om->GetPrimaryResource());
        EXPECT_EQ(step.bLoaded, scripts->FindResource(2) != INVALID_RTRID);
    }
    om->Release();
    on->Release();
    EXPECT_EQ(0u, scripts->GetNumResident());
}

TEST_F(ResolveLifecycleTest, ReleaseWhileWaitingForIncludesLetsThemGo)
{
    for (const char* name : {"slow1", "slow2"})
    {
        DrmBuilder b;
        b.AddSection("s", {SECTION_SCRIPT, name[4] == '1' ? 11u : 12u}, Bytes(2 << 20, 1));
        Write(name, b);
    }
    DrmBuilder b;
    b.AddLoadFirst("slow1");
    b.AddLoadFirst("slow2");
    b.AddSection("s", {SECTION_SCRIPT, 13}, Bytes(8, 3));
    const std::string path = Write("waiting", b);
    std::vector<ResolveObject*> cancelled;
    LoadRecord record;
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record, nullptr, nullptr, &CountCancel,
                                     &cancelled);
    ASSERT_TRUE(PumpUntil([&] { return o->IsLoadingInterrupted(); }));
    EXPECT_EQ(nullptr, o->GetRequest());
    EXPECT_EQ(0, o->Release());
    EXPECT_EQ(1u, cancelled.size());
    Drain();
    EXPECT_EQ(0, record.calls);
    for (const char* name : {"slow1", "slow2", "waiting"})
        EXPECT_EQ(nullptr, Resolve::Find(Path(name).c_str())) << name;
    EXPECT_EQ(0u, Held(SECTION_SCRIPT)->GetNumResident());
}

} // namespace
} // namespace kiv
