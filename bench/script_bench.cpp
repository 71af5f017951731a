// Script VM core: symbol look-ups and the collector's per-frame work.
// Goals: looking up an interned symbol stays well under a microsecond; one
// frame's collector step over 10,000 live objects (max(100, n/16) units)
// stays under 50 microseconds.

#include "kivScript/GCObject.h"
#include "kivScript/GarbageCollector.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/Alloc.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace
{
void BM_SymbolLookup(benchmark::State& state)
{
    kiv::SymbolManager* manager = KIV_NEW(kiv::SymbolManager, kiv::kMemTagMisc);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i)
    {
        char text[32];
        snprintf(text, sizeof(text), "member_name_%d", i);
        texts.push_back(text);
        manager->GetSymbolID(text, true);
    }
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager->GetSymbolID(texts[next].c_str(), true));
        next = (next + 7919) % texts.size();
    }
    KIV_DELETE(manager);
}
BENCHMARK(BM_SymbolLookup);

// An object referencing the next one: a long reachable chain.
class Link : public kiv::GCObject
{
public:
    Link() { SetHasChildren(true); }
    void MarkChildren() override { Mark(m_next); }
    Link* m_next = nullptr;
};

void BM_CollectorFrame(benchmark::State& state)
{
    kiv::GarbageCollector::Init();
    kiv::GarbageCollector* gc = kiv::GarbageCollectorPtr();
    const int count = int(state.range(0));
    kiv::GCRoot<Link> root(KIV_NEW(Link, kiv::kMemTagMisc));
    Link* last = root.Get();
    for (int i = 1; i < count; ++i)
    {
        Link* link = KIV_NEW(Link, kiv::kMemTagMisc);
        last->m_next = link;
        last = link;
        if (i % 4 == 0)
            KIV_NEW(Link, kiv::kMemTagMisc); // garbage between the live links
    }
    for (auto _ : state)
    {
        gc->UpdateFrame(false);
        // Keep the amount of garbage steady.
        if (kiv::GarbageCollector::s_phase == kiv::GarbageCollector::IDLE)
        {
            state.PauseTiming();
            for (int i = 0; i < count / 4; ++i)
                KIV_NEW(Link, kiv::kMemTagMisc);
            state.ResumeTiming();
        }
    }
    root.Set(nullptr);
    gc->CollectUntilStable();
    kiv::GarbageCollector::Shutdown();
}
BENCHMARK(BM_CollectorFrame)->Arg(10000);
} // namespace

BENCHMARK_MAIN();
