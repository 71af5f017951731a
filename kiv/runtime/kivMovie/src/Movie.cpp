#include "kivMovie/Movie.h"

#include "kivFile/HostPath.h"
#include "kivLocale/Locale.h"
#include "kivMovie/MovieClock.h"
#include "kivMovie/MovieServices.h"
#include "kivMovie/MovieSubtitles.h"
#include "kivRender/common/DynamicTexture.h"
#include "kivRender/common/RenderFrame.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSound/SoundSettings.h"
#include "kivSound/Subtitle.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameFrame.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/TraceLog.h"
#include "pc/MovieDecoder.h"
#include "platform/VirtualMemory.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
// Buttons of the virtual controller the movie listens to.
enum MovieButton
{
    kButtonStart = 10,
    kButtonBack = 11,
    kButtonKeySkip = 33,
    kButtonKeyPause = 34,
    kButtonPadSkip = 75,
};

const int32 kPauseMenuState = 48;
const int32 kSkipWipe = 9;
const float kOpeningHoldSeconds = 2.0f;
const float kPromptTimeoutSeconds = 2.0f;
const float kSkipPressDelaySeconds = 0.25f;
const float kSkipFadeSeconds = 0.75f;
const uint32 kScreenQuadFlags = 0x2800;
// Aspect-ratio settings at or below this (x 10000; 0 is automatic) prefer
// the "_nw" cut of a movie.
const int32 kNarrowAspectSetting = 13333;

struct MovieState
{
    MovieDecoder* m_decoder = nullptr;           // s_hBink
    MovieSubtitles* m_subtitles = nullptr;        // s_movieSubtitles
    uint8* m_frameBuffer = nullptr;
    size_t m_frameBufferSize = 0;
    uint32 m_pitch = 0;
    DynamicTexture* m_texture = nullptr;
    float m_videoAspect = 1.0f;
    float m_displayAspect = 1.0f;
    float m_uExtent = 1.0f;
    float m_vExtent = 1.0f;
    float m_volume = 1.0f;
    bool m_loop = false;
    bool m_stopRequested = false;
    bool m_cancelAllowed = true;
    bool m_inputWithoutPlayer = false;
    bool m_processWorld = false;
    bool m_usingUITimeCounter = false;
    float m_uiTimeCounter = 0.0f;
    bool m_openingHold = false;
    bool m_skipUnderWay = false;
    bool m_skipPromptShown = false;
    bool m_loadingPromptShown = false;
    bool m_startupMovieRequested = false;
};

MovieState s_movie;

TraceLog& MovieTrace()
{
    static TraceLog s_log("kivMovie", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

void OnMovieNameChanged(Option<const char*>*)
{
    s_movie.m_startupMovieRequested = true;
}

struct MovieOptionSet
{
    Option<bool> m_playMovie{"Movie/PlayMovie", false};
    Option<bool> m_enableTrace{"Movie/EnableMovieTrace", false};
    Option<const char*> m_name{"Movie/Name", ""};

    MovieOptionSet()
    {
        m_playMovie.AddName("NoMovie");
        m_playMovie.SetHelp("Turns off movie playing");
        m_name.AddName("Movie");
        m_name.SetHelp("Name of movie to play");
        m_name.SetOnPostModify(&OnMovieNameChanged);
    }
};

MovieOptionSet& MovieOptions()
{
    static MovieOptionSet s_options;
    return s_options;
}

// Registers the options and the channel with the others at static initialisation.
const bool s_movieOptionsRegistered = (MovieOptions(), MovieTrace(), true);

// Tries one game path; true (and `out` filled) when the file opens.
bool TryMovieFile(const char* format, const char* name, char* out)
{
    const int n = std::snprintf(out, Movie::kMaxPath, format, name);
    if (n < 0 || n >= int(Movie::kMaxPath))
        return false;
    char host[Movie::kMaxPath + 64];
    if (!ResolveHostPath(out, host, sizeof(host)))
        return false;
    FILE* file = std::fopen(host, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void ReleaseFrameBuffer()
{
    if (s_movie.m_frameBuffer)
        platform::VirtualRelease(s_movie.m_frameBuffer, s_movie.m_frameBufferSize);
    s_movie.m_frameBuffer = nullptr;
    s_movie.m_frameBufferSize = 0;
}

bool CommitFrameBuffer(uint32 bytes)
{
    ReleaseFrameBuffer();
    const size_t page = platform::GetVirtualPageSize();
    const size_t size = (size_t(bytes) + page - 1) / page * page;
    void* block = platform::VirtualReserve(size);
    if (!block)
        return false;
    if (!platform::VirtualCommit(block, size))
    {
        platform::VirtualRelease(block, size);
        return false;
    }
    s_movie.m_frameBuffer = static_cast<uint8*>(block);
    s_movie.m_frameBufferSize = size;
    return true;
}

bool IsGamePaused()
{
    return PauseQueue::Exists() && PauseQueue::Get()->IsPaused();
}
} // namespace

uint32 Movie::GetMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivMovie/CINEMA");
    return s_tag;
}

uint32 Movie::GetTraceLog()
{
    return uint32(MovieTrace().GetIndex());
}

bool Movie::FindFile(const char* name, char* out)
{
    if (!name || !out)
        return false;
    if (TryMovieFile("movies\\%s.bik", name, out) || TryMovieFile("cinematics\\movies\\ps3\\%s.bik", name, out))
        return true;
    out[0] = '\0';
    return false;
}

bool Movie::Play(const char* name, bool loop)
{
    s_movie.m_stopRequested = false;
    s_movie.m_loop = loop;
    if (SoundSettings::IsSoundDisabled())
    {
        DebugPrintf("NoSound==true, can't play movie without sound.\n");
        return false;
    }
    // A movie left open by a loop the program ended is closed before the next.
    if (s_movie.m_decoder)
        Close();
    if (!Open(name))
        return false;
    GetMovieServices()->OpenPromptOverlay();
    s_movie.m_uiTimeCounter = 0.0f;
    s_movie.m_loadingPromptShown = false;
    s_movie.m_skipPromptShown = false;
    s_movie.m_skipUnderWay = false;
    s_movie.m_openingHold = true;
    s_movie.m_usingUITimeCounter = true;
    const uint32 width = s_movie.m_decoder->GetWidth();
    const uint32 height = s_movie.m_decoder->GetHeight();
    s_movie.m_pitch = width * 4;
    if (!CommitFrameBuffer(s_movie.m_pitch * height))
    {
        DebugPrintf("kivMovie: no memory for the frames of \"%s\"\n", name);
        Close();
        return false;
    }
    RenderFrame::SetClearColor(0, 0, 0);
    return true;
}

bool Movie::Open(const char* name)
{
    if (!name)
        return false;
    const IPCDeviceManager* manager = IPCDeviceManagerPtr();
    const int32 aspectSetting = manager ? manager->GetSettings().AspectRatio : 0;
    char path[kMaxPath];
    bool found = false;
    if (aspectSetting <= kNarrowAspectSetting)
    {
        char narrow[kMaxPath];
        const int n = std::snprintf(narrow, sizeof(narrow), "%s_nw", name);
        found = n > 0 && n < int(sizeof(narrow)) && FindFile(narrow, path);
    }
    if (!found)
        found = FindFile(name, path);
    if (!found)
    {
        KIV_ASSERTF(false, "Binkmovie %s could not be found", name);
        return false;
    }

    const float display = g_pGameShell ? g_pGameShell->GetAspectRatio() : 0.0f;
    s_movie.m_volume = 1.0f;
    DebugPrintf("Playing movie \"%s\"\n", path);
    Subtitle::Clear();

    int32 wanted = Locale::GetTextLanguage();
    if (wanted < 0 || wanted >= Locale::kNumLanguages)
        wanted = 0;
    MovieDecoder* decoder = MovieDecoder::Open(path, wanted, GetMovieClock());
    if (!decoder)
        return false;
    bool hasTrack = false;
    for (uint32 i = 0; i < decoder->GetNumTracks() && !hasTrack; ++i)
        hasTrack = decoder->GetTrackId(i) == wanted;
    if (!hasTrack)
    {
        MovieDecoder::Close(decoder);
        decoder = MovieDecoder::Open(path, 0, GetMovieClock());
        if (!decoder)
            return false;
    }

    const uint32 width = decoder->GetWidth();
    const uint32 height = decoder->GetHeight();
    s_movie.m_videoAspect = float(width) / float(height);
    // Without a display ratio (no shell) the video fills the screen unboxed.
    s_movie.m_displayAspect = display > 0.0f ? display : s_movie.m_videoAspect;
    DynamicTexture* texture =
        DynamicTexture::Create(width, height, 1, DynamicTexture::kFormatA8R8G8B8, GetMemTag());
    if (!texture)
    {
        DebugPrintf("kivMovie: no texture for \"%s\" (%ux%u)\n", path, width, height);
        MovieDecoder::Close(decoder);
        return false;
    }
    s_movie.m_decoder = decoder;
    s_movie.m_texture = texture;
    s_movie.m_uExtent = float(width) / float(texture->GetWidth());
    s_movie.m_vExtent = float(height) / float(texture->GetHeight());

    KIV_ASSERT_MSG(s_movie.m_subtitles == nullptr, "s_movieSubtitles == 0");
    if (s_movie.m_subtitles)
        KIV_DELETE(s_movie.m_subtitles);
    s_movie.m_subtitles = KIV_NEW(MovieSubtitles, GetMemTag());
    if (s_movie.m_subtitles)
        s_movie.m_subtitles->Load(name);
    return true;
}

bool Movie::Update()
{
    MovieDecoder* decoder = s_movie.m_decoder;
    if (!decoder)
        return false;
    if ((!s_movie.m_loop && decoder->GetCurrentFrame() == decoder->GetFrameCount()) || s_movie.m_stopRequested)
    {
        Close();
        return false;
    }
    bool hold = false;
    bool resume = false;
    UpdateSkipPrompt(&hold, &resume);
    if (!s_movie.m_decoder)
        return false; // closed by what the prompt update ran
    if (decoder->IsPaused() && resume)
        decoder->Pause(false);
    else if (!decoder->IsPaused() && hold)
        decoder->Pause(true);
    DecodeFrame();
    RenderFrame::Begin();
    Draw(1.0f, 20.0f);
    RenderFrame::End(0);
    return true;
}

void Movie::DecodeFrame()
{
    MovieDecoder* decoder = s_movie.m_decoder;
    if (GetMovieServices()->IsWindowInactive() || decoder->IsPaused())
        return;
    IMovieClock* clock = GetMovieClock();
    while (decoder->Wait())
        clock->Yield();
    SetVolume(s_movie.m_volume);
    while (decoder->DoFrame())
    {
        DebugPrintf("kivMovie: skipping frame...\n");
        decoder->NextFrame();
    }
    const uint32 height = decoder->GetHeight();
    if (decoder->CopyToBuffer(s_movie.m_frameBuffer, s_movie.m_pitch, height, 0, 0) == 0)
    {
        uint32 lockPitch = 0;
        if (uint8* texels = s_movie.m_texture->Lock(true, &lockPitch))
        {
            for (uint32 row = 0; row < height; ++row)
                std::memcpy(texels + size_t(row) * lockPitch, s_movie.m_frameBuffer + size_t(row) * s_movie.m_pitch,
                            s_movie.m_pitch);
            s_movie.m_texture->Unlock();
        }
    }
    decoder->NextFrame();
}

void Movie::SetVolume(float volume)
{
    s_movie.m_decoder->SetVolume(0, int32(volume * SoundSettings::GetMovieGroupVolume() * 32768.0f));
}

void Movie::ComputeBoxing(float videoAspect, float displayAspect, float* halfWidth, float* halfHeight)
{
    const float r = displayAspect > 0.0f && videoAspect > 0.0f ? videoAspect / displayAspect : 1.0f;
    if (r >= 1.0f)
    {
        *halfWidth = 1.0f;
        *halfHeight = 1.0f / r;
    }
    else
    {
        *halfWidth = r;
        *halfHeight = 1.0f;
    }
}

void Movie::Draw(float brightness, float depth)
{
    MovieDecoder* decoder = s_movie.m_decoder;
    const uint32 g = uint32(brightness * 128.0f) & 0xFFu;
    const uint32 color = 0x80000000u | g << 16 | g << 8 | g;
    KIV_ASSERT_MSG(decoder->GetFrameRateDiv() != 0, "s_hBink->FrameRateDiv");
    if (decoder->GetFrameRateDiv() != 0 && decoder->GetFrameRate() != 0 && s_movie.m_subtitles)
    {
        const float seconds = float(double(decoder->GetCurrentFrame()) * decoder->GetFrameRateDiv() /
                                    decoder->GetFrameRate());
        s_movie.m_subtitles->Advance(seconds);
    }
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
    ComputeBoxing(s_movie.m_videoAspect, s_movie.m_displayAspect, &halfWidth, &halfHeight);
    const float u = s_movie.m_uExtent;
    const float v = s_movie.m_vExtent;
    const ScreenQuadVertex quad[4] = {
        {-halfWidth, -halfHeight, depth, color, 0.0f, 0.0f},
        {halfWidth, -halfHeight, depth, color, u, 0.0f},
        {-halfWidth, halfHeight, depth, color, 0.0f, v},
        {halfWidth, halfHeight, depth, color, u, v},
    };
    RenderFrame::DrawScreenQuads(kScreenQuadFlags, s_movie.m_texture, quad, 1, depth);
}

void Movie::ShowSkipPrompt(bool show)
{
    s_movie.m_skipPromptShown = show;
    GetMovieServices()->ShowSkipPrompt(show);
}

void Movie::ShowLoadingPrompt(bool show)
{
    s_movie.m_loadingPromptShown = show;
    GetMovieServices()->ShowLoadingPrompt(show);
}

bool Movie::CanCancel()
{
    if (!s_movie.m_cancelAllowed)
        return false;
    if (GetMovieServices()->AreAllStreamsLoadedAndIntrosReady(true))
        return true;
    TraceLogPrintf(GetTraceLog(), "Due to background loading, ignoring user cancellation request for movie");
    return false;
}

void Movie::PollInput(bool* skip, bool* any, bool* pause)
{
    *skip = *any = *pause = false;
    IMovieServices* services = GetMovieServices();
    services->UpdateInput();
    const int32 controller = services->GetLocalPlayerController();
    if (controller >= 0)
    {
        if (services->GetMenuState() == IMovieServices::kNoMenuState &&
            services->GetMainTrackerState() == IMovieServices::kTrackerPlayGame)
            *pause = services->ButtonWentDown(controller, kButtonStart) ||
                     services->ButtonWentDown(controller, kButtonKeyPause);
        *skip = services->ButtonWentDown(controller, kButtonPadSkip) ||
                services->ButtonWentDown(controller, kButtonKeySkip);
        if (!*pause)
            *any = services->AnyButtonWentDown(controller);
    }
    else if (s_movie.m_inputWithoutPlayer && services->IsControllerConnected(0))
    {
        *skip = services->ButtonWentDown(0, kButtonBack) || services->ButtonWentDown(0, kButtonKeySkip);
        *any = services->AnyButtonWentDown(0);
    }
}

void Movie::UpdateSkipPrompt(bool* hold, bool* resume)
{
    IMovieServices* services = GetMovieServices();
    services->UpdateFrameTiming();
    services->UpdateScreenWipes();
    const bool overlay = services->IsOverlayActive();
    bool skip = false;
    bool any = false;
    bool pause = false;
    PollInput(&skip, &any, &pause);
    const bool gamePaused = IsGamePaused();
    MovieState& m = s_movie;
    if (!gamePaused && !overlay)
    {
        if (m.m_usingUITimeCounter)
            m.m_uiTimeCounter += float(g_gameLastFrameTime) / 1000.0f;
        if (m.m_openingHold)
        {
            if (m.m_uiTimeCounter > kOpeningHoldSeconds)
            {
                m.m_uiTimeCounter = 0.0f;
                m.m_openingHold = false;
                m.m_usingUITimeCounter = false;
            }
        }
        else if (m.m_skipUnderWay)
        {
            KIV_ASSERT(m.m_usingUITimeCounter);
            if (m.m_uiTimeCounter > kSkipFadeSeconds)
                m.m_stopRequested = true;
        }
        else if (any)
        {
            const bool canCancel = CanCancel();
            if (!canCancel)
            {
                m.m_uiTimeCounter = 0.0f;
                m.m_usingUITimeCounter = true;
                if (m.m_skipPromptShown)
                    ShowSkipPrompt(false);
                if (!m.m_loadingPromptShown)
                    ShowLoadingPrompt(true);
            }
            else if (!m.m_skipPromptShown)
            {
                m.m_uiTimeCounter = 0.0f;
                m.m_usingUITimeCounter = true;
                ShowSkipPrompt(true);
                if (m.m_loadingPromptShown)
                    ShowLoadingPrompt(false);
            }
            else if (skip && m.m_uiTimeCounter > kSkipPressDelaySeconds)
            {
                services->StartScreenWipe(kSkipWipe, 100, 22);
                m.m_skipUnderWay = true;
                m.m_usingUITimeCounter = true;
                m.m_uiTimeCounter = 0.0f;
                if (m.m_skipPromptShown)
                    ShowSkipPrompt(false);
                if (m.m_loadingPromptShown)
                    ShowLoadingPrompt(false);
            }
        }
        else if (m.m_uiTimeCounter > kPromptTimeoutSeconds)
        {
            m.m_usingUITimeCounter = false;
            m.m_uiTimeCounter = 0.0f;
            if (m.m_skipPromptShown)
                ShowSkipPrompt(false);
            if (m.m_loadingPromptShown)
                ShowLoadingPrompt(false);
        }
    }
    if (pause && !m.m_skipUnderWay && !gamePaused && !overlay &&
        services->GetMenuState() == IMovieServices::kNoMenuState &&
        services->GetMainTrackerState() == IMovieServices::kTrackerPlayGame)
        services->PushMenuState(kPauseMenuState, 0.0f);
    if (PauseQueue::Exists())
        PauseQueue::Get()->Update();
    *hold = IsGamePaused() || overlay;
    *resume = !*hold;
    services->PollLoadQueue();
    if (m.m_processWorld)
        services->ProcessWorldStreaming();
}

void Movie::Close()
{
    IMovieServices* services = GetMovieServices();
    ReleaseFrameBuffer();
    DynamicTexture::Release(s_movie.m_texture);
    s_movie.m_texture = nullptr;
    MovieDecoder::Close(s_movie.m_decoder);
    s_movie.m_decoder = nullptr;
    KIV_DELETE(s_movie.m_subtitles);
    s_movie.m_subtitles = nullptr;
    Subtitle::Clear();
    services->ClosePromptOverlay();
    if (s_movie.m_skipUnderWay)
    {
        services->StartScreenWipe(kSkipWipe, 0, 15);
        s_movie.m_skipUnderWay = false;
    }
    s_movie.m_cancelAllowed = true;
    s_movie.m_processWorld = false;
    RenderFrame::Begin();
    RenderFrame::End(0);
}

bool Movie::RunUntilDone()
{
    while (Update() && GameShell::IdleUpdateLoop(0.5f))
    {
    }
    return true;
}

bool Movie::PlayBlocking(const char* name, bool loop)
{
    if (!Play(name, loop))
        return false;
    RunUntilDone();
    return true;
}

void Movie::PlayStartupMovie()
{
    if (!s_movie.m_startupMovieRequested)
        return;
    Play(MovieOptions().m_name.Get(), false);
    RunUntilDone();
}

void Movie::RequestStop()
{
    s_movie.m_stopRequested = true;
}

bool Movie::IsPlaying()
{
    return s_movie.m_decoder != nullptr;
}

void Movie::SetCancelAllowed(bool allowed)
{
    s_movie.m_cancelAllowed = allowed;
}

void Movie::SetInputWithoutPlayer(bool allowed)
{
    s_movie.m_inputWithoutPlayer = allowed;
}

void Movie::SetProcessWorld(bool process)
{
    s_movie.m_processWorld = process;
}

void Movie::Pause()
{
    if (s_movie.m_decoder)
        s_movie.m_decoder->Pause(true);
}

void Movie::Resume()
{
    if (s_movie.m_decoder)
        s_movie.m_decoder->Pause(false);
}

MovieDecoder* Movie::GetDecoder()
{
    return s_movie.m_decoder;
}

DynamicTexture* Movie::GetTexture()
{
    return s_movie.m_texture;
}

MovieSubtitles* Movie::GetSubtitles()
{
    return s_movie.m_subtitles;
}

const uint8* Movie::GetFrameBuffer()
{
    return s_movie.m_frameBuffer;
}

bool Movie::IsSkipPromptShown()
{
    return s_movie.m_skipPromptShown;
}

bool Movie::IsLoadingPromptShown()
{
    return s_movie.m_loadingPromptShown;
}

bool Movie::IsOpeningHold()
{
    return s_movie.m_openingHold;
}

bool Movie::IsSkipUnderWay()
{
    return s_movie.m_skipUnderWay;
}
} // namespace kiv
