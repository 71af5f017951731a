#pragma once
// kiv::Movie: plays one full-screen movie at a time -- its frames letter- or
// pillar-boxed to the display, its sound track in the player's language, its
// subtitles, a skip prompt and a prompt saying that loading goes on. Each
// movie frame is a complete rendered frame.
//
// Two ways to play: driven by the caller (Play, then Update once per frame
// until it answers false), or to its end with PlayBlocking, which runs its own
// loop with the shell's reduced frame (kiv::GameShell::IdleUpdateLoop).
//
// Files: "movies\<name>.bik", else "cinematics\movies\ps3\<name>.bik",
// relative to the working directory; on displays of 4:3 or less (and with an
// automatic aspect ratio) "<name>_nw" is looked for first. The file format is
// kivMovie/MovieContainer.h.
//
// What the player needs of the game (menus, input, streaming, wipes) it asks
// kiv::IMovieServices; the time it schedules frames against is the movie
// clock (kivMovie/MovieClock.h). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class DynamicTexture;
class MovieDecoder;
class MovieSubtitles;

class Movie
{
public:
    enum
    {
        kMaxPath = 260, // bytes of a movie path, terminator included
    };

    // Starts `name` without blocking. False when sound is disabled
    // ("Sound/NoSound"), the file is missing in both folders (an assertion
    // report), or it cannot be opened or is damaged (one logged line naming
    // the file); the caller then goes on without the movie.
    static bool Play(const char* name, bool loop);
    // One movie frame: input, prompts, decode, draw. False once the movie has
    // ended (last frame without loop, RequestStop, a completed skip) and has
    // been closed; false when no movie plays.
    static bool Update();
    // Ends the movie and releases everything it holds (nothing when idle).
    static void Close();
    // Update, then the shell's reduced frame, until either answers false.
    // When the shell's frame says the program must end, the movie stays open
    // (Close it, or the next Play does). Always true.
    static bool RunUntilDone();
    // Play; false when that fails, else RunUntilDone and true.
    static bool PlayBlocking(const char* name, bool loop);
    // When "Movie/Name" received a value: plays it (no loop) to its end.
    static void PlayStartupMovie();
    // The movie ends at the next Update.
    static void RequestStop();
    static bool IsPlaying();
    static void SetCancelAllowed(bool allowed);
    static void SetInputWithoutPlayer(bool allowed);
    static void SetProcessWorld(bool process);
    static void Pause();
    static void Resume();
    // Platform hooks callers run around a blocking play: true / nothing.
    static bool PrePlayHook() { return true; }
    static void PostPlayHook() {}

    // The path of the first of the two folders holding `name` ("movies\..."
    // then "cinematics\movies\ps3\..."), written into `out` (kMaxPath bytes).
    // False when neither opens or the path does not fit.
    static bool FindFile(const char* name, char* out);

    // The movie's memory tag ("kivMovie/CINEMA").
    static uint32 GetMemTag();
    // The trace channel "kivMovie".
    static uint32 GetTraceLog();

    // State for the game's displays, tools and tests.
    static MovieDecoder* GetDecoder();
    static DynamicTexture* GetTexture();
    static MovieSubtitles* GetSubtitles();
    static const uint8* GetFrameBuffer();
    static bool IsSkipPromptShown();
    static bool IsLoadingPromptShown();
    static bool IsOpeningHold();
    static bool IsSkipUnderWay();

    // The quad bounds for a video of aspect `videoAspect` on a display of
    // `displayAspect`: x from -*halfWidth to *halfWidth, y likewise.
    static void ComputeBoxing(float videoAspect, float displayAspect, float* halfWidth, float* halfHeight);

private:
    static bool Open(const char* name);
    static void DecodeFrame();
    static void Draw(float brightness, float depth);
    static void UpdateSkipPrompt(bool* hold, bool* resume);
    static void PollInput(bool* skip, bool* any, bool* pause);
    static bool CanCancel();
    static void SetVolume(float volume);
    static void ShowSkipPrompt(bool show);
    static void ShowLoadingPrompt(bool show);
};
} // namespace kiv
