// Fixed-size pools and the stack allocator against glibc malloc, in one run.
// Goal: pool alloc/free at least 3x faster than malloc/free for the same sizes.

#include "kivSys/Alloc.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/StackAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
const kiv::uint32 kTag = kiv::kMemTagMisc;
const int kBatch = 1000;

// One block allocated and freed at once: the common short-lived object.
void BM_PoolAllocFree(benchmark::State& state)
{
    const kiv::uint32 size = (kiv::uint32)state.range(0);
    kiv::FixedAllocator pool(size, kBatch, 256, 0, kTag);
    for (auto _ : state)
    {
        void* p = pool.Alloc(size, kTag);
        benchmark::DoNotOptimize(p);
        pool.Free(p);
    }
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocFree(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256);

// A batch of blocks allocated, then freed in a shuffled order.
std::vector<int> ShuffledOrder()
{
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

void BM_PoolBatch(benchmark::State& state)
{
    const kiv::uint32 size = (kiv::uint32)state.range(0);
    kiv::FixedAllocator pool(size, kBatch, 256, 0, kTag);
    const std::vector<int> order = ShuffledOrder();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = pool.Alloc(size, kTag);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            pool.Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolBatch)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocBatch(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    const std::vector<int> order = ShuffledOrder();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(64)->Arg(256);

// Stack allocator: a mark, a batch of blocks, one pop releases them all.
void BM_StackBatch(benchmark::State& state)
{
    const kiv::uint32 size = (kiv::uint32)state.range(0);
    kiv::StackAllocator stack(0x10000, 0x10000, 0);
    stack.Alloc(size, kTag); // keeps the first chunk: a mark made before it would release it every time
    for (auto _ : state)
    {
        stack.PushMark();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(stack.Alloc(size, kTag));
        stack.PopMark();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StackBatch)->Arg(16)->Arg(64);

void BM_MallocFreeBatchLifo(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (int i = kBatch; i-- > 0;)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFreeBatchLifo)->Arg(16)->Arg(64);
} // namespace

BENCHMARK_MAIN();
