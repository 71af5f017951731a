#pragma once
// Collected test objects and a fixture that owns the collector.

#include "kivScript/GCObject.h"
#include "kivScript/GarbageCollector.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace test
{
// Counts its deaths and finalisations; marks the objects in m_children.
class TestGCObject : public GCObject
{
public:
    explicit TestGCObject(int* deaths = nullptr, int* finalized = nullptr, bool finalize = false)
        : m_deaths(deaths), m_finalized(finalized)
    {
        SetHasChildren(true);
        SetNeedsFinalize(finalize);
    }
    TestGCObject(const GCObject* host, int* deaths) : GCObject(host), m_deaths(deaths), m_finalized(nullptr)
    {
        SetHasChildren(true);
    }
    ~TestGCObject() override
    {
        if (m_deaths)
            ++*m_deaths;
    }
    void MarkChildren() override
    {
        for (GCObject* child : m_children)
            Mark(child);
    }
    void Finalize() override
    {
        if (m_finalized)
            ++*m_finalized;
    }
    const char* GetTypeName() const override { return "TestGCObject"; }

    std::vector<GCObject*> m_children;

private:
    int* m_deaths;
    int* m_finalized;
};

inline TestGCObject* NewTestObject(int* deaths = nullptr, int* finalized = nullptr, bool finalize = false)
{
    return KIV_NEW(TestGCObject, kMemTagMisc, deaths, finalized, finalize);
}

// Creates the collector for each test and collects everything at its end.
class CollectorTest : public ::testing::Test
{
protected:
    void SetUp() override { GarbageCollector::Init(); }
    void TearDown() override
    {
        GarbageCollector* gc = GarbageCollectorPtr();
        gc->CollectUntilStable();
        EXPECT_EQ(0u, gc->NumObjects());
        EXPECT_TRUE(gc->CheckFreeList());
        GarbageCollector::Shutdown();
        EXPECT_EQ(nullptr, GarbageCollectorPtr());
    }
    GarbageCollector* GC() const { return GarbageCollectorPtr(); }
    // Runs the current collection to its end.
    void Finish() { GC()->Step(0xFFFFFFFFu); }
};
} // namespace test
} // namespace kiv
