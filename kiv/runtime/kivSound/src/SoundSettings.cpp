#include "kivSound/SoundSettings.h"

#include "kivSys/Option.h"

namespace kiv
{
namespace
{
struct SoundOptionSet
{
    Option<bool> m_noSound{"Sound/NoSound", false};
    float m_movieGroupVolume = 1.0f;

    SoundOptionSet() { m_noSound.AddName("NoSound"); }
};

SoundOptionSet& SoundOptions()
{
    static SoundOptionSet s_options;
    return s_options;
}

// Registers the options with the others at static initialisation.
const bool s_soundOptionsRegistered = (SoundOptions(), true);
} // namespace

namespace SoundSettings
{
bool IsSoundDisabled()
{
    return SoundOptions().m_noSound.Get();
}

void SetSoundDisabled(bool disabled)
{
    SoundOptions().m_noSound.Set(disabled);
}

float GetMovieGroupVolume()
{
    return SoundOptions().m_movieGroupVolume;
}

void SetMovieGroupVolume(float volume)
{
    SoundOptions().m_movieGroupVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}
} // namespace SoundSettings
} // namespace kiv
