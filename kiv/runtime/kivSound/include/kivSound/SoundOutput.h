#pragma once
// kiv::SoundOutput: the sound system's output as far as it is built today: one
// SDL2 audio device (16-bit stereo) and a mixer that adds up the PCM buffers
// played on it. A buffer plays as a voice from its first sample to its last,
// with a volume and a pause flag; nothing is streamed, looped or filtered.
//
// The voices exist whether or not the device is open: without a device (no
// sound card, the "Sound/NoSound" setting, or nobody opened it) a voice simply
// does not advance, and headless machines open SDL's dummy driver, which
// consumes the mix and discards it. Voices are handles (slot and generation):
// a voice that ended or was stopped makes its handle stale, and every call
// on a stale handle does nothing.
//
// Voices are started, changed and stopped on the main thread; the device's
// thread mixes. A lock guards the voice table between the two.

#include "kivSys/Types.h"

namespace kiv
{
struct SoundVoiceHandle
{
    uint32 m_value = 0; // 0 is null
    bool IsNull() const { return m_value == 0; }
};

class SoundOutput
{
public:
    enum
    {
        kMaxVoices = 16,
        kOutputChannels = 2,
    };

    // Opens the audio device at `sampleRate` (44100 when 0). True when a device
    // is open afterwards (also when it already was). False, with one logged
    // line, when SDL has no audio driver or device; voices then stay silent.
    static bool Open(uint32 sampleRate = 0);
    // Closes the device and stops every voice.
    static void Close();
    static bool IsOpen();
    // The device's sample rate (the rate asked for while no device is open).
    static uint32 GetSampleRate();

    // Starts a voice over `frames` frames of interleaved 16-bit samples with
    // `channels` (1 or 2) channels at `rate` Hz. The samples are not copied:
    // they must stay valid until the voice ends or is stopped. Volume 1, not
    // paused. A null handle when the arguments are bad or all voices are busy.
    static SoundVoiceHandle Play(const int16* samples, uint32 frames, uint32 channels, uint32 rate);
    // Stops the voice; its samples are no longer read once this returns.
    static void Stop(SoundVoiceHandle voice);
    // Volume 0..1 (clamped).
    static void SetVolume(SoundVoiceHandle voice, float volume);
    static void SetPaused(SoundVoiceHandle voice, bool paused);
    // False for a stale handle (ended or stopped).
    static bool IsPlaying(SoundVoiceHandle voice);
    // Source frames the voice has played so far (0 for a stale handle).
    static uint32 GetPosition(SoundVoiceHandle voice);

    // Mixes the playing voices into `out` (`frames` stereo frames, overwritten)
    // and advances them. The device's callback runs this; tests call it
    // directly. A voice whose rate differs from the output's steps through its
    // samples at the ratio of the two rates (nearest sample).
    static void Mix(int16* out, uint32 frames);
};
} // namespace kiv
