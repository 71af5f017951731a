#include "kivSound/SoundOutput.h"

#include "kivSys/DebugPrintf.h"

#include <SDL.h>

#include <mutex>

namespace kiv
{
namespace
{
const uint32 kDefaultRate = 44100;
const uint32 kGenerationShift = 8; // handle = generation << 8 | (slot + 1)

struct Voice
{
    const int16* m_samples = nullptr;
    uint32 m_frames = 0;
    uint32 m_channels = 0;
    uint32 m_rate = 0;
    uint64 m_position = 0; // source frames in 32.32 fixed point
    float m_volume = 1.0f;
    uint32 m_generation = 0;
    bool m_active = false;
    bool m_paused = false;
};

struct OutputState
{
    std::mutex m_lock;
    Voice m_voices[SoundOutput::kMaxVoices];
    SDL_AudioDeviceID m_device = 0;
    uint32 m_rate = kDefaultRate;
    bool m_subsystemUp = false;
};

OutputState& Output()
{
    static OutputState s_output;
    return s_output;
}

// The voice of a live handle, or null. Called with the lock held.
Voice* FindVoice(SoundVoiceHandle handle)
{
    const uint32 slot = (handle.m_value & 0xFFu);
    if (slot == 0 || slot > SoundOutput::kMaxVoices)
        return nullptr;
    Voice& v = Output().m_voices[slot - 1];
    if (!v.m_active || v.m_generation != (handle.m_value >> kGenerationShift))
        return nullptr;
    return &v;
}

int16 ClampSample(int32 value)
{
    return int16(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

void DeviceCallback(void*, Uint8* stream, int bytes)
{
    SoundOutput::Mix(reinterpret_cast<int16*>(stream), uint32(bytes) / (SoundOutput::kOutputChannels * 2));
}
} // namespace

bool SoundOutput::Open(uint32 sampleRate)
{
    OutputState& out = Output();
    if (out.m_device)
        return true;
    if (!out.m_subsystemUp)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            DebugPrintf("[SOUND] no audio driver could be started: %s\n", SDL_GetError());
            return false;
        }
        out.m_subsystemUp = true;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(sampleRate ? sampleRate : kDefaultRate);
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    want.callback = &DeviceCallback;
    SDL_AudioSpec have;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
    {
        DebugPrintf("[SOUND] no audio device could be opened: %s\n", SDL_GetError());
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(out.m_lock);
        out.m_device = device;
        out.m_rate = uint32(have.freq);
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SoundOutput::Close()
{
    OutputState& out = Output();
    if (out.m_device)
    {
        // Closing waits for the callback to return: no voice is read after it.
        SDL_CloseAudioDevice(out.m_device);
        out.m_device = 0;
    }
    {
        std::lock_guard<std::mutex> guard(out.m_lock);
        for (Voice& v : out.m_voices)
            v.m_active = false;
    }
    if (out.m_subsystemUp)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        out.m_subsystemUp = false;
    }
}

bool SoundOutput::IsOpen()
{
    return Output().m_device != 0;
}

uint32 SoundOutput::GetSampleRate()
{
    return Output().m_rate;
}

SoundVoiceHandle SoundOutput::Play(const int16* samples, uint32 frames, uint32 channels, uint32 rate)
{
    SoundVoiceHandle handle;
    if (!samples || frames == 0 || (channels != 1 && channels != 2) || rate == 0)
        return handle;
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.m_lock);
    for (uint32 i = 0; i < kMaxVoices; ++i)
    {
        Voice& v = out.m_voices[i];
        if (v.m_active)
            continue;
        v.m_samples = samples;
        v.m_frames = frames;
        v.m_channels = channels;
        v.m_rate = rate;
        v.m_position = 0;
        v.m_volume = 1.0f;
        v.m_paused = false;
        v.m_generation = (v.m_generation + 1) & 0xFFFFFFu;
        if (v.m_generation == 0)
            v.m_generation = 1;
        v.m_active = true;
        handle.m_value = v.m_generation << kGenerationShift | (i + 1);
        return handle;
    }
    return handle;
}

void SoundOutput::Stop(SoundVoiceHandle voice)
{
    std::lock_guard<std::mutex> guard(Output().m_lock);
    if (Voice* v = FindVoice(voice))
        v->m_active = false;
}

void SoundOutput::SetVolume(SoundVoiceHandle voice, float volume)
{
    std::lock_guard<std::mutex> guard(Output().m_lock);
    if (Voice* v = FindVoice(voice))
        v->m_volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

void SoundOutput::SetPaused(SoundVoiceHandle voice, bool paused)
{
    std::lock_guard<std::mutex> guard(Output().m_lock);
    if (Voice* v = FindVoice(voice))
        v->m_paused = paused;
}

bool SoundOutput::IsPlaying(SoundVoiceHandle voice)
{
    std::lock_guard<std::mutex> guard(Output().m_lock);
    return FindVoice(voice) != nullptr;
}

uint32 SoundOutput::GetPosition(SoundVoiceHandle voice)
{
    std::lock_guard<std::mutex> guard(Output().m_lock);
    const Voice* v = FindVoice(voice);
    return v ? uint32(v->m_position >> 32) : 0;
}

void SoundOutput::Mix(int16* out, uint32 frames)
{
    OutputState& state = Output();
    std::lock_guard<std::mutex> guard(state.m_lock);
    for (uint32 i = 0; i < frames * kOutputChannels; ++i)
        out[i] = 0;
    for (Voice& v : state.m_voices)
    {
        if (!v.m_active || v.m_paused)
            continue;
        const uint64 step = (uint64(v.m_rate) << 32) / state.m_rate;
        const int32 gain = int32(v.m_volume * 32768.0f);
        for (uint32 f = 0; f < frames; ++f)
        {
            const uint32 src = uint32(v.m_position >> 32);
            if (src >= v.m_frames)
            {
                v.m_active = false; // played to its end: the handle goes stale
                break;
            }
            const int16* s = v.m_samples + size_t(src) * v.m_channels;
            const int32 left = (int32(s[0]) * gain) >> 15;
            const int32 right = (int32(s[v.m_channels - 1]) * gain) >> 15;
            out[2 * f] = ClampSample(out[2 * f] + left);
            out[2 * f + 1] = ClampSample(out[2 * f + 1] + right);
            v.m_position += step;
        }
        if (v.m_active && uint32(v.m_position >> 32) >= v.m_frames)
            v.m_active = false;
    }
}
} // namespace kiv
