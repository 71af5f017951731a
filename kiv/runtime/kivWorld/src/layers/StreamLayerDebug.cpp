// The stream layer manager's options and its debug tools: the on-screen list
// of layers with a selected row and a pending debug action, the commands that
// switch every layer of every loaded unit, and the log of all layers.

#include "kivWorld/StreamLayerManager.h"

#include "layers/StreamLayerOptions.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/WorldUtilities.h"

#include "kivRender/debug/DebugRender.h"
#include "kivSys/Assert.h"
#include "kivSys/OptionLimits.h"

#include <cstdio>

namespace kiv
{
namespace
{
int32 s_selectedRow = 0;
bool s_selectionVisible = false;
int32 s_pendingAction = StreamLayerManager::kNone;

uint32 Rgba(uint32 r, uint32 g, uint32 b, uint32 a)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

const OptionValueName<int>* FilterValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("All")},        {1, DebugString("All active")},     {2, DebugString("All not active")},
        {3, DebugString("All loaded")}, {4, DebugString("All not loaded")}, {5, DebugString("Loaded but not active")}};
    return s_values;
}

template <class T>
bool MenuFlag(Option<T>& option)
{
    option.SetFlags(0x2);
    return true;
}

void ForEveryLayer(void (*visit)(StreamUnit* unit, int32 layer))
{
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* u = &table[s];
        if (!u->IsLoaded())
            continue;
        const int32 count = StreamLayerManager::GetStreamLayerCount(u);
        for (int32 layer = -1; layer < count; ++layer)
            visit(u, layer);
    }
}

void ActivateAll(CommandOption*)
{
    KIV_ASSERT_MSG(StreamLayerManager::TryGetInstance(), "s_instance");
    if (!StreamLayerManager::TryGetInstance())
        return;
    ForEveryLayer([](StreamUnit* u, int32 layer) {
        if (!StreamLayerManager::IsStreamLayerActive(u, layer))
            StreamLayerManager::GetInstance()->SetStreamLayerState(u->StreamUnitID, layer,
                                                                   StreamLayerManager::kActivate, false);
    });
}

void DeactivateAll(CommandOption*)
{
    KIV_ASSERT_MSG(StreamLayerManager::TryGetInstance(), "s_instance");
    if (!StreamLayerManager::TryGetInstance())
        return;
    ForEveryLayer([](StreamUnit* u, int32 layer) {
        if (StreamLayerManager::IsStreamLayerActive(u, layer))
            StreamLayerManager::GetInstance()->SetStreamLayerState(u->StreamUnitID, layer,
                                                                   StreamLayerManager::kDeactivate, false);
    });
}

void ActivateRandom(CommandOption*)
{
    KIV_ASSERT_MSG(StreamLayerManager::TryGetInstance(), "s_instance");
    if (!StreamLayerManager::TryGetInstance())
        return;
    ForEveryLayer([](StreamUnit* u, int32 layer) {
        const bool want = FastRandom::GetScaledFloatGlobal(1.0f) < 0.5f;
        if (want != StreamLayerManager::IsStreamLayerActive(u, layer))
            StreamLayerManager::GetInstance()->SetStreamLayerState(
                u->StreamUnitID, layer, want ? StreamLayerManager::kActivate : StreamLayerManager::kDeactivate, false);
    });
}

void SelectNext(CommandOption*)
{
    ++s_selectedRow;
    s_selectionVisible = true;
}

void SelectPrevious(CommandOption*)
{
    --s_selectedRow;
    s_selectionVisible = true;
}

template <int32 kAction>
void SetPendingAction(CommandOption*)
{
    s_pendingAction = kAction;
}

bool RowWanted(int32 filter, bool active, bool loaded)
{
    switch (filter)
    {
    case 1:
        return active;
    case 2:
        return !active;
    case 3:
        return loaded;
    case 4:
        return !loaded;
    case 5:
        return loaded && !active;
    default:
        return true;
    }
}

bool RegisterStreamLayerOptions()
{
    streamlayer::AllocateReservedRamOption();
    streamlayer::StrictSetVerification();
    streamlayer::SetAssertOption();
    streamlayer::LayerNameToActivate();
    streamlayer::LayerNameToDeactivate();
    streamlayer::LogStreamLayerTiming();
    streamlayer::DisplayFilter();
    streamlayer::ShowStreamLayerState();
    static CommandOption s_all("Streaming/StreamLayer Activation: ALL", &ActivateAll);
    static CommandOption s_none("Streaming/StreamLayer Activation: NONE", &DeactivateAll);
    static CommandOption s_random("Streaming/StreamLayer Activation: RANDOM", &ActivateRandom);
    streamlayer::ShowStreamLayerSetState();
    static CommandOption s_next("Streaming/StreamLayer Debug: Select next", &SelectNext);
    static CommandOption s_previous("Streaming/StreamLayer Debug: Select previous", &SelectPrevious);
    static CommandOption s_activate("Streaming/StreamLayer Debug: Activate",
                                    &SetPendingAction<StreamLayerManager::kActivate>);
    static CommandOption s_deactivate("Streaming/StreamLayer Debug: Deactivate",
                                      &SetPendingAction<StreamLayerManager::kDeactivate>);
    static CommandOption s_preload("Streaming/StreamLayer Debug: Preload", &SetPendingAction<StreamLayerManager::kLoad>);
    static CommandOption s_unload("Streaming/StreamLayer Debug: Unload", &SetPendingAction<StreamLayerManager::kUnload>);
    static CommandOption s_hide("Streaming/StreamLayer Debug: Hide", &SetPendingAction<StreamLayerManager::kHide>);
    CommandOption* const commands[] = {&s_all, &s_none, &s_random, &s_next, &s_previous, &s_activate,
                                       &s_deactivate, &s_preload, &s_unload, &s_hide};
    for (CommandOption* c : commands)
        c->SetFlags(0x2);
    return true;
}

const bool s_streamLayerOptionsRegistered = RegisterStreamLayerOptions();
} // namespace

Option<bool>& streamlayer::AllocateReservedRamOption()
{
    static Option<bool> s_option("Streaming/Allocate StreamLayer Reserved Ram", true);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& streamlayer::StrictSetVerification()
{
    static Option<bool> s_option("Streaming/Strict StreamLayer Set Verification", true);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& streamlayer::SetAssertOption()
{
    static Option<bool> s_option("Streaming/StreamLayer Set Assert", false);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<const char*>& streamlayer::LayerNameToActivate()
{
    static Option<const char*> s_option("Streaming/StreamLayer name to activate", "");
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<const char*>& streamlayer::LayerNameToDeactivate()
{
    static Option<const char*> s_option("Streaming/StreamLayer name to deactivate", "");
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& streamlayer::LogStreamLayerTiming()
{
    static Option<bool> s_option("Streaming/Log StreamLayer Timing", false);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<int>& streamlayer::DisplayFilter()
{
    static Option<int> s_option("Streaming/StreamLayer display filter", 3);
    static const bool s_done = MenuFlag(s_option) && (s_option.SetLimits(OptionLimits<int>(FilterValues(), 6)), true);
    (void)s_done;
    return s_option;
}

Option<bool>& streamlayer::ShowStreamLayerState()
{
    static Option<bool> s_option("Streaming/Show StreamLayer State", false);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& streamlayer::ShowStreamLayerSetState()
{
    static Option<bool> s_option("Streaming/Show StreamLayer Set State", false);
    static const bool s_done = MenuFlag(s_option);
    (void)s_done;
    return s_option;
}

void streamlayer::OnSetFits(const StreamUnit* focus, const char* setName)
{
    if (!ShowStreamLayerState().Get() && !ShowStreamLayerSetState().Get())
        return;
    char line[256];
    std::snprintf(line, sizeof(line), "unit %s (%03d): StreamLayerSet: \"%s\"\n", focus->name,
                  int(focus->StreamUnitID), setName ? setName : "");
    DebugRender::GetInstance()->DrawText(0.05f, 0.05f, Rgba(103, 153, 204, 255), 0, line);
}

void streamlayer::AfterVerify()
{
    (void)s_streamLayerOptionsRegistered;
    if (ShowStreamLayerState().Get())
        StreamLayerManager::DrawStreamLayerState();
    else
        s_selectionVisible = false;
}

void StreamLayerManager::DrawStreamLayerState()
{
    const int32 filter = streamlayer::DisplayFilter().Get();
    const float lineHeight = DebugRender::GetLineHeight();
    int32 row = 0;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* u = &table[s];
        if (!u->IsLoaded())
            continue;
        const int32 count = GetStreamLayerCount(u);
        for (int32 layer = -1; layer < count; ++layer)
        {
            const bool active = IsStreamLayerActive(u, layer);
            const bool loaded = IsStreamLayerLoaded(u, layer);
            const bool ready = IsStreamLayerLoadReady(u, layer);
            if (!RowWanted(filter, active, loaded))
                continue;
            uint32 colour;
            if (row == s_selectedRow && s_selectionVisible)
                colour = Rgba(200, 50, 50, 255);
            else if (!loaded)
                colour = Rgba(80, 80, 80, 255);
            else if (!active)
                colour = Rgba(210, 210, 100, 255);
            else if (ready)
                colour = Rgba(103, 153, 224, 255);
            else
                colour = Rgba(190, 200, 180, 255);
            const char* name = GetStreamLayerName(u, layer);
            char line[256];
            std::snprintf(line, sizeof(line), "unit %s (%03d): layer %02d: %s active=%s name=%s\n", u->name,
                          int(u->StreamUnitID), int(layer),
                          ready ? "loaded=true " : (loaded ? "loading..   " : "loaded=false"), active ? "true " : "false",
                          name && name[0] ? name : "default");
            DebugRender::GetInstance()->DrawText(0.05f, 0.1f + float(row) * lineHeight, colour, 0, line);
            if (row == s_selectedRow && s_selectionVisible && s_pendingAction != kNone)
                GetInstance()->SetStreamLayerState(u->StreamUnitID, layer, s_pendingAction, false);
            ++row;
        }
    }
    s_pendingAction = kNone;
    if (s_selectedRow >= row)
        s_selectedRow = 0;
    else if (s_selectedRow < 0)
        s_selectedRow = row > 0 ? row - 1 : 0;
}

void StreamLayerManager::SetShowStreamLayerState(bool show)
{
    streamlayer::ShowStreamLayerState().Set(show);
    streamlayer::DisplayFilter().Set(show ? 3 : 0);
}

void StreamLayerManager::DumpStreamLayerData()
{
    WorldGameLog(1, "DumpStreamLayerData begin");
    ForEveryLayer([](StreamUnit* u, int32 layer) {
        const char* name = GetStreamLayerName(u, layer);
        WorldGameLog(0, "unit %s (%03d): layer %02d: %s active=%s name=%s\n", u->name, int(u->StreamUnitID),
                     int(layer), IsStreamLayerLoaded(u, layer) ? "true" : "false",
                     IsStreamLayerActive(u, layer) ? "true" : "false", name && name[0] ? name : "default");
    });
    WorldGameLog(1, "DumpStreamLayerData end");
}

int32 StreamLayerManager::GetDebugSelectedRow()
{
    return s_selectedRow;
}

bool StreamLayerManager::IsDebugSelectionVisible()
{
    return s_selectionVisible;
}

int32 StreamLayerManager::GetDebugPendingAction()
{
    return s_pendingAction;
}
} // namespace kiv
