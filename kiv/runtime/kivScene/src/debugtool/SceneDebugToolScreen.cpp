// The scene debug tool's on-screen half: while "kivScene/DebugTool/Active" is
// on it takes the pad, shows its title and button labels, flies the free
// camera, browses and selects lights, keeps camera bookmarks in a file and
// toggles a few scene displays with hot keys. Its states form a stack (the
// main state at the bottom); pushes and pops take effect at the next update.

#include "kivScene/SceneDebugTool.h"

#include "SceneDebugToolInternal.h"
#include "kivFile/DebugFileSystem.h"
#include "kivFile/HostPath.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebugToolHost.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugFont.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "platform/FileStore.h"

#include "kivSys/Array.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
using namespace SceneDebugTool;

const uint64 kRepeatDelay = 300000;     // microseconds before a held D-pad key repeats
const uint64 kRepeatInterval = 75000;   // then every this long
const int32 kScreenLines = 448;
const int32 kLineHeight = 16;
const uint32 kColourText = 0x80808080u;
const uint32 kColourSelected = 0x80323280u;
const uint32 kColourHint = 0x80008080u;

struct Bookmark
{
    float m_position[4];
    float m_orientation[4];
};
static_assert(sizeof(Bookmark) == 32, "bookmark record");

class SceneDebugState
{
public:
    virtual ~SceneDebugState() {}
    virtual const char* GetName() const = 0;
    virtual void Update() = 0;
    virtual void Draw() {}
    virtual void OnEnter() {}
    virtual void OnSuspend() {}
    // The state steps through a list with the D-pad's up and down (the camera
    // keys then leave those two to it).
    virtual bool UsesVerticalDpad() const { return false; }
};

struct ScreenTool
{
    ISceneDebugToolHost* m_host = nullptr;
    bool m_inputCaptured = false;
    bool m_cameraCaptured = false;
    uint64 m_lastMicroseconds = 0;
    float m_frameTime = 0.0f;
    // The D-pad repeat: the last key, when it last stepped, whether it repeats.
    int32 m_repeatKey = -1;
    uint64 m_repeatTime = 0;
    bool m_repeating = false;
    bool m_dpadStep[kNumButtons] = {};
    SceneDebugState* m_state = nullptr;
    SceneDebugState* m_pending = nullptr;
    int32 m_change = 0;  // 1 push m_pending, 2 pop
    Array<SceneDebugState*> m_stack;
    const char* m_bookmarksFile = "SceneDebugTool.BookMarks.dat";
};
ScreenTool s_screen;

bool Held(Button b)
{
    return s_screen.m_host && s_screen.m_host->IsButtonHeld(b);
}

bool Pressed(Button b)
{
    return s_screen.m_host && s_screen.m_host->WasButtonPressed(b);
}

// A D-pad key stepped in this frame (pressed, or repeating while held).
bool Step(Button b)
{
    return s_screen.m_dpadStep[b];
}

void Label(Button b, const char* text)
{
    if (s_screen.m_host)
        s_screen.m_host->SetButtonLabel(b, text);
}

void PushState(SceneDebugState* state)
{
    s_screen.m_pending = state;
    s_screen.m_change = 1;
}

void PopState()
{
    s_screen.m_pending = nullptr;
    s_screen.m_change = 2;
}

[[maybe_unused]] void SetBoolOption(const char* name, bool on)
{
    if (Option<bool>* option = static_cast<Option<bool>*>(OptionManager::Get()->FindOptionByName(name)))
        option->Set(on);
}

[[maybe_unused]] void ToggleBoolOption(const char* name)
{
    if (Option<bool>* option = static_cast<Option<bool>*>(OptionManager::Get()->FindOptionByName(name)))
        option->Set(!option->Get());
}

void PrintColored(uint32 colour, const char* text)
{
    Font::SetColor(colour);
    FONT_Print("%s", text);
}

// Rows shown on each side of the selected one; the window is shifted to stay in the list.
void ListWindow(uint32 count, uint32 selected, uint32* first, uint32* end)
{
    const uint32 half = uint32((kScreenLines / kLineHeight - 5) / 2);
    uint32 lo = selected > half ? selected - half : 0;
    uint32 hi = lo + 2 * half + 1;
    if (hi > count)
    {
        hi = count;
        lo = hi > 2 * half + 1 ? hi - (2 * half + 1) : 0;
    }
    *first = lo;
    *end = hi;
}

void TakeFreeCamera()
{
    if (s_screen.m_host && !s_screen.m_cameraCaptured)
        s_screen.m_cameraCaptured = s_screen.m_host->TakeFreeCamera();
}

void ReleaseFreeCamera()
{
    if (s_screen.m_host && s_screen.m_cameraCaptured)
        s_screen.m_host->ReleaseFreeCamera();
    s_screen.m_cameraCaptured = false;
}

// The keys every state shares: the cameras and the bookmarks (up and down
// only while the state does not use them).
void CameraKeys(bool vertical);

class MainState : public SceneDebugState
{
public:
    const char* GetName() const override { return "main"; }
    void Update() override;
};

class LightDebugState : public SceneDebugState
{
public:
    const char* GetName() const override { return "light debug"; }
    bool UsesVerticalDpad() const override { return m_selecting; }
    void OnEnter() override
    {
        m_saved = SceneOptions::DebugSpecificLight();
        m_candidate = m_saved < 0 ? 0 : m_saved;
        m_selecting = true;
        SceneOptions::SetDrawLightVolumes(true);
        SceneOptions::SetNoDebugText(true);
    }
    void Update() override
    {
        Scene* scene = SceneDebugToolScene();
        if (!m_selecting)
        {
            Label(kButtonA, SceneOptions::OnlyDrawLitObjects() ? "unlit draw on" : "unlit draw off");
            Label(kButtonB, "exit");
            Label(kButtonX, "clear selection");
            Label(kButtonY, "select light");
            if (Pressed(kButtonB))
            {
                SceneOptions::SetDrawLightVolumes(false);
                PopState();
            }
            else if (Pressed(kButtonY))
            {
                m_selecting = true;
                m_saved = SceneOptions::DebugSpecificLight();
                m_candidate = m_saved < 0 ? 0 : m_saved;
            }
            else if (Pressed(kButtonA))
                SceneOptions::SetOnlyDrawLitObjects(!SceneOptions::OnlyDrawLitObjects());
            else if (Pressed(kButtonX))
                SceneOptions::SetDebugSpecificLight(-1);
            return;
        }
        Label(kButtonB, "cancel");
        Label(kButtonA, "select");
        if (Pressed(kButtonA))
        {
            m_selecting = false;
            return;
        }
        if (Pressed(kButtonB))
        {
            SceneOptions::SetDebugSpecificLight(m_saved);
            m_selecting = false;
            return;
        }
        const int32 n = scene ? int32(scene->GetNumLights()) : 0;
        if (n == 0)
            return;
        if (Step(kDpadUp))
            m_candidate = (m_candidate + n - 1) % n;
        else if (Step(kDpadDown))
            m_candidate = (m_candidate + 1) % n;
        SceneOptions::SetDebugSpecificLight(m_candidate);
    }
    void Draw() override
    {
        Scene* scene = SceneDebugToolScene();
        PrintColored(kColourText, "[Debugging light]\n");
        if (!scene)
            return;
        char line[512];
        if (m_selecting && scene->GetNumLights())
        {
            uint32 first, end;
            ListWindow(scene->GetNumLights(), uint32(m_candidate), &first, &end);
            for (uint32 i = first; i < end; ++i)
            {
                SceneLight* light = scene->GetLight(i);
                snprintf(line, sizeof(line), "%02d - %s (%s)\n", int(i), light->GetName(),
                         light->GetCellGroup() ? light->GetCellGroup()->GetName() : "");
                PrintColored(int32(i) == m_candidate ? kColourSelected : kColourText, line);
            }
        }
        const int32 selected = SceneOptions::DebugSpecificLight();
        if (selected < 0 || uint32(selected) >= scene->GetNumLights())
            return;
        SceneLight* light = scene->GetLight(uint32(selected));
        snprintf(line, sizeof(line), "Name: %s\nUnit: %s\nEnabled: %s\nCells:", light->GetName(),
                 light->GetCellGroup() ? light->GetCellGroup()->GetName() : "unknown", light->IsEnabled() ? "yes" : "no");
        PrintColored(kColourText, line);
        for (SceneCell* cell : light->GetCells())
        {
            snprintf(line, sizeof(line), "%s (%s)\n", cell->GetName(), cell->GetCellGroup()->GetName());
            PrintColored(kColourText, line);
        }
    }

private:
    bool m_selecting = true;
    int32 m_candidate = 0;
    int32 m_saved = -1;
};

class BookmarksState : public SceneDebugState
{
public:
    BookmarksState() { Load(); }
    const char* GetName() const override { return "bookmarks"; }
    bool UsesVerticalDpad() const override { return !m_bookmarks.empty(); }
    void OnEnter() override { m_selected = m_saved; }
    void OnSuspend() override { m_saved = m_selected; }
    uint32 GetCount() const { return uint32(m_bookmarks.size()); }
    void Update() override
    {
        Label(kButtonA, "activate");
        Label(kButtonB, "exit");
        Label(kButtonX, "create");
        Label(kButtonY, "delete");
        const uint32 n = uint32(m_bookmarks.size());
        if (n)
        {
            if (Step(kDpadUp))
                m_selected = (m_selected + n - 1) % n;
            else if (Step(kDpadDown))
                m_selected = (m_selected + 1) % n;
            if (Pressed(kButtonA) && s_screen.m_host)
            {
                TakeFreeCamera();
                const Bookmark& b = m_bookmarks[m_selected];
                s_screen.m_host->SetFreeCamera(
                    Vector3(b.m_position[0], b.m_position[1], b.m_position[2], b.m_position[3]),
                    Vector3(b.m_orientation[0], b.m_orientation[1], b.m_orientation[2], b.m_orientation[3]));
            }
            if (Pressed(kButtonY))
            {
                m_bookmarks.erase(m_bookmarks.begin() + m_selected);
                if (m_selected >= m_bookmarks.size() && m_selected > 0)
                    --m_selected;
                Save();
            }
        }
        if (Pressed(kButtonB))
        {
            m_saved = m_selected;
            PopState();
        }
        if (Pressed(kButtonX) && s_screen.m_host)
        {
            Vector3 p, o;
            s_screen.m_host->GetCamera(&p, &o);
            m_bookmarks.push_back(Bookmark{{p.x, p.y, p.z, p.w}, {o.x, o.y, o.z, o.w}});
            Save();
        }
    }
    void Draw() override
    {
        PrintColored(kColourText, "[Camera Bookmarks]\n");
        if (m_bookmarks.empty())
        {
            PrintColored(kColourText, "[No bookmarked cameras]\n");
            return;
        }
        Scene* scene = SceneDebugToolScene();
        uint32 first, end;
        ListWindow(uint32(m_bookmarks.size()), m_selected, &first, &end);
        char line[512];
        for (uint32 i = first; i < end; ++i)
        {
            const Bookmark& b = m_bookmarks[i];
            const Vector3 p(b.m_position[0], b.m_position[1], b.m_position[2], 0);
            SceneCell* cell = scene ? scene->FindCell(p) : nullptr;
            if (cell)
                snprintf(line, sizeof(line), "%02d - %s / %s\n", int(i), cell->GetCellGroup()->GetName(), cell->GetName());
            else
                snprintf(line, sizeof(line), "%02d - (%.2f, %.2f, %.2f)\n", int(i), double(p.x), double(p.y),
                         double(p.z));
            PrintColored(i == m_selected ? kColourSelected : kColourText, line);
        }
    }

private:
    // A file with another header, or cut short, gives no bookmarks.
    void Load()
    {
        m_bookmarks.clear();
        DebugFileSystem* files = DebugFileSystem::Get();
        DebugFile* file = files ? files->OpenDebugFile() : nullptr;
        if (!file)
            return;
        if (file->Open(s_screen.m_bookmarksFile, DebugFile::READ))
        {
            uint32 header[3];
            if (file->Read(header, sizeof(header)) == sizeof(header) && header[0] == 1 && header[1] == 1)
            {
                // The count comes from the file: read one record at a time, up to its size.
                const uint32 room = (file->GetSize() - uint32(sizeof(header))) / uint32(sizeof(Bookmark));
                bool complete = header[2] <= room;
                for (uint32 i = 0; complete && i < header[2]; ++i)
                {
                    Bookmark b;
                    complete = file->Read(&b, sizeof(b)) == sizeof(b);
                    m_bookmarks.push_back(b);
                }
                if (!complete)
                    m_bookmarks.clear();
            }
            file->Close();
        }
        KIV_DELETE(file);
    }
    // The header and the whole list, replacing the file in one step.
    void Save()
    {
        Array<uint8> bytes;
        bytes.resize(12 + m_bookmarks.size() * sizeof(Bookmark));
        const uint32 header[3] = {1, 1, uint32(m_bookmarks.size())};
        memcpy(bytes.data(), header, sizeof(header));
        if (!m_bookmarks.empty())
            memcpy(bytes.data() + 12, m_bookmarks.data(), m_bookmarks.size() * sizeof(Bookmark));
        char host[512];
        ResolveHostPath(s_screen.m_bookmarksFile, host, sizeof(host));
        const bool written = host[0] && platform::FileReplaceAtomically(host, bytes.data(), uint32(bytes.size()));
        KIV_ASSERTF(written, "Error writing to bookmarks file %s", s_screen.m_bookmarksFile);
    }

    Array<Bookmark> m_bookmarks;
    uint32 m_selected = 0;
    uint32 m_saved = 0;
};

MainState s_mainState;
LightDebugState s_lightDebugState;
BookmarksState* s_pBookmarksState = nullptr;

BookmarksState* GetBookmarksState()
{
    if (!s_pBookmarksState)
        s_pBookmarksState = KIV_NEW(BookmarksState, kMemTagDebug);
    return s_pBookmarksState;
}

void MainState::Update()
{
    Label(kButtonY, "light debug");
    Label(kButtonB, "exit");
    if (Pressed(kButtonY))
        PushState(&s_lightDebugState);
    else if (Pressed(kButtonB))
        SceneOptions::SetDebugToolActive(false);
}

[[maybe_unused]] void CameraKeys(bool vertical)
{
    Label(kDpadLeft, "free cam");
    Label(kDpadRight, "overview cam");
    if (vertical)
    {
        Label(kDpadUp, "player cam");
        Label(kDpadDown, "bookmarks");
    }
    if (Pressed(kDpadLeft))
        TakeFreeCamera();
    else if (Pressed(kDpadRight))
    {
        if (SceneCellGroup* group = s_screen.m_host->GetCameraCellGroup())
            SceneDebugToolFocusOnObject(group, kRefCellGroup);
    }
    else if (vertical && Pressed(kDpadUp))
        ReleaseFreeCamera();
    else if (vertical && Pressed(kDpadDown))
    {
        if (BookmarksState* bookmarks = GetBookmarksState())
            PushState(bookmarks);
    }
}

// The D-pad: a new press of down, left, up or right steps at once; holding the
// last key steps again after the delay and then every interval.
[[maybe_unused]] void UpdateDpad(uint64 now)
{
    for (bool& step : s_screen.m_dpadStep)
        step = false;
    const Button order[4] = {kDpadDown, kDpadLeft, kDpadUp, kDpadRight};
    for (Button b : order)
    {
        if (Pressed(b))
        {
            s_screen.m_repeatKey = int32(b);
            s_screen.m_repeatTime = now;
            s_screen.m_repeating = false;
            s_screen.m_dpadStep[b] = true;
            return;
        }
    }
    if (s_screen.m_repeatKey < 0 || !Held(Button(s_screen.m_repeatKey)))
    {
        s_screen.m_repeatKey = -1;
        return;
    }
    const uint64 wait = s_screen.m_repeating ? kRepeatInterval : kRepeatDelay;
    if (now - s_screen.m_repeatTime >= wait)
    {
        // More than one interval behind: start again from now.
        s_screen.m_repeatTime = now - s_screen.m_repeatTime >= wait + kRepeatInterval ? now : s_screen.m_repeatTime + wait;
        s_screen.m_repeating = true;
        s_screen.m_dpadStep[s_screen.m_repeatKey] = true;
    }
}

void ReleaseAll()
{
    if (s_screen.m_host && s_screen.m_inputCaptured)
        s_screen.m_host->ReleasePad();
    s_screen.m_inputCaptured = false;
    ReleaseFreeCamera();
}
} // namespace

void SceneDebugToolPlaceFreeCamera(const Vector3& position, const Vector3& angles)
{
    if (!s_screen.m_host)
        return;
    TakeFreeCamera();
    s_screen.m_host->SetFreeCamera(position, angles);
}

namespace SceneDebugTool
{
const char* GetButtonActionName(Button button)
{
    static const char* const kNames[kNumButtons] = {
        "INPUTACTION_SceneDebugTool_ButtonA",  "INPUTACTION_SceneDebugTool_ButtonB",
        "INPUTACTION_SceneDebugTool_ButtonX",  "INPUTACTION_SceneDebugTool_ButtonY",
        "INPUTACTION_SceneDebugTool_ButtonLB", "INPUTACTION_SceneDebugTool_ButtonRB",
        "INPUTACTION_LT",                      "INPUTACTION_RT",
        "INPUTACTION_SceneDebugTool_DpadUp",   "INPUTACTION_SceneDebugTool_DpadDown",
        "INPUTACTION_SceneDebugTool_DpadLeft", "INPUTACTION_SceneDebugTool_DpadRight",
    };
    return button < kNumButtons ? kNames[button] : nullptr;
}

void SetHost(ISceneDebugToolHost* host)
{
    if (host != s_screen.m_host)
        ReleaseAll();
    s_screen.m_host = host;
}

void SetBookmarksFile(const char* name)
{
    s_screen.m_bookmarksFile = name;
    KIV_DELETE(s_pBookmarksState);
    s_pBookmarksState = nullptr;
}

uint32 GetNumBookmarks()
{
    BookmarksState* bookmarks = GetBookmarksState();
    return bookmarks ? bookmarks->GetCount() : 0;
}

const char* GetStateName()
{
    return s_screen.m_state ? s_screen.m_state->GetName() : "main";
}

void ResetTool()
{
    ReleaseAll();
    s_screen.m_state = nullptr;
    s_screen.m_pending = nullptr;
    s_screen.m_change = 0;
    s_screen.m_stack.clear();
    s_screen.m_repeatKey = -1;
    KIV_DELETE(s_pBookmarksState);
    s_pBookmarksState = nullptr;
}

void UpdateTool()
{
#if KIV_DEVELOPMENT
    if (!s_screen.m_host)
        return;
    if (!IsActive())
    {
        ReleaseAll();
        ProcessComm();
        return;
    }
    ISceneDebugToolHost* host = s_screen.m_host;
    if (!s_screen.m_inputCaptured)
    {
        host->CapturePad();
        s_screen.m_inputCaptured = true;
    }
    const uint64 now = host->GetMicroseconds();
    s_screen.m_frameTime = s_screen.m_lastMicroseconds ? float(now - s_screen.m_lastMicroseconds) / 1000000.0f : 0.0f;
    s_screen.m_lastMicroseconds = now;
    if (!s_screen.m_state)
        s_screen.m_state = &s_mainState;
    // A push suspends the old state and enters the new one; a pop calls neither.
    if (s_screen.m_change == 1 && s_screen.m_pending)
    {
        s_screen.m_state->OnSuspend();
        s_screen.m_stack.push_back(s_screen.m_state);
        s_screen.m_state = s_screen.m_pending;
        s_screen.m_state->OnEnter();
    }
    else if (s_screen.m_change == 2 && !s_screen.m_stack.empty())
    {
        s_screen.m_state = s_screen.m_stack.back();
        s_screen.m_stack.pop_back();
    }
    s_screen.m_pending = nullptr;
    s_screen.m_change = 0;
    UpdateDpad(now);
    const bool lb = Held(kButtonLB), rb = Held(kButtonRB);
    if (lb && !rb)
    {
        Label(kButtonA, "unlit draw");
        Label(kButtonB, "occluders");
        Label(kButtonX, "view occlusion");
        Label(kButtonY, "light occlusion");
        if (Pressed(kButtonA))
            ToggleBoolOption("kivScene/Lights and Entities/Only draw lit objects");
        if (Pressed(kButtonB))
            ToggleBoolOption("kivScene/Occluders/Disable occluder objects");
        if (Pressed(kButtonX))
        {
            const bool on = !SceneOptions::DrawCapturedOcclusionVolume();
            SetBoolOption("kivScene/Occluders/Draw captured occlusion volume", on);
            if (on)
            {
                if (OptionBase* capture =
                        OptionManager::Get()->FindOptionByName("kivScene/Occluders/Capture camera occlusion volume NOW!"))
                    capture->SetFromString("", nullptr, kOptionSourceLive);
            }
        }
        if (Pressed(kButtonY))
            ToggleBoolOption("kivScene/Occluders/Draw light occlusion volume");
    }
    else if (!rb)
    {
        CameraKeys(!s_screen.m_state->UsesVerticalDpad());
        s_screen.m_state->Update();
    }
    ProcessComm();
#endif
}

void DrawTool()
{
#if KIV_DEVELOPMENT
    if (!IsActive() || !s_screen.m_host)
    {
        ReleaseAll();
        return;
    }
    float cx, cy, sx, sy;
    Font::GetCursor(cx, cy);
    Font::GetScale(sx, sy);
    Font::SetScale(1.0f, 1.0f);
    FONT_Print("%s", "kivScene Debug Tool\n");
    Font::SetCursor(5.0f, float(kScreenLines - kLineHeight));
    PrintColored(kColourHint, "Use [LB] and/or [RB] for other hotkey contexts\n");
    Font::SetColor(kColourText);
    if (s_screen.m_state)
        s_screen.m_state->Draw();
    Font::SetScale(sx, sy);
    Font::SetCursor(cx, cy);
#endif
}
} // namespace SceneDebugTool
} // namespace kiv
