// Reading files through the file-system stack: the Win32 leaf driven directly
// and the threaded stack on top of it, on a 16 MiB file in the page cache.
// Goals: on a cached file the threaded stack keeps at least half of the leaf's
// wall-clock throughput (it copies every byte once more and hands it across
// three threads; on a real disk the reads dominate), and its main-thread
// Update never waits for the disk: the reported average Update time stays far
// below the time of one 512 KiB block read (microseconds, not milliseconds).

#include "kivFile/FileSystem.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/MSThreadedFileSystem.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const kiv::uint32 kFileSize = 16u << 20;

class SinkReceiver : public kiv::FileReceiver
{
public:
    kiv::uint32 ReceiveData(kiv::FileRequest*, const void* data, kiv::uint32 bytes, kiv::uint32, bool&) override
    {
        benchmark::DoNotOptimize(data);
        m_bytes += bytes;
        return bytes;
    }
    kiv::uint64 m_bytes = 0;
};

// One generated file for the whole program, removed at exit.
const std::string& TestFile()
{
    static std::string s_name = [] {
        char pattern[] = "/tmp/kivfile_bench_XXXXXX";
        int fd = ::mkstemp(pattern);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (kiv::uint32 i = 0; i < kFileSize / block.size(); ++i)
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                break;
        ::close(fd);
        std::string name = pattern;
        std::atexit([] { std::remove(TestFile().c_str()); });
        return name;
    }();
    return s_name;
}

void ReadOnce(kiv::FileSystem& fs, SinkReceiver& sink)
{
    kiv::FileRequest* r = fs.RequestRead(&sink, TestFile().c_str(), 0);
    r->Submit(3);
    r->Release();
    fs.Synchronize();
}

void BM_LeafRead(benchmark::State& state)
{
    kiv::MSFileSystem leaf;
    leaf.AddMount("local", "");
    leaf.SetDefaultMount("local");
    SinkReceiver sink;
    for (auto _ : state)
        ReadOnce(leaf, sink);
    state.SetBytesProcessed(int64_t(sink.m_bytes));
}
BENCHMARK(BM_LeafRead)->Unit(benchmark::kMillisecond);

void BM_ThreadedRead(benchmark::State& state)
{
    kiv::MSFileSystem leaf;
    leaf.AddMount("local", "");
    leaf.SetDefaultMount("local");
    kiv::MSThreadedFileSystem fs(&leaf);
    SinkReceiver sink;
    kiv::uint64 updateTicks = 0, updates = 0;
    for (auto _ : state)
    {
        kiv::FileRequest* r = fs.RequestRead(&sink, TestFile().c_str(), 0);
        r->Submit(3);
        while (r->GetStatus() != kiv::FileRequest::COMPLETE)
        {
            const kiv::uint64 t0 = platform::ReadPerformanceCounter();
            fs.Update();
            updateTicks += platform::ReadPerformanceCounter() - t0;
            ++updates;
        }
        r->Release();
    }
    state.SetBytesProcessed(int64_t(sink.m_bytes));
    state.counters["update_us"] =
        updates ? double(updateTicks) * 1e6 / double(platform::GetPerformanceFrequency()) / double(updates) : 0.0;
}
BENCHMARK(BM_ThreadedRead)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
