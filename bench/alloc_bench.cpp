// Heap allocation speed against the C library's malloc, in the same run; the
// "of_malloc" counters give each heap's time over malloc's (the malloc runs come
// first). Goals (shipping build): the default heap's alloc/free of one repeated
// size within 1.5x of malloc, the heaps on the mixed batch within 1.2x. In the
// development build every tracked block also gets its debug header, fills and
// guards; the untracked thread-safe heap shows the cost of the heap alone in
// either build.

#include "kivSys/Alloc.h"
#include "kivSys/HeapAllocator.h"
#include "kivSys/MemHeapAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace
{
using kiv::uint32;

constexpr int kBatch = 1024;

// Seconds per operation of the malloc runs: per size, and of the mixed batch.
std::map<uint32, double> s_mallocSameSize;
double s_mallocMixed = 0.0;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Records the reference (malloc) or reports the ratio against it.
void Compare(benchmark::State& state, double seconds, bool reference, double& slot)
{
    const double each = state.iterations() ? seconds / double(state.iterations()) : 0.0;
    if (reference)
        slot = each;
    else if (slot > 0.0)
        state.counters["of_malloc"] = each / slot;
}

kiv::HeapAllocator* DefaultHeap()
{
    return static_cast<kiv::HeapAllocator*>(kiv::Alloc::GetDefaultHeapAllocator());
}

kiv::HeapAllocator* ThreadSafeHeap()
{
    return static_cast<kiv::HeapAllocator*>(kiv::Alloc::GetThreadSafeHeapAllocator());
}

// A tracked memory-block heap of 16 MiB, built once.
kiv::HeapAllocator* BlockHeap()
{
    static kiv::MemHeapAllocator* s_heap = [] {
        const uint32 size = 16 * 1024 * 1024;
        void* block = KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), size, kiv::kMemTagAlloc);
        return new kiv::MemHeapAllocator(block, size, 16, "BenchBlockHeap");
    }();
    return s_heap;
}

struct EngineHeap
{
    static constexpr bool kReference = false;
    kiv::HeapAllocator* heap;
    void* Alloc(uint32 size) { return heap->Alloc(size, kiv::kMemTagMisc); }
    void Free(void* p) { heap->Free(p); }
};

struct CLibrary
{
    static constexpr bool kReference = true;
    void* Alloc(uint32 size) { return std::malloc(size); }
    void Free(void* p) { std::free(p); }
};

// One block allocated and freed again: the fast path of a single size.
template <class Source>
void AllocFreeSameSize(benchmark::State& state, Source source)
{
    const uint32 size = uint32(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        void* p = source.Alloc(size);
        benchmark::DoNotOptimize(p);
        source.Free(p);
    }
    Compare(state, SecondsSince(start), Source::kReference, s_mallocSameSize[size]);
}

// A batch of mixed sizes (mostly small, some up to 4 KiB) allocated, then freed
// in a shuffled order: bins, splits and merges all take part.
template <class Source>
void MixedBatch(benchmark::State& state, Source source)
{
    std::mt19937 rng(99);
    std::vector<uint32> sizes(kBatch);
    for (uint32& s : sizes)
        s = (rng() % 8 == 0) ? rng() % 4096 : 8 + rng() % 248;
    std::vector<uint32> order(kBatch);
    for (int i = 0; i < kBatch; ++i)
        order[i] = uint32(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<void*> blocks(kBatch);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = source.Alloc(sizes[i]);
        for (int i = 0; i < kBatch; ++i)
            source.Free(blocks[order[i]]);
    }
    Compare(state, SecondsSince(start), Source::kReference, s_mallocMixed);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc_AllocFree(benchmark::State& state) { AllocFreeSameSize(state, CLibrary()); }
void BM_DefaultHeap_AllocFree(benchmark::State& state) { AllocFreeSameSize(state, EngineHeap{DefaultHeap()}); }
void BM_BlockHeap_AllocFree(benchmark::State& state) { AllocFreeSameSize(state, EngineHeap{BlockHeap()}); }
void BM_ThreadSafeHeap_AllocFree(benchmark::State& state) { AllocFreeSameSize(state, EngineHeap{ThreadSafeHeap()}); }

void BM_Malloc_MixedBatch(benchmark::State& state) { MixedBatch(state, CLibrary()); }
void BM_DefaultHeap_MixedBatch(benchmark::State& state) { MixedBatch(state, EngineHeap{DefaultHeap()}); }
void BM_BlockHeap_MixedBatch(benchmark::State& state) { MixedBatch(state, EngineHeap{BlockHeap()}); }
void BM_ThreadSafeHeap_MixedBatch(benchmark::State& state) { MixedBatch(state, EngineHeap{ThreadSafeHeap()}); }

BENCHMARK(BM_Malloc_AllocFree)->Arg(16)->Arg(128)->Arg(2048);
BENCHMARK(BM_DefaultHeap_AllocFree)->Arg(16)->Arg(128)->Arg(2048);
BENCHMARK(BM_BlockHeap_AllocFree)->Arg(16)->Arg(128)->Arg(2048);
BENCHMARK(BM_ThreadSafeHeap_AllocFree)->Arg(16)->Arg(128)->Arg(2048);
BENCHMARK(BM_Malloc_MixedBatch);
BENCHMARK(BM_DefaultHeap_MixedBatch);
BENCHMARK(BM_BlockHeap_MixedBatch);
BENCHMARK(BM_ThreadSafeHeap_MixedBatch);
} // namespace

BENCHMARK_MAIN();
