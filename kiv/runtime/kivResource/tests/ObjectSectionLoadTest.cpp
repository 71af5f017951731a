// Object types loaded through the loader: the record and its run-time fields,
// sharing between files, data pieces and damaged sections.

#include "ObjectSectionFixture.h"

#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::GetAt;
using test::ObjectImage;
using test::PtrAt;

// A record whose design data carry plain values and whose second word points
// at a chained list of two entries.
ObjectImage MakeObject(const char* name)
{
    ObjectImage image(name);
    image.PutDesign<uint16>(72, 7);
    image.PutDesign<uint16>(64, 3);
    image.PutDesign<uint16>(56, 4);
    image.PutDesign<uint32>(16, 0x11);
    image.PutDesign<uint32>(12, 0x22);
    image.PutDesign<float>(20, 2.5f);
    image.PutDesign<float>(24, -3.75f);
    image.PutDesign<uint8>(28, 5);
    image.PutDesign<uint8>(29, 6);
    image.Point(4, test::AddChainedList(image));
    return image;
}

class ObjectSectionLoadTest : public test::ObjectSectionFixture
{
protected:
    ResolveSection* Objects() { return GetSectionHandler(SECTION_OBJECT); }
};

TEST_F(ObjectSectionLoadTest, AnObjectArrivesWithItsRunTimeFieldsAndIsFoundById)
{
    const ObjectImage image = MakeObject("obj");
    content::DrmBuilder b;
    image.AddTo(b, 640);
    b.SetPrimary("obj");
    ResolveObject* o = LoadBuilt("object", b);
    ASSERT_FALSE(o->HasFailed());

    ASSERT_EQ(640, Objects()->FindResource(640));
    const uint8* object = Object(640);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, o->GetPrimaryResource());
    ObjectTracker* t = ObjectTrackerRegistry::Get()->TryGetObjectTracker(640);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(uint32(OBJECTTRACKER_LOADED), t->objectStatus);
    EXPECT_EQ(1u, t->resolveRefcount);
    EXPECT_EQ(o, t->resolveObject);

    const uint8* design = object + ObjectImage::kDesign;
    EXPECT_EQ(design, PtrAt(object, 0));
    struct Case
    {
        uint32 at;
        uint32 expected;
        uint32 width; // bytes
    } kCases[] = {{44, 7, 2}, {46, 0, 2}, {48, 3, 2}, {50, 4, 2}, {60, 0x11, 4}, {64, 0x22, 4}, {68, 0, 4},
                  {84, 0xFFFF, 2}, {86, 0xFFFF, 2}, {88, 0xFFFF, 2}, {90, 2, 2}, {92, 2, 4},
                  {96, uint32(-3), 4}, {100, 5, 1}, {101, 6, 1}, {102, 640, 2}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.at);
        const uint32 value = c.width == 1 ? object[c.at] : c.width == 2 ? GetAt<uint16>(object, c.at)
                                                                         : GetAt<uint32>(object, c.at);
        EXPECT_EQ(c.expected, value);
    }
    EXPECT_EQ(0x8000u, GetAt<uint32>(design, 0) & 0x8000u) << "byte 28 is not 0xFF";
    ASSERT_EQ(1u, m_notifier.loaded.size());
    EXPECT_EQ(object, m_notifier.loaded[0]);

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(640));
    EXPECT_EQ(nullptr, ObjectTrackerRegistry::Get()->TryGetObjectTracker(640));
    ASSERT_EQ(1u, m_notifier.unloaded.size());
    EXPECT_EQ(object, m_notifier.unloaded[0]);
}

TEST_F(ObjectSectionLoadTest, ModelListsAreSortedAndAMissingModelIsReported)
{
    ObjectImage image = MakeObject("obj");
    const uint32 model = image.AddModel(2, {5, 1, 3});
    const uint32 table = image.SetModels({model, 0});
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadObjects("models", {{&image, 645}});
    ASSERT_FALSE(o->HasFailed());
    const uint8* object = Object(645);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(2u, GetAt<uint16>(object, 46));
    EXPECT_EQ(object + table, PtrAt(object, 52));
    const uint8* list = PtrAt(object + model, 112);
    ASSERT_NE(nullptr, list);
    const uint16 sorted[] = {1, 3, 5};
    for (uint32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sorted[i], GetAt<uint16>(list, 8 + i * 4));
        EXPECT_EQ(100 + sorted[i], GetAt<uint16>(list, 10 + i * 4)) << "entries move whole";
    }
#if KIV_DEVELOPMENT
    ASSERT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("missing model '1' (out of 2 models)"));
#else
    EXPECT_EQ(0u, asserts.Count());
#endif
    Resolve::ReleaseHandle(o);
}

TEST_F(ObjectSectionLoadTest, TwoFilesShareOneObjectFreedOnTheLastRelease)
{
    const ObjectImage a = MakeObject("obj");
    const ObjectImage b = MakeObject("same");
    ResolveObject* first = LoadObjects("first", {{&a, 650}});
    ResolveObject* second = LoadObjects("second", {{&b, 650}});
    ASSERT_FALSE(first->HasFailed());
    ASSERT_FALSE(second->HasFailed());

    EXPECT_EQ(2u, Objects()->GetRefCountById(650));
    const void* object = Object(650);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(1u, m_notifier.loaded.size()) << "the second file finds it resident";
    ObjectTracker* t = ObjectTrackerRegistry::Get()->TryGetObjectTracker(650);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(second, t->resolveObject) << "the file that completed last";

    // Regression: the file released first stayed recorded as the owner, leaving
    // the tracker pointing at a freed file.
    Resolve::ReleaseHandle(second);
    EXPECT_EQ(650, Objects()->FindResource(650));
    EXPECT_EQ(object, Object(650));
    EXPECT_EQ(1u, Objects()->GetRefCount(650));
    EXPECT_EQ(nullptr, t->resolveObject);
    EXPECT_TRUE(m_notifier.unloaded.empty());

    Resolve::ReleaseHandle(first);
    EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(650));
    EXPECT_EQ(0u, Objects()->GetRefCountById(650));
    EXPECT_EQ(1u, m_notifier.unloaded.size());
}

// A piece of data reaching past the record's allocation is refused whole.
TEST_F(ObjectSectionLoadTest, DataPastTheRecordAreRefused)
{
    ResolveSection* objects = Objects();
    bool resident = true;
    ASSERT_EQ(655, objects->StartResource(655u, uint16(1), uint32(ObjectSection::kMinObjectSize), resident));
    EXPECT_FALSE(resident);
    uint8* object = Object(655);
    ASSERT_NE(nullptr, object);
    const uint32 capacity = objects->GetResourceSize(655);
    ASSERT_GE(capacity, uint32(ObjectSection::kMinObjectSize));
    const uint8 piece[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(8u, objects->HandleResourceData(655, piece, 8, capacity - 8));
    EXPECT_EQ(0, std::memcmp(object + capacity - 8, piece, 8)) << "a piece that ends at the end fits";

    struct Case
    {
        const char* what;
        uint32 offset;
        uint32 size;
    } kCases[] = {
        {"one byte over", capacity - 7, 8},
        {"starting at the end", capacity, 1},
        {"offset and size wrapping around", 0xFFFFFFFCu, 8},
    };
    const std::vector<uint8> before(object, object + capacity);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(c.size, objects->HandleResourceData(655, piece, c.size, c.offset)) << "consumed, not written";
#if KIV_DEVELOPMENT
        ASSERT_EQ(1u, asserts.Count());
        EXPECT_TRUE(asserts.Contains("offset + dataSize <= Alloc::Get()->AllocSize(pObjectTracker->object)"));
#endif
        EXPECT_EQ(before, std::vector<uint8>(object, object + capacity));
    }
    objects->HandleResourceCancel(655);
    EXPECT_EQ(nullptr, ObjectTrackerRegistry::Get()->TryGetObjectTracker(655));
}

// Regression: a pointer field the relocation never touched was followed
// wherever its stored value pointed, as long as that was outside the object.
TEST_F(ObjectSectionLoadTest, APointerThatWasNeverRelocatedIsNotFollowed)
{
    test::ScopedAssertRecorder asserts;
    content::DrmBuilder b;
    ObjectImage image = MakeObject("obj");  // three animations ...
    image.PutDesign<uint32>(68, 0x25619DB8u); // ... in a list at an address nobody vouches for
    image.AddTo(b, 662);
    ResolveObject* o = LoadBuilt("stray", b);
    uint8* object = Object(662);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0u, test::GetAt<uint16>(object, 48));
    EXPECT_EQ(nullptr, test::PtrAt(object, 56));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("its animation list is misaligned or runs past"));
#endif
    Resolve::ReleaseHandle(o);
}

// Regression: design data refused at the load kept their stored word in the
// record, which the object manager followed when the object was released.
TEST_F(ObjectSectionLoadTest, RefusedDesignDataLeaveNoPointerInTheRecord)
{
    test::ScopedAssertRecorder asserts;
    content::DrmBuilder b;
    ObjectImage image("obj");
    image.Unpoint(0);
    image.Put<uint32>(0, 0x25619DB8u);
    image.AddTo(b, 663);
    ResolveObject* o = LoadBuilt("stray-design", b);
    uint8* object = Object(663);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(nullptr, test::PtrAt(object, 0));
    Resolve::ReleaseHandle(o);
}

TEST_F(ObjectSectionLoadTest, DamagedObjectDataFailCleanly)
{
    test::ScopedAssertRecorder asserts;
    {
        // A file cut inside the object's bytes: the load fails, nothing is kept.
        content::DrmBuilder b;
        MakeObject("obj").AddTo(b, 660);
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
        ResolveObject* o = LoadBuilt("short", b);
        EXPECT_EQ(INVALID_RTRID, Objects()->FindResource(661));
        EXPECT_EQ(nullptr, ObjectTrackerRegistry::Get()->TryGetObjectTracker(661));
        Resolve::ReleaseHandle(o);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("too small"));
#endif
    }
    EXPECT_EQ(0u, ObjectTrackerRegistry::Get()->GetNumTrackers());
}
} // namespace
} // namespace kiv
