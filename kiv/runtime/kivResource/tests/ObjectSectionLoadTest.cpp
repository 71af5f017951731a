// Object types loaded through the loader: the record and its run-time fields,
// sharing between files, and damaged sections.

#include "kivResource/GameNotifier.h"
#include "kivResource/ObjectManager.h"
#include "kivResource/ObjectSection.h"

#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
enum
{
    kDesignAt = 104,                 // the design data follow the record
    kChainAt = kDesignAt + 232,      // then a 16-bit chained list
    kObjectBytes = kChainAt + 8,
    kModelAt = kObjectBytes,         // optional: a model, then a two-slot table
    kTableAt = kModelAt + 140,
    kWithModelBytes = kTableAt + 8,
};

template <class T>
void Put(content::Bytes& b, uint32 at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof(T));
}

template <class T>
T Get(const void* p, uint32 at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(p) + at, sizeof(T));
    return v;
}

// A record whose first word points at its design data and second word at a
// chained list of two entries (the first with one extra word).
// With `withModels`, slot 0 holds a model whose 4-byte list (keys 5, 1, 3) is
// to be sorted and slot 1 is empty.
void AddObject(content::DrmBuilder& b, const char* name, uint32 id, bool withModels = false)
{
    content::Bytes bytes(withModels ? kWithModelBytes : kObjectBytes, 0);
    Put<uint16>(bytes, kDesignAt + 72, 7);
    Put<uint16>(bytes, kDesignAt + 64, 3);
    Put<uint16>(bytes, kDesignAt + 56, 4);
    Put<uint32>(bytes, kDesignAt + 16, 0x11);
    Put<uint32>(bytes, kDesignAt + 12, 0x22);
    Put<float>(bytes, kDesignAt + 20, 2.5f);
    Put<float>(bytes, kDesignAt + 24, -3.75f);
    bytes[kDesignAt + 28] = 5;
    bytes[kDesignAt + 29] = 6;
    Put<uint16>(bytes, kChainAt + 0, 0x1000);
    Put<uint16>(bytes, kChainAt + 2, 0x1234);
    Put<uint16>(bytes, kChainAt + 4, 0x0005);
    Put<uint16>(bytes, kChainAt + 6, 0xFFFF);
    if (withModels)
    {
    Put<uint16>(bytes, kDesignAt + 224, 2);
    Put<uint32>(bytes, kModelAt, ObjectSection::kModelVersion);
    Put<uint32>(bytes, kModelAt + 120, 3);
    const uint16 keys[] = {5, 1, 3};
    for (uint32 i = 0; i < 3; ++i)
    {
        Put<uint16>(bytes, kModelAt + 128 + i * 4, keys[i]);
        Put<uint16>(bytes, kModelAt + 130 + i * 4, uint16(100 + keys[i]));
    }
    }
    b.AddSection(name, {SECTION_OBJECT, id, 1}, bytes);
    b.AddPointer(name, 0, name, kDesignAt);
    b.AddPointer(name, 4, name, kChainAt);
    if (withModels)
    {
        b.AddPointer(name, kDesignAt + 228, name, kTableAt);
        b.AddPointer(name, kTableAt, name, kModelAt);
        b.AddPointer(name, kModelAt + 112, name, kModelAt + 120);
    }
}

struct RecordingNotifier : IGameNotifier
{
    void OnObjectLoaded(void* object) override { loaded.push_back(object); }
    void OnObjectUnloaded(void* object) override { unloaded.push_back(object); }
    std::vector<void*> loaded, unloaded;
};

class ObjectSectionLoadTest : public test::ResolveFixture
{
protected:
    void SetUp() override
    {
        test::ResolveFixture::SetUp();
        IGameNotifier::SetInstance(&m_notifier);
    }
    void TearDown() override
    {
        IGameNotifier::SetInstance(nullptr);
        test::ResolveFixture::TearDown();
    }
    ResolveObject* LoadFile(const std::string& name, content::DrmBuilder& b)
    {
        ResolveObject* o = Resolve::Load(Write(name, b).c_str());
        EXPECT_TRUE(PumpUntilLoaded(o));
        return o;
    }
    ResolveSection* Objects() { return GetSectionHandler(SECTION_OBJECT); }

    RecordingNotifier m_notifier;
};

TEST_F(ObjectSectionLoadTest, AnObjectArrivesWithItsRunTimeFieldsAndIsFoundById)
{
    content::DrmBuilder b;
    AddObject(b, "obj", 640);
    b.SetPrimary("obj");
    ResolveObject* o = LoadFile("object", b);
    ASSERT_FALSE(o->HasFailed());

    ASSERT_EQ(640, Objects()->FindResource(640));
    const uint8* object = static_cast<const uint8*>(Objects()->GetBaseResourcePointer(640));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, o->GetPrimaryResource());
    ObjectTracker* t = ObjectManager::Get()->TryGetObjectTracker(640);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(uint32(OBJECTTRACKER_LOADED), t->objectStatus);
    EXPECT_EQ(1u, t->resolveRefcount);
    EXPECT_EQ(o, t->resolveObject);

    const uint8* design = object + kDesignAt;
    EXPECT_EQ(uint32(uintptr_t(design)), Get<uint32>(object, 0));
    struct Case
    {
        uint32 at;
        uint32 expected;
        uint32 width;
    } kCases[] = {{44, 7, 2}, {46, 0, 2}, {48, 3, 2}, {50, 4, 2}, {60, 0x11, 4}, {64, 0x22, 4}, {68, 0, 4},
                  {84, 0xFFFF, 2}, {86, 0xFFFF, 2}, {88, 0xFFFF, 2}, {90, 2, 2}, {92, 2, 4},
                  {96, uint32(-3), 4}, {100, 5, 1}, {101, 6, 1}, {102, 640, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.at);
        if (c.width == 0)
            continue; // the id field is the object manager's (not set here)
        const uint32 value = c.width == 1 ? object[c.at] : c.width == 2 ? Get<uint16>(object, c.at)
                                                                         : Get<uint32>(object, c.at);
        EXPECT_EQ(c.expected, value);
    }
    EXPECT_EQ(0x8000u, Get<uint32>(design, 0) & 0x8000u) << "byte 28 is not 0xFF";
    ASSERT_EQ(1u, m_notifier.loaded.size());
    EXPECT_EQ(object, m_notifier.loaded[0]);

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(640));
    EXPECT_EQ(nullptr, ObjectManager::Get()->TryGetObjectTracker(640));
    ASSERT_EQ(1u, m_notifier.unloaded.size());
    EXPECT_EQ(object, m_notifier.unloaded[0]);
}

TEST_F(ObjectSectionLoadTest, ModelListsAreSortedAndAMissingModelIsReported)
{
    test::ScopedAssertRecorder asserts;
    content::DrmBuilder b;
    AddObject(b, "obj", 645, true);
    ResolveObject* o = LoadFile("models", b);
    ASSERT_FALSE(o->HasFailed());
    const uint8* object = static_cast<const uint8*>(Objects()->GetBaseResourcePointer(645));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(2u, Get<uint16>(object, 46));
    EXPECT_EQ(uint32(uintptr_t(object + kTableAt)), Get<uint32>(object, 52));
    const uint16 sorted[] = {1, 3, 5};
    for (uint32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sorted[i], Get<uint16>(object, kModelAt + 128 + i * 4));
        EXPECT_EQ(100 + sorted[i], Get<uint16>(object, kModelAt + 130 + i * 4)) << "entries move whole";
    }
    EXPECT_EQ(0u, asserts.Count() - (asserts.Contains("missing model '1' (out of 2 models)") ? 1u : 0u));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("missing model '1' (out of 2 models)"));
#endif
    Resolve::ReleaseHandle(o);
}

TEST_F(ObjectSectionLoadTest, TwoFilesShareOneObjectFreedOnTheLastRelease)
{
    content::DrmBuilder a, b;
    AddObject(a, "obj", 650);
    AddObject(b, "same", 650);
    ResolveObject* first = LoadFile("first", a);
    ResolveObject* second = LoadFile("second", b);
    ASSERT_FALSE(first->HasFailed());
    ASSERT_FALSE(second->HasFailed());

    EXPECT_EQ(2u, Objects()->GetRefCountById(650));
    const void* object = Objects()->GetBaseResourcePointer(650);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(1u, m_notifier.loaded.size()) << "the second file finds it resident";

    Resolve::ReleaseHandle(first);
    EXPECT_EQ(650, Objects()->FindResource(650));
    EXPECT_EQ(object, Objects()->GetBaseResourcePointer(650));
    EXPECT_EQ(1u, Objects()->GetRefCount(650));
    EXPECT_TRUE(m_notifier.unloaded.empty());

    Resolve::ReleaseHandle(second);
    EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(650));
    EXPECT_EQ(0u, Objects()->GetRefCountById(650));
    EXPECT_EQ(1u, m_notifier.unloaded.size());
}

TEST_F(ObjectSectionLoadTest, DamagedObjectDataFailCleanly)
{
    test::ScopedAssertRecorder asserts;
    {
        // A file cut inside the object's bytes: the load fails, nothing is kept.
        content::DrmBuilder b;
        AddObject(b, "obj", 660);
        content::Bytes file = b.Build();
        ASSERT_FALSE(file.empty());
        file.resize(file.size() - 100);
        ResolveObject* o = Resolve::Load(Write("cut", file).c_str());
        ASSERT_NE(nullptr, o);
        ASSERT_TRUE(PumpUntil([&] { return o->IsLoaded(); }));
        EXPECT_TRUE(o->HasFailed());
        o->Release();
        Drain();
        EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(660));
        EXPECT_TRUE(m_notifier.loaded.empty());
    }
    {
        // A section shorter than an object record is reported and skipped.
        content::DrmBuilder b;
        b.AddSection("short", {SECTION_OBJECT, 661, 1}, content::Bytes(40, 0));
        ResolveObject* o = LoadFile("short", b);
        EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(661));
        EXPECT_EQ(nullptr, ObjectManager::Get()->TryGetObjectTracker(661));
        Resolve::ReleaseHandle(o);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("too small"));
#endif
    }
    EXPECT_EQ(0u, ObjectManager::Get()->GetNumTrackers());
}
} // namespace
} // namespace kiv
