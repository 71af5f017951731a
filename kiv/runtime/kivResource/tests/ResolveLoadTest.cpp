// Whole DRM loads through the real file-system stack: callbacks, sharing by
// name and by resource id, include order and every section type.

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

Bytes Text(const char* s, uint32 size)
{
    Bytes b(size, 0);
    std::memcpy(b.data(), s, std::min<size_t>(size, std::strlen(s)));
    return b;
}

// A generic handler that notes the ids of the sections it is told are ready.
class OrderedGeneric : public GenericSection
{
public:
    explicit OrderedGeneric(std::string* order) : m_order(order) {}
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override
    {
        KIV_UNUSED(rtrID);
        *m_order += "ready" + std::to_string(header.id) + " ";
    }
    std::string* m_order;
};

class ResolveLoadTest : public test::ResolveFixture
{
protected:
    HeldDataSection* Held(uint32 type) { return static_cast<HeldDataSection*>(GetSectionHandler(type)); }
};

TEST_F(ResolveLoadTest, PrimaryResourceReachesTheCallbackRelocated)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("root", {SECTION_SCRIPT, 500}, Text("root....", 16));
    b.AddSection("data", {SECTION_GENERAL, 1}, Text("payload", 32));
    b.AddPointer("root", 8, "data", 4);
    b.SetPrimary("root");
    const std::string path = Write("unit", b);

    LoadRecord record;
    void* primaryOut = nullptr;
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record, &primaryOut, &primaryOut);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(1, o->GetRefCount());
    EXPECT_FALSE(o->IsLoaded());
    EXPECT_EQ(o, Resolve::Find(path.c_str()));
    ASSERT_TRUE(PumpUntilLoaded(o));

    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(o, record.object);
    EXPECT_EQ(&primaryOut, record.data2);
    ASSERT_NE(nullptr, record.primary);
    EXPECT_EQ(record.primary, primaryOut);
    EXPECT_EQ(record.primary, o->GetPrimaryResource());
    EXPECT_EQ(0, std::memcmp(record.primary, "root....", 8));
    uint32 pointer;
    std::memcpy(&pointer, static_cast<uint8*>(record.primary) + 8, 4);
    EXPECT_EQ(0, std::strcmp(reinterpret_cast<const char*>(uintptr_t(pointer) - 4), "payload"));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_EQ(1u, Held(SECTION_SCRIPT)->GetNumResident());

    EXPECT_EQ(0, Resolve::ReleaseHandle(o));
    EXPECT_EQ(nullptr, o);
    EXPECT_EQ(nullptr, Resolve::Find(path.c_str()));
    EXPECT_EQ(0u, Held(SECTION_SCRIPT)->GetNumResident());
}

TEST_F(ResolveLoadTest, SameNameIsSharedAndCallbacksFollowAddCallback)
{
    DrmBuilder b;
    b.AddSection("root", {SECTION_SCRIPT, 9}, Text("script", 8));
    b.SetPrimary("root");
    const std::string path = Write("shared", b);
    std::string upper = path;
    for (size_t i = m_dir.size(); i < upper.size(); ++i)
        upper[i] = char(std::toupper(upper[i]));

    const uint32 counter = Resolve::GetResolveCounter();
    LoadRecord first, second, third;
    ResolveObject* a = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &first);
    ResolveObject* b1 = Resolve::Load(upper.c_str(), &LoadRecord::OnLoaded, &second);  // not added
    ResolveObject* b2 = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &third, nullptr, nullptr, nullptr,
                                      nullptr, false, 3, true);
    EXPECT_EQ(a, b1);
    EXPECT_EQ(a, b2);
    EXPECT_EQ(3, a->GetRefCount());
    EXPECT_EQ(counter + 1, Resolve::GetResolveCounter());
    ASSERT_TRUE(PumpUntilLoaded(a));
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(0, second.calls);
    EXPECT_EQ(1, third.calls);
    EXPECT_EQ(first.primary, third.primary);

    // A loaded object is shared at once, without a callback.
    LoadRecord late;
    void* primary = nullptr;
    ResolveObject* c = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &late, nullptr, &primary);
    EXPECT_EQ(a, c);
    EXPECT_EQ(first.primary, primary);
    PumpUntil([] { return !g_pFS->IsBusy(); });
    EXPECT_EQ(0, late.calls);
    for (int i = 0; i < 3; ++i)
        a->Release();
    EXPECT_EQ(0, Resolve::ReleaseHandle(c));
    EXPECT_EQ(nullptr, Resolve::Find(path.c_str()));
}

TEST_F(ResolveLoadTest, ResourceSharedByTwoFilesIsCountedAndFreedOnLastRelease)
{
    // Unique types are shared by id; generic sections never are.
    ANITRACKER_Init();
    std::string paths[2];
    for (int i = 0; i < 2; ++i)
    {
        DrmBuilder b;
        b.AddSection("script", {SECTION_SCRIPT, 77}, Text("shared", 8));
        b.AddSection("anim", {SECTION_ANIMATION, 123}, Text("anim", 8));
        b.AddSection("own", {SECTION_GENERAL, 5}, Text(i ? "second" : "first", 8));
        b.SetPrimary("own");
        paths[i] = Write("file" + std::to_string(i), b);
    }
    ResolveObject* a = Resolve::Load(paths[0].c_str());
    ASSERT_TRUE(PumpUntilLoaded(a));
    ResolveObject* b = Resolve::Load(paths[1].c_str());
    ASSERT_TRUE(PumpUntilLoaded(b));

    HeldDataSection* scripts = Held(SECTION_SCRIPT);
    EXPECT_EQ(2u, scripts->GetRefCountById(77));
    EXPECT_EQ(1u, scripts->GetNumResident());
    EXPECT_EQ(2u, ANITRACKER_GetRefCount(123));
    EXPECT_EQ(1u, ANITRACKER_GetNumLoaded());
    EXPECT_NE(a->GetPrimaryResource(), b->GetPrimaryResource());
    EXPECT_EQ(0, std::strcmp(static_cast<const char*>(b->GetPrimaryResource()), "second"));

    a->Release();
    EXPECT_EQ(1u, scripts->GetRefCountById(77));
    EXPECT_EQ(0, std::memcmp(scripts->GetBaseResourcePointer(scripts->FindResource(77)), "shared", 6));
    EXPECT_EQ(1u, ANITRACKER_GetRefCount(123));
    b->Release();
    EXPECT_EQ(INVALID_RTRID, scripts->FindResource(77));
    EXPECT_EQ(0u, ANITRACKER_GetNumLoaded());
}

TEST_F(ResolveLoadTest, LoadFirstIncludesLoadBeforeAndLoadAfterAfter)
{
    std::string order;
    ResolveSection* original = GetSectionHandler(SECTION_GENERAL);
    OrderedGeneric* ordered = KIV_NEW(OrderedGeneric, kMemTagMisc, &order);
    SetSectionHandler(SECTION_GENERAL, ordered);
    for (uint32 id : {1u, 2u, 3u})
    {
        DrmBuilder b;
        b.AddSection("s", {SECTION_GENERAL, id}, Bytes(200000, uint8(id))); // several reads each
        Write("inc" + std::to_string(id), b);
    }
    DrmBuilder mainFile;
    mainFile.AddLoadFirst("inc1");
    mainFile.AddLoadFirst("inc2.drm");
    mainFile.AddLoadAfter("inc3");
    mainFile.AddSection("s", {SECTION_GENERAL, 10}, Bytes(64, 10));
    mainFile.SetPrimary("s");
    const std::string path = Write("main", mainFile);

    LoadRecord record;
    record.order = &order;
    record.tag = "callback";
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record);
    ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded(); }));
    EXPECT_EQ(1, record.calls);
    ASSERT_TRUE(PumpUntilLoaded(o));

    // Both load-first files are ready before the file, the load-after file after
    // its callback.
    const size_t main = order.find("ready10 ");
    ASSERT_NE(std::string::npos, main) << order;
    EXPECT_LT(order.find("ready1 "), main) << order;
    EXPECT_LT(order.find("ready2 "), main) << order;
    EXPECT_GT(order.find("ready3 "), order.find("callback")) << order;
    EXPECT_EQ(3u, o->GetIncludes().size());
    ResolveObject* inc1 = Resolve::Find(Path("inc1").c_str());
    ASSERT_NE(nullptr, inc1);
    EXPECT_EQ(1, inc1->GetRefCount());
    EXPECT_EQ(0u, inc1->GetNumWaitingParents());
    EXPECT_FALSE(o->IsLoadingInterrupted());

    // The includes go with the file.
    o->Release();
    for (const char* name : {"inc1", "inc2", "inc3", "main"})
        EXPECT_EQ(nullptr, Resolve::Find(Path(name).c_str())) << name;
    SetSectionHandler(SECTION_GENERAL, original);
    KIV_DELETE(ordered);
}

TEST_F(ResolveLoadTest, IncludeAlreadyLoadedIsSharedWithoutWaiting)
{
    DrmBuilder inc;
    inc.AddSection("s", {SECTION_GENERAL, 1}, Bytes(8, 1));
    Write("common", inc);
    ResolveObject* common = Resolve::Load(Path("common").c_str());
    ASSERT_TRUE(PumpUntilLoaded(common));

    DrmBuilder b;
    b.AddLoadFirst("common");
    b.AddLoadFirst("self");  // a file that includes itself is reported and loads
    b.AddSection("s", {SECTION_GENERAL, 2}, Bytes(8, 2));
    const std::string path = Write("self", b);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_FALSE(o->HasFailed());
    EXPECT_EQ(std::string::npos, trace.Text().find("to load first"));
    EXPECT_NE(std::string::npos, trace.Text().find("is including itself"));
    EXPECT_EQ(2, common->GetRefCount());
    EXPECT_EQ(1, o->GetRefCount());
    EXPECT_EQ(1u, o->GetIncludes().size());
    o->Release();
    EXPECT_EQ(nullptr, Resolve::Find(path.c_str()));
    EXPECT_EQ(1, common->GetRefCount());
    common->Release();
}
TEST_F(ResolveLoadTest, WaitForLoadRunsThroughTheIncludeSuspension)
{
    for (const char* name : {"w1", "w2"})
    {
        DrmBuilder b;
        b.AddSection("s", {SECTION_GENERAL, 1}, Bytes(150000, 1));
        Write(name, b);
    }
    DrmBuilder b;
    b.AddLoadFirst("w1");
    b.AddLoadFirst("w2");
    b.AddSection("s", {SECTION_SCRIPT, 31}, Bytes(16, 3));
    b.SetPrimary("s");
    const std::string path = Write("waiter", b);
    test::ScopedTraceCapture trace;
    LoadRecord record;
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record);
    EXPECT_TRUE(Resolve::IsAnyLoading());
    Resolve::WaitForLoad(o);
    EXPECT_TRUE(o->IsLoaded());
    EXPECT_TRUE(Resolve::IsFullyLoaded(o));
    EXPECT_FALSE(Resolve::IsAnyLoading());
    EXPECT_EQ(1, record.calls);
    EXPECT_NE(nullptr, record.primary);
    EXPECT_NE(std::string::npos, trace.Text().find("to load first"));

    Resolve::PrintLoaded("test");
    EXPECT_NE(std::string::npos, trace.Text().find("*** Loaded DRMs (label: 'test') ***"));
    EXPECT_NE(std::string::npos, trace.Text().find("waiter.drm'"));
    o->Release();
    EXPECT_FALSE(Resolve::IsAnyLoading());
}

TEST_F(ResolveLoadTest, PrimarySectionNotLoadedGivesNull)
{
    DrmBuilder b;
    b.AddSection("s", {SECTION_SCRIPT, 1}, Bytes(16, 3));
    b.AddSection("p", {SECTION_RESERVED_3, 2}, Bytes(16, 3)); // no handler for its type
    b.SetPrimary("p");
    const std::string path = Write("noprimary", b);
    test::ScopedAssertRecorder asserts;
    LoadRecord record;
    record.primary = &record;
    ResolveObject* o = Resolve::Load(path.c_str(), &LoadRecord::OnLoaded, &record);
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ(nullptr, record.primary);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_primSectionRtrId != INVALID_RTRID"));
#endif
    o->Release();
}

// Regression: two files that list each other first waited for each other for ever.
TEST_F(ResolveLoadTest, FilesIncludingEachOtherLoadAndUnload)
{
    DrmBuilder a;
    a.AddLoadFirst("cycle_b");
    a.AddSection("s", {SECTION_SCRIPT, 1}, Bytes(8, 1));
    const std::string pathA = Write("cycle_a", a);
    DrmBuilder b;
    b.AddLoadFirst("cycle_a");
    b.AddSection("s", {SECTION_SCRIPT, 2}, Bytes(8, 2));
    const std::string pathB = Write("cycle_b", b);

    test::ScopedAssertRecorder asserts;
    ResolveObject* o = Resolve::Load(pathA.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    EXPECT_TRUE(asserts.Contains("which includes it back") || !KIV_DEVELOPMENT);
    ResolveObject* other = Resolve::Find(pathB.c_str());
    ASSERT_NE(nullptr, other);
    EXPECT_TRUE(other->IsLoaded());
    EXPECT_EQ(1, o->GetRefCount());
    o->Release();
    EXPECT_EQ(nullptr, Resolve::Find(pathA.c_str()));
    EXPECT_EQ(nullptr, Resolve::Find(pathB.c_str()));
    EXPECT_EQ(0u, static_cast<HeldDataSection*>(GetSectionHandler(SECTION_SCRIPT))->GetNumResident());
}

} // namespace
} // namespace kiv
