#include "kivSys/RCObject.h"

#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
struct Counted : RCObject
{
    static inline int s_live = 0;
    int m_value;
    explicit Counted(int v = 0) : m_value(v) { ++s_live; }
    ~Counted() override { --s_live; }
};

Counted* NewCounted(int v = 0)
{
    return KIV_NEW(Counted, kMemTagMisc, v);
}

TEST(RCObject, StrongReferencesKeepTheObjectAlive)
{
    {
        RCPtr<Counted> a(NewCounted(1));
        EXPECT_EQ(1, a->GetRefCount());
        RCPtr<Counted> b(a);
        EXPECT_EQ(2, a->GetRefCount());
        b = b; // self-assignment keeps the object
        EXPECT_EQ(2, a->GetRefCount());
        a.Reset();
        EXPECT_EQ(nullptr, a.Get());
        EXPECT_EQ(1, Counted::s_live);
        a = b.Get();
        EXPECT_EQ(2, b->GetRefCount());
    }
    EXPECT_EQ(0, Counted::s_live);
}

TEST(RCObject, WeakHandleResolvesToNullAfterTheObjectGoes)
{
    RCObjectHandle makeTable;
    const uint32 before = HandleData::GetHandleCount();
    RCPtr<Counted> strong(NewCounted(7));
    RCObjectHandle weak(strong.Get());
    RCObjectHandle weak2;
    weak2 = weak;
    EXPECT_EQ(strong.Get(), weak.Get());
    const uint16 index = strong->GetHandle();
    EXPECT_NE(0, index);
    HandleData* entry = HandleData::GetEntry(index);
    EXPECT_EQ(3, entry->GetRefCount()) << "the object plus two weak handles";
    EXPECT_EQ(before + 1, HandleData::GetHandleCount());

    strong.Reset();
    EXPECT_EQ(0, Counted::s_live);
    EXPECT_EQ(nullptr, weak.Get());
    EXPECT_EQ(nullptr, weak2.Get());
    EXPECT_EQ(2, entry->GetRefCount());

    // The entry is not reused while a weak handle still points at it.
    RCPtr<Counted> other(NewCounted());
    RCObjectHandle otherWeak(other.Get());
    EXPECT_NE(index, other->GetHandle());

    weak.Release();
    weak2.Release();
    EXPECT_EQ(0, entry->GetRefCount());
    // Freed entries go to the front of the free list and are reused first.
    RCPtr<Counted> third(NewCounted());
    EXPECT_EQ(index, third->GetHandleEntry() - HandleData::GetEntry(0));
}

TEST(RCObject, ObjectWithoutHandleLeavesTheTableAlone)
{
    RCObjectHandle makeTable;
    const uint32 before = HandleData::GetHandleCount();
    {
        RCPtr<Counted> p(NewCounted());
    }
    EXPECT_EQ(before, HandleData::GetHandleCount());
}

TEST(RCObject, CreatingAHandleTwiceAsserts)
{
    RCPtr<Counted> p(NewCounted());
    HandleData* first = p->CreateHandle();
    ASSERT_NE(nullptr, first);
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(first, p->CreateHandle()) << "the existing entry is kept";
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_handle == 0"));
#endif
}

TEST(RCObject, OverReleaseAsserts)
{
#if KIV_DEVELOPMENT
    Counted onStack;
    test::ScopedAssertRecorder asserts;
    onStack.Release();
    EXPECT_TRUE(asserts.Contains("m_refCount != 0"));
    EXPECT_EQ(0, onStack.GetRefCount());
#endif
}

TEST(RCObject, HandleTableExhaustionFailsCleanly)
{
    // Fill every free entry, then ask for one more. The table must exist before
    // its free entries are counted (this test may be the first to use it).
    RCObjectHandle makeTable;
    std::vector<Counted*> objects;
    const uint32 freeEntries = HandleData::kDefaultCount - HandleData::GetHandleCount();
    for (uint32 i = 0; i < freeEntries; ++i)
    {
        Counted* c = NewCounted();
        c->AddRef();
        ASSERT_NE(nullptr, c->CreateHandle()) << i;
        objects.push_back(c);
    }
    EXPECT_EQ(HandleData::kDefaultCount, HandleData::GetHandleCount());
    {
        test::ScopedAssertRecorder asserts;
        RCPtr<Counted> extra(NewCounted());
        EXPECT_EQ(nullptr, extra->GetHandleEntry());
        EXPECT_EQ(0, extra->GetHandle());
        RCObjectHandle weak(extra.Get());
        EXPECT_TRUE(weak.IsEmpty());
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("HandleData::s_free"));
        EXPECT_EQ(nullptr, weak.Get());
        EXPECT_TRUE(asserts.Contains("m_handle"));
#endif
    }
    for (Counted* c : objects)
        c->Release();
    EXPECT_EQ(0, Counted::s_live);
    RCPtr<Counted> again(NewCounted());
    EXPECT_NE(nullptr, again->GetHandleEntry()) << "entries come back once released";
}

TEST(HandleData, EntryZeroIsNeverHandedOut)
{
    RCObjectHandle makeTable;
    ASSERT_TRUE(HandleData::IsInitialized());
    std::vector<RCPtr<Counted>> keep;
    for (int i = 0; i < 100; ++i)
    {
        keep.push_back(RCPtr<Counted>(NewCounted()));
        EXPECT_NE(0, keep.back()->GetHandleEntry() - HandleData::GetEntry(0));
    }
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(HandleData::Init(HandleData::kDefaultCount)) << "a second Init is refused";
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("0"));
#endif
}
TEST(HandleData, ShutdownFreesAnIdleTableAndTheNextHandleMakesANewOne)
{
    RCObjectHandle makeTable;
    if (HandleData::GetHandleCount() != 1)
        GTEST_SKIP() << "another part of this program holds handles";
    HandleData::Shutdown();
    EXPECT_FALSE(HandleData::IsInitialized());
    EXPECT_EQ(0u, HandleData::GetHandleCount());
    RCObjectHandle again;
    EXPECT_TRUE(HandleData::IsInitialized());
    EXPECT_EQ(1u, HandleData::GetHandleCount()) << "a fresh table reports entry 0 as used";
}
} // namespace
} // namespace kiv
