#pragma once
// The sound system's settings that other subsystems read: the "Sound/NoSound"
// setting (command-line name "NoSound") and the volume of the movie sound
// group. Main thread.

namespace kiv
{
namespace SoundSettings
{
// True while "Sound/NoSound" is on: sound is disabled for the run.
bool IsSoundDisabled();
void SetSoundDisabled(bool disabled);

// The movie sound group's current volume, 0..1 (1 at start).
float GetMovieGroupVolume();
void SetMovieGroupVolume(float volume);
} // namespace SoundSettings
} // namespace kiv
