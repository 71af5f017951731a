// Decoding a 64 MiB block container: through the file-system stack (Win32 leaf
// reading from the page cache, the decompressor handing blocks to the job
// system's workers) against one thread calling zlib's uncompress on the same
// blocks already in memory, in the same run. Each reports decoded bytes per
// second; "x_zlib" is the speed-up over the one-thread reference (run first).
// Goal (shipping build): x_zlib >= 3 through the stack with 4 or more workers
// (a job pass holds at most 4 jobs of 256 KiB: 4 is the ceiling).
// BM_ZlibOnFourThreads is what the machine gives four plain threads sharing the
// blocks, no job system and no file system: on a machine that others load too,
// its x_zlib is the ceiling the stack's figure is to be read against.
#include "kivFile/DecompressJobs.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/ResolveDecompressor.h"
#include "kivMulticore/JobChain.h"
#include "kivMulticore/Job.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/Alloc.h"

#include "contentwriter/CDRMWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

const uint32_t kFileSize = 64u << 20;
const uint32_t kBlockSize = 0x40000;

struct Fixture
{
    std::string m_dir;
    std::vector<Bytes> m_blocks; // zlib streams, one per block
    uint64_t m_decodedSize = 0;

    Fixture()
    {
        // Text-like data: repeats with variation, compresses about 3:1.
        Bytes plain(kFileSize);
        uint32_t x = 12345;
        for (uint32_t i = 0; i < kFileSize; ++i)
        {
            if ((i & 15) == 0)
                x = x * 1103515245u + 12345u;
            plain[i] = uint8_t('a' + ((x >> 16) % 16) + ((i >> 4) & 3));
        }
        kiv::content::CDRMWriter writer;
        writer.AddData(plain.data(), kFileSize, kBlockSize, kiv::content::CDRMWriter::kZip, 6);
        const Bytes file = writer.Build();
        m_decodedSize = writer.Decoded().size();
        const std::vector<uint32_t> offsets = writer.BlockOffsets();
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : file.size();
            m_blocks.emplace_back(file.begin() + offsets[i], file.begin() + end);
        }
        char pattern[] = "/tmp/cdrm_bench_XXXXXX";
        m_dir = mkdtemp(pattern);
        kiv::content::OutputFiles out(1);
        out[0].m_name = "big.drm";
        out[0].m_bytes = file;
        kiv::content::WriteFiles(m_dir, out);
    }
    ~Fixture()
    {
        std::remove((m_dir + "/big.drm").c_str());
        rmdir(m_dir.c_str());
    }
};

Fixture& GetFixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

// Seconds per file of the last BM_ZlibUncompressOneThread run (the reference).
double s_zlibSecondsPerFile = 0.0;

// The speed-up over one thread of zlib, as a counter ("x_zlib").
void ReportSpeedUp(benchmark::State& state, double seconds)
{
    if (s_zlibSecondsPerFile > 0.0 && seconds > 0.0 && state.iterations())
        state.counters["x_zlib"] = s_zlibSecondsPerFile / (seconds / double(state.iterations()));
}

class CountingReceiver : public kiv::FileReceiver
{
public:
    uint32_t ReceiveData(kiv::FileRequest*, const void* data, uint32_t bytes, uint32_t, bool&) override
    {
        m_bytes += bytes;
        m_check += static_cast<const uint8_t*>(data)[0];
        return bytes;
    }
    void RequestCompleted(kiv::FileRequest*) override { m_done = true; }
    void RequestCancelled(kiv::FileRequest*) override { m_done = true; }
    uint64_t m_bytes = 0;
    uint32_t m_check = 0;
    bool m_done = false;
};

void BM_ZlibUncompressOneThread(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(kBlockSize);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (const Bytes& block : f.m_blocks)
        {
            uLongf size = kBlockSize;
            if (uncompress(out.data(), &size, block.data(), uLong(block.size())) != Z_OK)
                state.SkipWithError("uncompress failed");
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s_zlibSecondsPerFile = state.iterations() ? seconds / double(state.iterations()) : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.m_decodedSize));
}
BENCHMARK(BM_ZlibUncompressOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibOnFourThreads(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const size_t kThreads = 4;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        std::vector<int> failed(kThreads, 0);
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&f, &failed, t, kThreads] {
                Bytes out(kBlockSize);
                for (size_t b = t; b < f.m_blocks.size(); b += kThreads)
                {
                    uLongf size = kBlockSize;
                    if (uncompress(out.data(), &size, f.m_blocks[b].data(), uLong(f.m_blocks[b].size())) != Z_OK)
                        failed[t] = 1;
                }
            });
        for (std::thread& t : threads)
            t.join();
        for (int bad : failed)
            if (bad)
                state.SkipWithError("uncompress failed");
    }
    ReportSpeedUp(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.m_decodedSize));
}
BENCHMARK(BM_ZlibOnFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CDRMThroughTheStack(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const uint32_t workers = uint32_t(state.range(0));
    if (workers)
        kiv::JobSystem::Init(workers);
    {
        kiv::MSFileSystem leaf;
        leaf.AddMount("local", f.m_dir.c_str());
        leaf.SetDefaultMount("local");
        kiv::ResolveDecompressor* layer = KIV_NEW(kiv::ResolveDecompressor, kiv::GetFileMemTag(), &leaf);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            CountingReceiver receiver;
            kiv::FileRequest* request = layer->RequestRead(&receiver, "big.drm", 0);
            request->Submit(kiv::FileRequest::DEFAULT_PRIORITY);
            request->Release();
            layer->Synchronize();
            if (receiver.m_bytes != f.m_decodedSize)
                state.SkipWithError("decoded size differs");
            benchmark::DoNotOptimize(receiver.m_check);
        }
        ReportSpeedUp(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        KIV_DELETE(layer);
    }
    if (workers)
        kiv::JobSystem::Shutdown();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.m_decodedSize));
}
BENCHMARK(BM_CDRMThroughTheStack)->Arg(0)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks decoded by inflate jobs alone, four per wait (a job pass of the
// decompressor), with no file system: what the job system itself contributes.
void BM_InflateJobsInPassesOfFour(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const uint32_t workers = uint32_t(state.range(0));
    if (workers)
        kiv::JobSystem::Init(workers);
    // Each block at a 16-byte aligned spot of one buffer, as the decompressor holds them.
    std::vector<size_t> at;
    size_t total = 16;
    for (const Bytes& block : f.m_blocks)
    {
        at.push_back(total);
        total += (block.size() + 15) & ~size_t(15);
    }
    Bytes pool(total + 16);
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(pool.data()) + 15) & ~uintptr_t(15));
    for (size_t i = 0; i < f.m_blocks.size(); ++i)
        std::copy(f.m_blocks[i].begin(), f.m_blocks[i].end(), base + at[i]);
    Bytes out(4 * kBlockSize + 16);
    uint8_t* dest = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(out.data()) + 15) & ~uintptr_t(15));
    kiv::JobInflateResult results[4];
    {
        kiv::JobChain chain(true);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            for (size_t i = 0; i < at.size(); i += 4)
            {
                for (size_t k = 0; k < 4 && i + k < at.size(); ++k)
                {
                    const uint8_t* src = base + at[i + k];
                    kiv::Job job;
                    kiv::MakeInflateJob(job, src, uint32_t(f.m_blocks[i + k].size()), dest + k * kBlockSize,
                                        kBlockSize, &results[k]);
                    chain.AddJob(job);
                }
                chain.WaitUntilDone();
            }
        }
        ReportSpeedUp(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (workers)
        kiv::JobSystem::Shutdown();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.m_decodedSize));
}
BENCHMARK(BM_InflateJobsInPassesOfFour)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
