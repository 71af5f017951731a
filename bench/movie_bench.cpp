// Movie frames at 1280 x 720 through kiv::Movie::Update (file read, container,
// decode into the frame buffer, upload to the movie texture, the frame's
// prompt and draw work) against libjpeg decoding the same JPEG frames
// straight into a BGRA buffer. Goal: the ratio reference / movie ("vs_direct")
// stays at or above 0.9, that is the container and the copies cost under 10 %.

#include "contentwriter/JpegWriter.h"
#include "contentwriter/MovieWriter.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieClock.h"
#include "kivMovie/MovieServices.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const kiv::uint32 kWidth = 1280;
const kiv::uint32 kHeight = 720;
const kiv::uint32 kFrames = 8;

// Frames with detail a real movie has: gradients, edges and noise.
std::vector<kiv::content::Bytes> MakeFrames()
{
    std::vector<kiv::content::Bytes> frames;
    kiv::uint32 seed = 12345;
    for (kiv::uint32 f = 0; f < kFrames; ++f)
    {
        kiv::content::Bytes rgb(size_t(kWidth) * kHeight * 3);
        for (kiv::uint32 y = 0; y < kHeight; ++y)
        {
            for (kiv::uint32 x = 0; x < kWidth; ++x)
            {
                seed = seed * 1103515245u + 12345u;
                const int noise = int((seed >> 16) & 31) - 16;
                const bool stripe = ((x + f * 16) / 40 + y / 40) % 2 == 0;
                uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
                p[0] = uint8_t(std::min(255, std::max(0, int(x * 255 / kWidth) + noise)));
                p[1] = uint8_t(std::min(255, std::max(0, int(y * 255 / kHeight) + noise + (stripe ? 40 : 0))));
                p[2] = uint8_t(std::min(255, std::max(0, int((x + y + f * 30) % 256) + noise)));
            }
        }
        frames.push_back(kiv::content::WriteJpeg(kWidth, kHeight, rgb, 85));
    }
    return frames;
}

class BenchClock : public kiv::IMovieClock
{
public:
    kiv::uint64 GetMicroseconds() override { return m_now; }
    void Yield() override { m_now += 1000; }
    kiv::uint64 m_now = 1;
};

struct BenchServices : kiv::IMovieServices
{
    void UpdateFrameTiming() override {}
    bool IsWindowInactive() override { return false; }
    bool IsOverlayActive() override { return false; }
};

struct MovieBenchWorld
{
    std::vector<kiv::content::Bytes> m_frames = MakeFrames();
    std::string m_folder;
    BenchClock m_clock;
    BenchServices m_services;

    MovieBenchWorld()
    {
        char pattern[] = "/tmp/kivmovie_bench_XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::create_directories(m_folder + "/movies");
        kiv::content::MovieWriter w(kWidth, kHeight, 30, 1);
        for (const kiv::content::Bytes& frame : m_frames)
            w.AddFrameJpeg(frame);
        const kiv::content::Bytes file = w.Build();
        std::ofstream out(m_folder + "/movies/bench.bik", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    ~MovieBenchWorld() { std::filesystem::remove_all(m_folder); }
};

// libjpeg alone: the same settings the player uses, one decompressor reused.
struct DirectDecoder
{
    jpeg_decompress_struct m_cinfo;
    jpeg_error_mgr m_errors;
    std::vector<uint8_t> m_bgra = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);

    DirectDecoder()
    {
        m_cinfo.err = jpeg_std_error(&m_errors);
        jpeg_create_decompress(&m_cinfo);
    }
    ~DirectDecoder() { jpeg_destroy_decompress(&m_cinfo); }
    void Decode(const kiv::content::Bytes& jpeg)
    {
        jpeg_mem_src(&m_cinfo, jpeg.data(), (unsigned long)jpeg.size());
        jpeg_read_header(&m_cinfo, TRUE);
        m_cinfo.out_color_space = JCS_EXT_BGRA;
        m_cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&m_cinfo);
        JSAMPROW rows[16];
        while (m_cinfo.output_scanline < m_cinfo.output_height)
        {
            kiv::uint32 count = std::min<kiv::uint32>(16, m_cinfo.output_height - m_cinfo.output_scanline);
            for (kiv::uint32 i = 0; i < count; ++i)
                rows[i] = m_bgra.data() + size_t(m_cinfo.output_scanline + i) * kWidth * 4;
            jpeg_read_scanlines(&m_cinfo, rows, count);
        }
        jpeg_finish_decompress(&m_cinfo);
    }
};

void BM_MovieFrame(benchmark::State& state)
{
    static MovieBenchWorld world;
    char cwd[1024];
    if (!getcwd(cwd, sizeof(cwd)) || chdir(world.m_folder.c_str()) != 0)
    {
        state.SkipWithError("no working folder");
        return;
    }
    kiv::SetMovieClock(&world.m_clock);
    kiv::SetMovieServices(&world.m_services);
    if (!kiv::Movie::Play("bench", true))
    {
        state.SkipWithError("the movie does not play");
        return;
    }
    DirectDecoder direct;
    double movieTotal = 0.0;
    double directTotal = 0.0;
    kiv::uint32 frame = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(kiv::Movie::Update());
        movieTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto directStart = std::chrono::steady_clock::now();
        direct.Decode(world.m_frames[frame++ % kFrames]);
        benchmark::DoNotOptimize(direct.m_bgra.data());
        directTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - directStart).count();
        state.ResumeTiming();
    }
    kiv::Movie::Close();
    kiv::SetMovieServices(nullptr);
    kiv::SetMovieClock(nullptr);
    if (chdir(cwd) != 0)
        state.SkipWithError("cannot go back");
    state.counters["vs_direct"] = movieTotal > 0.0 ? directTotal / movieTotal : 0.0;
    state.counters["direct_ms"] = state.iterations() ? 1000.0 * directTotal / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_MovieFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace

BENCHMARK_MAIN();
