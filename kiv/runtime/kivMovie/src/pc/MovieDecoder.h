#pragma once
// kiv::MovieDecoder: the platform half of the movie player -- an open movie
// file (kivMovie/MovieContainer.h) with its schedule, its frame decoder and
// its sound. It offers what the player reads of a movie: size, frame count,
// current frame, frame rate and divisor, the sound tracks and their ids,
// pausing, and a per-frame decode into a 32-bit BGRA buffer of a given pitch.
//
// Schedule: frame n of the run (counting every frame consumed since the open,
// across loops) is due at open time + n x div / rate seconds on the movie
// clock, shifted by the time spent paused. The current frame number counts the
// frames of this pass consumed (0 at open; the frame count after the last
// frame); consuming a frame after the last starts the next pass at frame 0.
//
// Sound: the track chosen at the open (when the file has one with that id)
// plays through the sound output from the open on, paused with the movie and
// started again when the video loops. Main thread.

#include "kivMovie/MovieContainer.h"
#include "kivSound/SoundOutput.h"

#include <cstdio>

namespace kiv
{
class IMovieClock;
struct MovieJpegState;

class MovieDecoder
{
public:
    // Opens `path` and, when the file has a sound track with id `trackId`,
    // plays it. Null after one logged line naming the file when it cannot be
    // opened or read, or its index is damaged; null (after the line) when
    // memory runs out.
    static MovieDecoder* Open(const char* path, int32 trackId, IMovieClock* clock);
    // Stops the sound, closes the file and frees everything (null ignored).
    static void Close(MovieDecoder* movie);

    uint32 GetWidth() const { return m_info.m_header.m_width; }
    uint32 GetHeight() const { return m_info.m_header.m_height; }
    uint32 GetFrameCount() const { return m_info.m_header.m_frameCount; }
    uint32 GetFrameRate() const { return m_info.m_header.m_frameRate; }
    uint32 GetFrameRateDiv() const { return m_info.m_header.m_frameRateDiv; }
    uint32 GetCurrentFrame() const { return m_currentFrame; }
    uint32 GetNumTracks() const { return m_info.m_header.m_numTracks; }
    // The id of track `index` (-1 for an index out of range).
    int32 GetTrackId(uint32 index) const;
    // The id of the track that plays, -1 when none does.
    int32 GetPlayingTrackId() const { return m_playingTrack; }
    bool IsPaused() const { return m_paused; }
    SoundVoiceHandle GetVoice() const { return m_voice; }

    // Pauses or resumes video and sound.
    void Pause(bool pause);
    // True while the current frame is not due yet.
    bool Wait();
    // Prepares the current frame: true when it is late (the frame after it is
    // already due) and should be skipped with NextFrame; otherwise reads its
    // bytes for CopyToBuffer and answers false.
    bool DoFrame();
    // Consumes the current frame.
    void NextFrame();
    // Decodes the frame DoFrame prepared into `dest`: `height` rows (at most
    // the movie's) of width x 4 bytes B, G, R, A, `pitch` bytes apart, from
    // (x, y) = (0, 0) (others are not supported). 0 on success; non-zero when
    // nothing was prepared, the arguments do not fit, or the frame is damaged
    // (logged once per movie).
    int CopyToBuffer(uint8* dest, uint32 pitch, uint32 height, uint32 x, uint32 y);
    // Volume of the sound track `trackIndex` (0: the one that plays), 32768
    // for full volume.
    void SetVolume(uint32 trackIndex, int32 volume);

private:
    MovieDecoder() = default;
    ~MovieDecoder() = default;
    template <class U, class... Args>
    friend U* NewObject(class Allocator*, uint32, Args&&...);
    template <class U>
    friend void DeleteObject(class Allocator*, U*);

    bool Load(const char* path, int32 trackId);
    void StartSound();
    uint64 DueTime(uint64 runFrame) const;

    FILE* m_file = nullptr;
    MovieJpegState* m_jpeg = nullptr;
    bool m_jpegCreated = false;
    uint8* m_index = nullptr;      // the file's index (header and tables)
    MovieContainerInfo m_info = {};
    uint8* m_frameBytes = nullptr; // the prepared frame's JPEG bytes
    uint32 m_frameSize = 0;        // 0: nothing prepared
    int16* m_samples = nullptr;    // the playing track's samples
    uint32 m_sampleFrames = 0;
    uint32 m_sampleChannels = 0;
    uint32 m_sampleRate = 0;
    SoundVoiceHandle m_voice;
    int32 m_playingTrack = -1;
    float m_volume = 1.0f;
    IMovieClock* m_clock = nullptr;
    uint64 m_startTime = 0;   // microseconds; moved on by pauses
    uint64 m_pausedAt = 0;
    uint64 m_runFrame = 0;    // frames consumed since the open
    uint32 m_currentFrame = 0;
    bool m_paused = false;
    bool m_reportedDamage = false;
    char m_path[260] = {};
};
} // namespace kiv
