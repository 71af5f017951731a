#include "kivFile/DecompressJobs.h"

#include "kivMulticore/Job.h"
#include "kivMulticore/JobChain.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace kiv
{
namespace
{
typedef std::vector<uint8> Bytes;

Bytes Pattern(uint32 size, uint32 seed)
{
    Bytes b(size);
    for (uint32 i = 0; i < size; ++i)
        b[i] = uint8((i * 7 + seed) % 251 / ((i / 64) % 3 + 1)); // compressible but not trivial
    return b;
}

Bytes Zip(const Bytes& plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    EXPECT_EQ(Z_OK, compress2(out.data(), &size, plain.data(), uLong(plain.size()), 6));
    out.resize(size);
    return out;
}

// Aligned storage for job buffers.
struct Aligned
{
    explicit Aligned(uint32 size) : m_raw(size + 16, 0xAB) {}
    uint8* Get() { return reinterpret_cast<uint8*>((reinterpret_cast<uintptr_t>(m_raw.data()) + 15) & ~uintptr_t(15)); }
    Bytes m_raw;
};

// Streams laid out back to back on 16-byte boundaries, as the container stores them.
uint32 LayOut(Aligned& in, const std::vector<Bytes>& streams)
{
    uint32 at = 0;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        std::copy(streams[i].begin(), streams[i].end(), in.Get() + at);
        at += uint32(streams[i].size());
        if (i + 1 < streams.size())
            at = (at + 15) & ~15u;
    }
    return at;
}

TEST(JobInflate, DecodesStreamsBackToBackOnSixteenByteBoundaries)
{
    struct Case
    {
        const char* what;
        std::vector<uint32> sizes;
        bool raiseSourceTo16;
    };
    const Case kCases[] = {
        {"one stream, exact source", {1000}, false},
        // A stream that ends off a 16-byte boundary leaves padding after it;
        // the padding is not a stream of its own.
        {"one stream, padded source", {1000}, true},
        {"two streams", {1000, 333}, true},
        {"three streams, odd sizes", {17, 4095, 1}, true},
    };
    std::vector<uint8> scratch(kJobInflateScratchSize);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> plain, zipped;
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            plain.push_back(Pattern(c.sizes[i], uint32(i)));
            zipped.push_back(Zip(plain.back()));
        }
        Aligned in(64 * 1024);
        uint32 inCount = LayOut(in, zipped);
        if (c.raiseSourceTo16)
            inCount = (inCount + 15) & ~15u;
        Aligned out(64 * 1024);
        const JobInflateResult r = InflateStreams(in.Get(), inCount, out.Get(), 64 * 1024, scratch.data());
        EXPECT_EQ(int(kJobResultOk), r.m_result);
        uint32 at = 0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            EXPECT_TRUE(std::equal(plain[i].begin(), plain[i].end(), out.Get() + at)) << "stream " << i;
            at += uint32(plain[i].size());
            if (i + 1 < plain.size())
            {
                for (uint32 p = at; p < ((at + 15) & ~15u); ++p)
                    EXPECT_EQ(0, out.Get()[p]) << "padding is zero-filled";
                at = (at + 15) & ~15u;
            }
        }
        EXPECT_EQ(at, r.m_outBytes);
    }
}

TEST(JobInflate, ReportsDamagedStreamsAndShortDestinations)
{
    std::vector<uint8> scratch(kJobInflateScratchSize);
    const Bytes plain = Pattern(5000, 3);
    Bytes zipped = Zip(plain);
    Aligned in(8192), out(8192);
    std::copy(zipped.begin(), zipped.end(), in.Get());

    JobInflateResult r = InflateStreams(in.Get(), uint32(zipped.size()), out.Get(), 4000, scratch.data());
    EXPECT_EQ(int(kJobResultOverflow), r.m_result);

    r = InflateStreams(in.Get(), uint32(zipped.size()) / 2, out.Get(), 8192, scratch.data());
    EXPECT_EQ(int(kJobResultBadStream), r.m_result) << "a truncated stream";

    in.Get()[zipped.size() / 2] ^= 0x55;
    in.Get()[zipped.size() / 2 + 1] ^= 0x55;
    r = InflateStreams(in.Get(), uint32(zipped.size()), out.Get(), 8192, scratch.data());
    EXPECT_NE(int(kJobResultOk), r.m_result);

    r = InflateStreams(in.Get(), uint32(zipped.size()), out.Get(), 8192, nullptr);
    EXPECT_EQ(int(kJobResultNoMemory), r.m_result) << "no scratch: the inflater has no memory";
}

class CountingCallback : public IJobCompleteCallback
{
public:
    void OnJobComplete() override { ++m_calls; }
    int m_calls = 0;
};

TEST(DecompressJobs, RunThroughAJobChain)
{
    const Bytes plain = Pattern(70000, 9);
    const Bytes zipped = Zip(plain);
    Aligned in(80000), out(80000), copySrc(16400), copyDst1(16400), copyDst2(16400);
    std::copy(zipped.begin(), zipped.end(), in.Get());
    for (uint32 i = 0; i < 16385; ++i)
        copySrc.Get()[i] = uint8(i * 13);

    JobInflateResult result;
    uint32 doneA[4], doneB[4];
    CountingCallback callback;
    {
        JobChain chain(true);
        Job job;
        MakeInflateJob(job, in.Get(), uint32(zipped.size()), out.Get(), 70000, &result);
        chain.AddJob(job);
        MakeMemCopyJob(job, copySrc.Get(), copyDst1.Get(), 16384);
        chain.AddJob(job);
        MakeMemCopyJob(job, copySrc.Get(), copyDst2.Get(), 16385);
        chain.AddJob(job);
        chain.AddSync();
        MakeCompleteJob(job, doneA, nullptr);
        chain.AddJob(job);
        MakeCompleteJob(job, doneB, &callback);
        chain.AddJob(job);
        chain.WaitUntilDone();
    }
    EXPECT_EQ(int(kJobResultOk), result.m_result);
    EXPECT_EQ(70000u, result.m_outBytes);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.Get()));
    EXPECT_TRUE(std::equal(copySrc.Get(), copySrc.Get() + 16384, copyDst1.Get()));
    EXPECT_EQ(0xAB, copyDst1.Get()[16384]) << "a copy of 16384 bytes stops there";
    EXPECT_TRUE(std::equal(copySrc.Get(), copySrc.Get() + 16385, copyDst2.Get()));
    EXPECT_TRUE(IsJobCompleteBlockSet(doneA));
    EXPECT_TRUE(IsJobCompleteBlockSet(doneB));
    EXPECT_EQ(1, callback.m_calls) << "-1 as the second value means no callback; an address gets one call";
}
} // namespace
} // namespace kiv
