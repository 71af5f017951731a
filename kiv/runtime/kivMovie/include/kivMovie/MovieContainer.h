#pragma once
// The movie file (".bik" by name): one full-screen video of JPEG frames and
// any number of 16-bit PCM sound tracks, one per language, each with a track
// id. Little-endian throughout. The file starts with its index -- the header,
// then the frame table, then the track table -- and the frame and sound data
// follow anywhere after it:
//
//   header       48 bytes (MovieFileHeader)
//   frame table  frameCount x MovieFrameEntry (8 bytes) at frameTableOffset
//   track table  numTracks x MovieTrackEntry (20 bytes) at trackTableOffset
//   data         JPEG frames (baseline, width x height) and PCM tracks
//
// Frames are complete images (each one decodes on its own), shown at
// frameRate / frameRateDiv frames per second. Every field is checked before
// use: ParseMovieContainer is the one gate between the bytes of a file and the
// player, and is written over (bytes, length) so that it can be driven by
// anything that has bytes.

#include "kivSys/Types.h"

namespace kiv
{
enum
{
    kMovieMagic = 0x564F4D4B, // "KMOV"
    kMovieVersion = 1,
    kMovieMaxSide = 4096,       // largest width or height
    kMovieMaxFrames = 1 << 20,
    kMovieMaxFrameBytes = 16 << 20,
    kMovieMaxTracks = 16,
    kMovieMaxFramesPerSecond = 240,
    // The player waits for each frame on the main thread: a slower movie would
    // hold the game for longer than a second per frame (a damaged divisor, for
    // ages).
    kMovieMinFramesPerSecond = 1,
    kMovieMinSampleRate = 8000,
    kMovieMaxSampleRate = 192000,
};

struct MovieFileHeader
{
    uint32 m_magic;            // kMovieMagic
    uint32 m_version;          // kMovieVersion
    uint32 m_width;            // pixels, 1..kMovieMaxSide
    uint32 m_height;
    uint32 m_frameCount;       // 1..kMovieMaxFrames
    uint32 m_frameRate;        // frames per second = rate / div, 1..240
    uint32 m_frameRateDiv;     // not 0
    uint32 m_numTracks;        // 0..kMovieMaxTracks
    uint32 m_frameTableOffset; // from the start of the file
    uint32 m_trackTableOffset;
    uint32 m_fileSize;         // the whole file's size in bytes
    uint32 m_reserved;         // 0
};
static_assert(sizeof(MovieFileHeader) == 48, "movie header layout is part of the file format");

struct MovieFrameEntry
{
    uint32 m_offset; // of the frame's JPEG bytes
    uint32 m_size;   // 2..kMovieMaxFrameBytes
};
static_assert(sizeof(MovieFrameEntry) == 8, "movie frame entry layout is part of the file format");

struct MovieTrackEntry
{
    uint32 m_trackId;       // the language id the track speaks (any value)
    uint32 m_sampleRate;    // Hz, kMovieMinSampleRate..kMovieMaxSampleRate
    uint16 m_channels;      // 1 or 2, interleaved
    uint16 m_bitsPerSample; // 16
    uint32 m_dataOffset;    // of the samples
    uint32 m_dataSize;      // bytes, a whole number of sample frames
};
static_assert(sizeof(MovieTrackEntry) == 20, "movie track entry layout is part of the file format");
static_assert(offsetof(MovieTrackEntry, m_dataOffset) == 12, "movie track entry layout is part of the file format");

// A checked index: the header's values and the two tables decoded.
struct MovieContainerInfo
{
    MovieFileHeader m_header;
    const uint8* m_frameTable; // inside the parsed bytes
    const uint8* m_trackTable;
    uint32 m_indexSize;        // bytes from the start of the file to the end of the tables
    uint32 m_maxFrameSize;     // largest frame entry
};

// Checks the index at the start of a movie file. `bytes` holds the first
// `length` bytes of a file of `fileSize` bytes (length <= fileSize; the
// whole file when length == fileSize): header and tables must lie within
// `bytes`, every frame and track within the file. True and `info` filled when
// everything holds; false with `error` (optional) pointed at a static text
// naming the first fault.
bool ParseMovieContainer(const uint8* bytes, uint32 length, uint32 fileSize, MovieContainerInfo* info,
                         const char** error);

// Entry `index` of a checked index (index below the entry count).
MovieFrameEntry GetMovieFrameEntry(const MovieContainerInfo& info, uint32 index);
MovieTrackEntry GetMovieTrackEntry(const MovieContainerInfo& info, uint32 index);
} // namespace kiv
