// Container and string throughput: push_back stays amortised constant through
// doubling growth, hash lookups stay flat as tables re-bucket, and string
// copies cost a count increment.
#include "kivSys/Array.h"
#include "kivSys/HashMap.h"
#include "kivSys/List.h"
#include "kivSys/String.h"
#include "kivSys/UTF8String.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ArrayPushBack(benchmark::State& state)
{
    const kiv::uint32 n = kiv::uint32(state.range(0));
    for (auto _ : state)
    {
        kiv::Array<int> a;
        for (kiv::uint32 i = 0; i < n; ++i)
            a.push_back(int(i));
        benchmark::DoNotOptimize(a.begin());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayPushBack)->Arg(16)->Arg(1024)->Arg(65536);

void BM_HashMapInsertFind(benchmark::State& state)
{
    const kiv::uint32 n = kiv::uint32(state.range(0));
    for (auto _ : state)
    {
        kiv::HashMap<kiv::uint32, kiv::uint32> m;
        for (kiv::uint32 i = 0; i < n; ++i)
            m.insert(i * 2654435761u, i);
        kiv::uint32 sum = 0;
        for (kiv::uint32 i = 0; i < n; ++i)
            sum += m.find(i * 2654435761u).value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashMapInsertFind)->Arg(64)->Arg(4096)->Arg(65536);

void BM_ListPushPop(benchmark::State& state)
{
    kiv::List<int> l;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            l.push_back(i);
        while (!l.empty())
            l.pop_front();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ListPushPop);

void BM_DebugStringCopy(benchmark::State& state)
{
    const kiv::DebugString source("a reasonably long option value text");
    for (auto _ : state)
    {
        kiv::DebugString copy(source);
        benchmark::DoNotOptimize(copy.CStr());
    }
}
BENCHMARK(BM_DebugStringCopy);

void BM_UTF8StringAppendChar(benchmark::State& state)
{
    for (auto _ : state)
    {
        kiv::UTF8String s;
        for (kiv::uint32 c = 0x60; c < 0x160; ++c)
            s.AppendChar(c);
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_UTF8StringAppendChar);
} // namespace

BENCHMARK_MAIN();
