#include "kivMovie/MovieContainer.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 MovieReadLE32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint16 MovieReadLE16(const uint8* p)
{
    return uint16(p[0] | p[1] << 8);
}

// True when [offset, offset + size) lies within `limit` bytes (no overflow).
bool MovieRangeFits(uint32 offset, uint64 size, uint32 limit)
{
    return offset <= limit && size <= uint64(limit - offset);
}

bool MovieFail(const char** error, const char* text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

MovieFrameEntry GetMovieFrameEntry(const MovieContainerInfo& info, uint32 index)
{
    const uint8* p = info.m_frameTable + size_t(index) * sizeof(MovieFrameEntry);
    MovieFrameEntry e;
    e.m_offset = MovieReadLE32(p);
    e.m_size = MovieReadLE32(p + 4);
    return e;
}

MovieTrackEntry GetMovieTrackEntry(const MovieContainerInfo& info, uint32 index)
{
    const uint8* p = info.m_trackTable + size_t(index) * sizeof(MovieTrackEntry);
    MovieTrackEntry e;
    e.m_trackId = MovieReadLE32(p);
    e.m_sampleRate = MovieReadLE32(p + 4);
    e.m_channels = MovieReadLE16(p + 8);
    e.m_bitsPerSample = MovieReadLE16(p + 10);
    e.m_dataOffset = MovieReadLE32(p + 12);
    e.m_dataSize = MovieReadLE32(p + 16);
    return e;
}

bool ParseMovieContainer(const uint8* bytes, uint32 length, uint32 fileSize, MovieContainerInfo* info,
                         const char** error)
{
    if (!bytes || !info || length > fileSize)
        return MovieFail(error, "bad arguments");
    if (length < sizeof(MovieFileHeader))
        return MovieFail(error, "truncated header");
    MovieFileHeader h;
    uint32 words[sizeof(MovieFileHeader) / 4];
    for (uint32 i = 0; i < KIV_ARRAY_COUNT(words); ++i)
        words[i] = MovieReadLE32(bytes + 4 * i);
    std::memcpy(&h, words, sizeof(h));
    if (h.m_magic != kMovieMagic)
        return MovieFail(error, "not a movie file");
    if (h.m_version != kMovieVersion)
        return MovieFail(error, "unknown version");
    if (h.m_fileSize != fileSize)
        return MovieFail(error, "file size does not match");
    if (h.m_width == 0 || h.m_height == 0 || h.m_width > kMovieMaxSide || h.m_height > kMovieMaxSide)
        return MovieFail(error, "bad frame size");
    if (h.m_frameCount == 0 || h.m_frameCount > kMovieMaxFrames)
        return MovieFail(error, "bad frame count");
    if (h.m_frameRate == 0 || h.m_frameRateDiv == 0 ||
        uint64(h.m_frameRate) > uint64(h.m_frameRateDiv) * kMovieMaxFramesPerSecond ||
        uint64(h.m_frameRate) < uint64(h.m_frameRateDiv) * kMovieMinFramesPerSecond)
        return MovieFail(error, "bad frame rate");
    if (h.m_numTracks > kMovieMaxTracks)
        return MovieFail(error, "too many sound tracks");
    const uint64 frameTableSize = uint64(h.m_frameCount) * sizeof(MovieFrameEntry);
    const uint64 trackTableSize = uint64(h.m_numTracks) * sizeof(MovieTrackEntry);
    if (h.m_frameTableOffset < sizeof(MovieFileHeader) || !MovieRangeFits(h.m_frameTableOffset, frameTableSize, length))
        return MovieFail(error, "frame table outside the index");
    if (h.m_trackTableOffset < sizeof(MovieFileHeader) || !MovieRangeFits(h.m_trackTableOffset, trackTableSize, length))
        return MovieFail(error, "track table outside the index");

    info->m_header = h;
    info->m_frameTable = bytes + h.m_frameTableOffset;
    info->m_trackTable = bytes + h.m_trackTableOffset;
    const uint64 frameEnd = h.m_frameTableOffset + frameTableSize;
    const uint64 trackEnd = h.m_trackTableOffset + trackTableSize;
    info->m_indexSize = uint32(frameEnd > trackEnd ? frameEnd : trackEnd);
    info->m_maxFrameSize = 0;
    for (uint32 i = 0; i < h.m_frameCount; ++i)
    {
        const MovieFrameEntry e = GetMovieFrameEntry(*info, i);
        if (e.m_size < 2 || e.m_size > kMovieMaxFrameBytes || !MovieRangeFits(e.m_offset, e.m_size, fileSize))
            return MovieFail(error, "frame outside the file");
        if (e.m_size > info->m_maxFrameSize)
            info->m_maxFrameSize = e.m_size;
    }
    for (uint32 i = 0; i < h.m_numTracks; ++i)
    {
        const MovieTrackEntry e = GetMovieTrackEntry(*info, i);
        if ((e.m_channels != 1 && e.m_channels != 2) || e.m_bitsPerSample != 16)
            return MovieFail(error, "unsupported sound format");
        if (e.m_sampleRate < kMovieMinSampleRate || e.m_sampleRate > kMovieMaxSampleRate)
            return MovieFail(error, "bad sample rate");
        if (e.m_dataSize % (2u * e.m_channels) != 0 || !MovieRangeFits(e.m_dataOffset, e.m_dataSize, fileSize))
            return MovieFail(error, "sound track outside the file");
    }
    return true;
}
} // namespace kiv
