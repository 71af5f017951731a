// Loading DRM files out of the main archive through the whole start-up stack
// (Win32 leaf, archive reader, multi-source file system, decompressor layer,
// threaded file system) and the loader, against pread of the same archive
// bytes in the same run. The archive is generated at start-up in a temporary
// folder, so every read is served from the page cache: the figures measure the
// software path, not a disk.
//
//   BM_PreadBig        the 64 MiB file's bytes with pread, 512 KiB at a time
//                      into one reused buffer (the reference figure)
//   BM_PreadBigInto    the same into one buffer of the file's size
//   BM_PreadBigFresh   the same into a buffer allocated for each read
//   BM_LeafBig         the same bytes through the Win32 leaf alone
//   BM_StackBig        the file through the whole stack, to a receiver that
//                      only counts
//   BM_LoadBig         the file through Resolve::Load (read, copy into the
//                      sections, hand to the handlers); the release after
//                      each load is not timed
//   BM_PreadSmall      the 2,000 small files' bytes with one pread each
//   BM_LoadSmall       the 2,000 through Resolve::Load, 256 in flight at a
//                      time; the releases are not timed
//
// Goal (shipping build): BM_LoadBig keeps at least 80 % of BM_PreadBigFresh's
// bytes per second (the "of_fresh" counter; "of_pread" is the same against the
// reused buffer of BM_PreadBig). The stages in between tell where the rest goes.
// Run with --benchmark_filter=Big to include the references: the counters need
// them to have run first.

#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/MSFileSystem.h"
#include "kivResource/Resolve.h"
#include "kivResource/SectionTypes.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/DrmBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using kiv::content::Bytes;

const uint32_t kNumSmall = 2000;
const uint32_t kSmallSize = 4096;          // section bytes per small file
const uint32_t kBigSectionSize = 16u << 20; // four sections: 64 MiB in all
const uint32_t kBigSections = 4;
const uint32_t kPreadChunk = 512u << 10;
// Loads in flight at once: the threaded file system holds 750 requests, and a
// game streams with a bounded queue too.
const uint32_t kSmallWindow = 256;

struct Placed
{
    std::string name;
    uint64_t offset = 0; // in part 0
    uint32_t size = 0;
};

uint32_t Read32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Bytes Pattern(uint32_t size, uint32_t seed)
{
    Bytes b(size);
    for (uint32_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// The generated archive and the mounted stack, for the whole program.
struct Environment
{
    std::string m_dir;
    std::string m_part0;
    std::vector<Placed> m_small;
    Placed m_big;
    bool m_ok = false;

    Environment()
    {
        char pattern[] = "/tmp/kivresource_bench_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return;
        m_dir = made;
        if (!Build())
            return;
        // The start-up stack opens "BIGFILE.000" relative to the working folder.
        if (::chdir(m_dir.c_str()) != 0)
            return;
        kiv::FileOptions::UseThreadedFileSystem().Set(true);
        kiv::InitFileSystem();
        if (!kiv::MountArchives(true))
            return;
        kiv::InitUpperFileSystem();
        kiv::Resolve::Init("");
        // One line per load and release would make the small-file figure a
        // measure of the console.
        for (int i = 0; i < kiv::TraceLog::kMaxCount; ++i)
            if (kiv::TraceLog* log = kiv::TraceLog::Get(i))
                if (std::strcmp(log->GetName(), "Resolve") == 0)
                    log->SetEnabled(kiv::TraceLog::kOff);
        m_ok = true;
    }

    ~Environment()
    {
        if (m_ok)
        {
            g_pFS->Synchronize();
            kiv::Resolve::Shutdown();
            kiv::ShutdownFileSystem();
        }
        if (!m_dir.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }

    bool Build()
    {
        kiv::content::DadezWriter writer(0);
        for (uint32_t i = 0; i < kNumSmall; ++i)
        {
            kiv::content::DrmBuilder b;
            b.AddSection("s0", {kiv::SECTION_GENERAL, 1 + i}, Pattern(kSmallSize, i));
            b.SetPrimary("s0");
            const Bytes bytes = b.Build();
            if (bytes.empty())
                return false;
            char name[32];
            std::snprintf(name, sizeof(name), "small%04u.drm", unsigned(i));
            m_small.push_back({name, 0, uint32_t(bytes.size())});
            writer.Add(name, bytes);
        }
        {
            kiv::content::DrmBuilder b;
            for (uint32_t s = 0; s < kBigSections; ++s)
                b.AddSection("b" + std::to_string(s), {kiv::SECTION_GENERAL, 100000 + s},
                             Pattern(kBigSectionSize, 77 + s));
            b.SetPrimary("b0");
            const Bytes bytes = b.Build();
            if (bytes.empty())
                return false;
            m_big = {"big.drm", 0, uint32_t(bytes.size())};
            writer.Add(m_big.name, bytes);
        }
        const kiv::content::OutputFiles files = writer.Build("BIGFILE.000");
        if (files.size() != 1) // everything in part 0, so pread reads one file
            return false;
        if (!Locate(files[0].m_bytes, m_big))
            return false;
        for (Placed& p : m_small)
            if (!Locate(files[0].m_bytes, p))
                return false;
        m_part0 = m_dir + "/" + files[0].m_name;
        std::string error;
        if (!kiv::content::WriteFiles(m_dir, files, &error))
        {
            std::fprintf(stderr, "resource_bench: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    // Fills `p.offset` from the archive index (records: hash, mask, size, location).
    static bool Locate(const Bytes& index, Placed& p)
    {
        const uint32_t hash = kiv::content::ArchiveNameHash(p.name.c_str());
        const uint32_t count = Read32(index, 12);
        for (uint32_t r = 0; r < count; ++r)
        {
            const size_t at = 52 + 16 * size_t(r);
            if (Read32(index, at) != hash)
                continue;
            if (Read32(index, at + 8) != p.size)
                return false;
            p.offset = Read32(index, at + 12) & ~0x7FFu;
            return true;
        }
        return false;
    }
};

// Built on first use, torn down by main before the program's statics go.
Environment* s_pEnv = nullptr;
Environment& Env()
{
    if (!s_pEnv)
        s_pEnv = new Environment;
    return *s_pEnv;
}

// One update of the stack, then the rest of the time slice to the file-system
// threads: an update in a tight loop holds the threaded file system's lock
// most of the time, and its thread then waits for the lock instead of reading.
// (A game updates once a frame.)
void PumpOnce()
{
    g_pFS->Update();
    platform::SleepMilliseconds(0);
}

// Drives the stack until every object is fully loaded; false after 60 s.
bool PumpUntilLoaded(kiv::ResolveObject* const* objects, size_t count)
{
    const kiv::uint64 start = platform::ReadPerformanceCounter();
    const kiv::uint64 limit = platform::GetPerformanceFrequency() * 60;
    size_t next = 0;
    for (;;)
    {
        while (next < count && kiv::Resolve::IsFullyLoaded(objects[next]))
            ++next;
        if (next == count)
            return true;
        PumpOnce();
        if (platform::ReadPerformanceCounter() - start > limit)
            return false;
    }
}

// Reads [offset, offset + size) of the archive with pread into `buffer`.
bool PreadRange(int fd, uint64_t offset, uint32_t size, std::vector<char>& buffer)
{
    uint32_t done = 0;
    while (done < size)
    {
        const uint32_t chunk = size - done < kPreadChunk ? size - done : kPreadChunk;
        const ssize_t got = ::pread(fd, buffer.data(), chunk, off_t(offset + done));
        if (got <= 0)
            return false;
        benchmark::DoNotOptimize(buffer.data());
        done += uint32_t(got);
    }
    return true;
}

bool Ready(benchmark::State& state)
{
    if (Env().m_ok)
        return true;
    state.SkipWithError("could not build or mount the archive");
    return false;
}

double Seconds(kiv::uint64 ticks)
{
    return double(ticks) / double(platform::GetPerformanceFrequency());
}

// The pread figures of the last BM_PreadBig and BM_PreadBigFresh runs, for the ratios.
double s_preadBigBytesPerSecond = 0.0;
double s_preadFreshBytesPerSecond = 0.0;

void BM_PreadBig(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int fd = ::open(Env().m_part0.c_str(), O_RDONLY);
    std::vector<char> buffer(kPreadChunk);
    double total = 0.0;
    for (auto _ : state)
    {
        const kiv::uint64 t0 = platform::ReadPerformanceCounter();
        const bool ok = PreadRange(fd, Env().m_big.offset, Env().m_big.size, buffer);
        const double seconds = Seconds(platform::ReadPerformanceCounter() - t0);
        state.SetIterationTime(seconds);
        total += seconds;
        if (!ok)
        {
            state.SkipWithError("pread failed");
            break;
        }
    }
    ::close(fd);
    const double bytes = double(Env().m_big.size) * double(state.iterations());
    s_preadBigBytesPerSecond = total > 0 ? bytes / total : 0.0;
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_PreadBig)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same bytes with pread straight into one buffer of the file's size, where
// a loader must leave them.
void BM_PreadBigInto(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int fd = ::open(Env().m_part0.c_str(), O_RDONLY);
    std::vector<char> destination(Env().m_big.size);
    for (auto _ : state)
    {
        uint32_t done = 0;
        while (done < Env().m_big.size)
        {
            const uint32_t left = Env().m_big.size - done;
            const ssize_t got = ::pread(fd, destination.data() + done, left < kPreadChunk ? left : kPreadChunk,
                                        off_t(Env().m_big.offset + done));
            if (got <= 0)
                break;
            done += uint32_t(got);
        }
        benchmark::DoNotOptimize(destination.data());
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(Env().m_big.size) * int64_t(state.iterations()));
}
BENCHMARK(BM_PreadBigInto)->Unit(benchmark::kMillisecond)->UseRealTime();

// As above into a buffer allocated for each read (from the engine's default
// heap, as the loader's sections are): adds the cost of memory the process
// touches for the first time.
void BM_PreadBigFresh(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int fd = ::open(Env().m_part0.c_str(), O_RDONLY);
    const kiv::uint64 start = platform::ReadPerformanceCounter();
    for (auto _ : state)
    {
        std::vector<char> destination(Env().m_big.size);
        uint32_t done = 0;
        while (done < Env().m_big.size)
        {
            const uint32_t left = Env().m_big.size - done;
            const ssize_t got = ::pread(fd, destination.data() + done, left < kPreadChunk ? left : kPreadChunk,
                                        off_t(Env().m_big.offset + done));
            if (got <= 0)
                break;
            done += uint32_t(got);
        }
        benchmark::DoNotOptimize(destination.data());
    }
    const double seconds = Seconds(platform::ReadPerformanceCounter() - start);
    ::close(fd);
    s_preadFreshBytesPerSecond = seconds > 0 ? double(Env().m_big.size) * double(state.iterations()) / seconds : 0.0;
    state.SetBytesProcessed(int64_t(Env().m_big.size) * int64_t(state.iterations()));
}
BENCHMARK(BM_PreadBigFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts what a read hands over and drops it.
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

// The stages between pread and the loader, for telling where the time goes:
// the Win32 leaf alone (its read thread and double buffer; the large file is
// the last one in the part, so reading from its offset to the end reads just
// it), and the whole stack (archive, decompressor, threaded file system) with
// a receiver that only counts.
void BM_LeafBig(benchmark::State& state)
{
    if (!Ready(state))
        return;
    kiv::MSFileSystem leaf;
    leaf.AddMount("local", Env().m_dir.c_str());
    leaf.SetDefaultMount("local");
    const std::string part = Env().m_part0.substr(Env().m_dir.size() + 1);
    SinkReceiver sink;
    for (auto _ : state)
    {
        kiv::FileRequest* r = leaf.RequestRead(&sink, part.c_str(), uint32_t(Env().m_big.offset));
        if (!r)
        {
            state.SkipWithError("the leaf refused the read");
            break;
        }
        r->Submit(3);
        r->Release();
        leaf.Synchronize();
    }
    state.SetBytesProcessed(int64_t(sink.m_bytes));
}
BENCHMARK(BM_LeafBig)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackBig(benchmark::State& state)
{
    if (!Ready(state))
        return;
    SinkReceiver sink;
    for (auto _ : state)
    {
        kiv::FileRequest* r = g_pFS->RequestRead(&sink, Env().m_big.name.c_str(), 0);
        if (!r)
        {
            state.SkipWithError("the stack refused the read");
            break;
        }
        r->Submit(3);
        while (r->GetStatus() != kiv::FileRequest::COMPLETE && r->GetStatus() != kiv::FileRequest::CANCELLED)
            PumpOnce();
        r->Release();
    }
    state.SetBytesProcessed(int64_t(sink.m_bytes));
}
BENCHMARK(BM_StackBig)->Unit(benchmark::kMillisecond)->UseRealTime();

// Timed from the request until the file and its sections are in; the release
// after each load is not timed.
void BM_LoadBig(benchmark::State& state)
{
    if (!Ready(state))
        return;
    double total = 0.0;
    for (auto _ : state)
    {
        const kiv::uint64 t0 = platform::ReadPerformanceCounter();
        kiv::ResolveObject* o = kiv::Resolve::Load(Env().m_big.name.c_str());
        const bool loaded = PumpUntilLoaded(&o, 1) && !o->HasFailed();
        const double seconds = Seconds(platform::ReadPerformanceCounter() - t0);
        state.SetIterationTime(seconds);
        total += seconds;
        kiv::Resolve::ReleaseHandle(o);
        if (!loaded)
        {
            state.SkipWithError("the large file did not load");
            break;
        }
    }
    const double bytes = double(Env().m_big.size) * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    if (total > 0 && s_preadBigBytesPerSecond > 0)
        state.counters["of_pread"] = bytes / total / s_preadBigBytesPerSecond;
    if (total > 0 && s_preadFreshBytesPerSecond > 0)
        state.counters["of_fresh"] = bytes / total / s_preadFreshBytesPerSecond;
}
BENCHMARK(BM_LoadBig)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PreadSmall(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int fd = ::open(Env().m_part0.c_str(), O_RDONLY);
    std::vector<char> buffer(kPreadChunk);
    for (auto _ : state)
        for (const Placed& p : Env().m_small)
            if (!PreadRange(fd, p.offset, p.size, buffer))
            {
                state.SkipWithError("pread failed");
                break;
            }
    ::close(fd);
    uint64_t total = 0;
    for (const Placed& p : Env().m_small)
        total += p.size;
    state.SetBytesProcessed(int64_t(total * state.iterations()));
    state.SetItemsProcessed(int64_t(kNumSmall * state.iterations()));
}
BENCHMARK(BM_PreadSmall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSmall(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<kiv::ResolveObject*> objects(kNumSmall, nullptr);
    const kiv::uint64 limit = platform::GetPerformanceFrequency() * 60;
    for (auto _ : state)
    {
        // Keeps kSmallWindow loads in flight: requests the next file as soon
        // as the oldest outstanding one is in.
        const kiv::uint64 start = platform::ReadPerformanceCounter();
        uint32_t requested = 0, done = 0;
        bool loaded = true;
        while (done < kNumSmall && loaded)
        {
            while (requested < kNumSmall && requested - done < kSmallWindow)
            {
                objects[requested] = kiv::Resolve::Load(Env().m_small[requested].name.c_str());
                ++requested;
            }
            while (done < requested && kiv::Resolve::IsFullyLoaded(objects[done]))
            {
                if (objects[done]->HasFailed())
                    loaded = false;
                ++done;
            }
            if (done < requested)
                PumpOnce();
            loaded = loaded && platform::ReadPerformanceCounter() - start < limit;
        }
        state.SetIterationTime(Seconds(platform::ReadPerformanceCounter() - start));
        for (uint32_t i = 0; i < requested; ++i)
            kiv::Resolve::ReleaseHandle(objects[i]);
        if (!loaded)
        {
            state.SkipWithError("a small file did not load");
            break;
        }
    }
    uint64_t total = 0;
    for (const Placed& p : Env().m_small)
        total += p.size;
    state.SetBytesProcessed(int64_t(total * state.iterations()));
    state.SetItemsProcessed(int64_t(kNumSmall * state.iterations()));
}
BENCHMARK(BM_LoadSmall)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete s_pEnv;
    s_pEnv = nullptr;
    return 0;
}
