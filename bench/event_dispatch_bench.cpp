// Event dispatch: 100,000 events with 16-byte payloads sent through the game's
// event system (payload copied into pooled blocks, immediate listeners keyed
// by instance filter and event, messages released through the delayed pools)
// against a plain std::vector of std::function callbacks per event that get
// the same events and payloads. All run in the same iteration. The counter
// "vs_std_function" is the event system's time over the bare reference's
// (payload handed by address from the sender's stack); "vs_heap_payload" over
// a reference that, like the event system, keeps a copy of each payload that
// outlives the sender's buffer (one std::vector per event).
#include "core/event/EventListener.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSystem.h"
#include "core/object/container/ContainerObjMgr.h"

#include "contentwriter/GlobalEnumTableWriter.h"
#include "kivScript/GlobalEnumDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
const int kBenchEvents = 100000;
const int kBenchEventTypes = 4;
const int kBenchListenersPerEvent = 2;
const int kSendsPerFrame = 1000;
const char* const kBenchEventNames[kBenchEventTypes] = {"bench_a", "bench_b", "bench_c", "bench_d"};

struct BenchPayload
{
    kiv::uint32 m_words[4];
};

kiv::uint64 s_benchSum = 0;

void BenchListenerCallback(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    const BenchPayload* p = static_cast<const BenchPayload*>(msg->GetData());
    s_benchSum += p->m_words[0] + p->m_words[3];
}

const contentwriter::GlobalEnumTableRecord* s_benchRecord = nullptr;
bool BenchEnumLookup(kiv::uint32 id, const kiv::uint8** data, kiv::uint32* size)
{
    if (id != 1 || !s_benchRecord)
        return false;
    *data = s_benchRecord->Data();
    *size = s_benchRecord->Size();
    return true;
}

void BM_EventDispatchVsStdFunction(benchmark::State& state)
{
    contentwriter::GlobalEnumTableRecord record(
        "event", std::vector<const char*>(kBenchEventNames, kBenchEventNames + kBenchEventTypes));
    s_benchRecord = &record;
    kiv::GlobalEnumDatabase::Create();
    const std::vector<uint32_t> root = contentwriter::WriteGlobalEnumRoot({1});
    kiv::GlobalEnumDatabase::LoadFromRoot(root.data(), uint32_t(root.size() * 4), &BenchEnumLookup);
    kiv::GlobalEnumDatabase::SetLoaded();
    EventSystem::Init();

    kiv::GlobalEnum ids[kBenchEventTypes];
    std::vector<EventListener*> listeners;
    for (int e = 0; e < kBenchEventTypes; ++e)
    {
        ids[e] = EventSystem::MakeEventID(kBenchEventNames[e]);
        for (int l = 0; l < kBenchListenersPerEvent; ++l)
            listeners.push_back(new EventListener(ids[e], kiv::uint32(0), &BenchListenerCallback, 0,
                                                  EventListener::REGISTERED | EventListener::IMMEDIATE));
    }
    // The reference: per event, a vector of std::function callbacks.
    typedef std::function<void(kiv::uint32, const void*, kiv::uint32)> RefCallback;
    std::vector<RefCallback> reference[kBenchEventTypes];
    for (int e = 0; e < kBenchEventTypes; ++e)
        for (int l = 0; l < kBenchListenersPerEvent; ++l)
            reference[e].push_back([](kiv::uint32, const void* data, kiv::uint32) {
                const BenchPayload* p = static_cast<const BenchPayload*>(data);
                s_benchSum += p->m_words[0] + p->m_words[3];
            });

    double systemTotal = 0.0;
    double referenceTotal = 0.0;
    double heapTotal = 0.0;
    for (auto _ : state)
    {
        BenchPayload payload = {{1, 2, 3, 4}};
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBenchEvents; ++i)
        {
            payload.m_words[0] = kiv::uint32(i);
            EventSystem::SendEvent(ids[i % kBenchEventTypes], nullptr, &payload, sizeof(payload), 0);
            if ((i + 1) % kSendsPerFrame == 0)
            {
                EventSystem::Update();
                ContainerObjMgr::GetInstance()->Update();
            }
        }
        auto mid = std::chrono::steady_clock::now();
        for (int i = 0; i < kBenchEvents; ++i)
        {
            payload.m_words[0] = kiv::uint32(i);
            // The sender's copy of the payload, as a queued message would keep it.
            BenchPayload copy;
            std::memcpy(&copy, &payload, sizeof(copy));
            benchmark::DoNotOptimize(copy);
            for (const RefCallback& cb : reference[i % kBenchEventTypes])
                cb(kiv::uint32(i % kBenchEventTypes), &copy, sizeof(copy));
        }
        auto end = std::chrono::steady_clock::now();
        for (int i = 0; i < kBenchEvents; ++i)
        {
            payload.m_words[0] = kiv::uint32(i);
            std::vector<kiv::uint8> copy(reinterpret_cast<const kiv::uint8*>(&payload),
                                         reinterpret_cast<const kiv::uint8*>(&payload) + sizeof(payload));
            for (const RefCallback& cb : reference[i % kBenchEventTypes])
                cb(kiv::uint32(i % kBenchEventTypes), copy.data(), kiv::uint32(copy.size()));
        }
        auto end2 = std::chrono::steady_clock::now();
        systemTotal += std::chrono::duration<double>(mid - start).count();
        referenceTotal += std::chrono::duration<double>(end - mid).count();
        heapTotal += std::chrono::duration<double>(end2 - end).count();
    }
    benchmark::DoNotOptimize(s_benchSum);
    state.counters["vs_std_function"] = referenceTotal > 0.0 ? systemTotal / referenceTotal : 0.0;
    state.counters["vs_heap_payload"] = heapTotal > 0.0 ? systemTotal / heapTotal : 0.0;
    // Nanoseconds per event of the event system and of the bare reference.
    const double events = double(state.iterations()) * kBenchEvents;
    state.counters["system_ns"] = events > 0.0 ? systemTotal * 1e9 / events : 0.0;
    state.counters["reference_ns"] = events > 0.0 ? referenceTotal * 1e9 / events : 0.0;
    state.SetItemsProcessed(state.iterations() * kBenchEvents);

    for (EventListener* l : listeners)
        delete l;
    EventSystem::Release();
    ContainerObjMgr::Destroy();
    kiv::GlobalEnumDatabase::Destroy();
    s_benchRecord = nullptr;
}
BENCHMARK(BM_EventDispatchVsStdFunction)->Unit(benchmark::kMillisecond);
} // namespace
BENCHMARK_MAIN();
