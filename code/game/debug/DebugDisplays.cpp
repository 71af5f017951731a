#include "debug/DebugDisplays.h"

#include "GameOptions.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "Gameloop.h"
#include "debug/DebugFontState.h"
#include "debug/DebugProcess.h"
#include "player/PlayerManager.h"

#include "core/event/EventSystem.h"

#include "kivAnim/TransformComponent.h"
#include "kivFile/ThreadedFileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/Object.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/NamedValueComponent.h"
#include "kivSys/Option.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/SymbolManager.h"
#include "kivWorld/DebugDrawPersistent.h"
#include "kivWorld/StreamUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
struct Span
{
    explicit Span(const char* name) { kiv::ProfileSpan::Enter("%s", name); }
    ~Span() { kiv::ProfileSpan::Leave(); }
};

// The named-value list and its selection.
struct NamedValueList
{
    kiv::uint16 names[DebugNamedValues::kMaxNames];
    kiv::uint32 count;
    kiv::InstanceHandle selected;
    kiv::uint32 selectedObjectId;
    bool rebuild;
    Instance* cached;
    float cursorY;
    kiv::uint32 cursorFrame;
    bool cursorSet;
};
NamedValueList s_list = {};

void ReportListFull()
{
    kiv::DebugPrintf("Named Values Onscreen Display option only can display %d namedvalues.  tell programmer to bump "
                     "number up or use filter to narrow down search results.  Skip displaying the rest.\n",
                     int(DebugNamedValues::kMaxNames));
}

const char* SymbolText(kiv::uint16 id)
{
    kiv::SymbolManager* symbols = kiv::SymbolManager::s_instance;
    const char* text = symbols ? symbols->GetString(id) : nullptr;
    return text ? text : "";
}

// The instance that carries the selected object, for an uber object the
// instance of its first section; null when there is none.
Instance* FindInstanceOfObject(kiv::uint32 objectId)
{
    InstanceManager& instances = InstanceManager::Get();
    if (!instances.IsInitialised() || objectId == 0)
        return nullptr;
    Instance* found = nullptr;
    for (Instance* it = instances.GetFirst(); it; it = instances.GetNext(it))
    {
        if (kiv::objdata::ObjectIdOf(it->object) == objectId)
        {
            found = it;
            break;
        }
    }
    if (found && (found->flags & Instance::kFlagUberMain))
    {
        Instance* firstSection = nullptr;
        // The live list is newest first: the last section met is the first born.
        for (Instance* it = instances.GetFirst(); it; it = instances.GetNext(it))
        {
            if ((it->flags & Instance::kFlagUberSection) && it->parent == found)
                firstSection = it;
        }
        if (firstSection)
            found = firstSection;
    }
    return found;
}

#if KIV_DEVELOPMENT
void OnPatternChanged(kiv::Option<const char*>*)
{
    DebugNamedValues::SelectInstance(s_list.selected.m_index, s_list.selected.m_uniqueId);
}

void OnShowAnimCallbackChanged(kiv::Option<bool>*)
{
    DebugNamedValues::SelectInstance(s_list.selected.m_index, s_list.selected.m_uniqueId);
}

void DumpNamedValues(kiv::CommandOption*)
{
    DebugNamedValues::DisplayForInstance(s_list.selected.GetInstance(), true);
}
kiv::CommandOption s_dumpNamedValues("Named Values/Onscreen Show (Dump To Target)", &DumpNamedValues);

struct NamedValueCallbacks
{
    NamedValueCallbacks()
    {
        for (int i = 0; i < 3; ++i)
            GameOptions::NamedValuePattern(i).SetOnPostModify(&OnPatternChanged);
        GameOptions::NamedValueShowAnimCallback().SetOnPostModify(&OnShowAnimCallbackChanged);
    }
} s_namedValueCallbacks;
#endif

// The speedometer.
struct Speedometer
{
    kiv::int32 horizontal;
    kiv::int32 vertical;
    kiv::int32 countdown;
};
Speedometer s_speedometer = {};

DebugLineSegment s_collisionLine = {};

bool ModeShowsDebug(const GameTracker* gt)
{
    return gt->gameMode == GTF_MODE_RUNNING || gt->gameMode == GTF_MODE_DEBUG || gt->gameMode == GTF_MODE_DEBUG_PAUSE;
}

Player* PlayerOfInstance(Instance* instance)
{
    PlayerManager* players = PlayerManager::Get();
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        Player* player = players->GetPlayer(i);
        if (player && instance && player->GetInstance() == instance)
            return player;
    }
    return nullptr;
}
} // namespace

namespace DebugNamedValues
{
void SelectInstance(kiv::uint32 slot, kiv::uint32 uniqueId)
{
    s_list.selected = kiv::InstanceHandle(slot, uniqueId);
    s_list.selectedObjectId = 0;
    if (!s_list.selected.IsNull() && slot < kiv::kMaxInstances && InstanceManager::Get().IsInitialised())
    {
        if (Instance* instance = InstanceManager::Resolve(slot, uniqueId))
            s_list.selectedObjectId = kiv::objdata::ObjectIdOf(instance->object);
    }
    s_list.rebuild = true;
    s_list.cached = nullptr;
}

kiv::InstanceHandle GetSelectedHandle()
{
    return s_list.selected;
}

kiv::uint32 GetSelectedObjectId()
{
    return s_list.selectedObjectId;
}

bool IsRebuildRequested()
{
    return s_list.rebuild;
}

void Collect(Instance* instance, const char* pattern)
{
    if (!instance || !pattern || !pattern[0])
        return;
    kiv::NamedValueComponent* component = kiv::NamedValueComponentManager::GetComponent(instance->handle);
    if (!component)
        return;
    if (s_list.count >= kMaxNames)
    {
        ReportListFull();
        return;
    }
    const bool showCallbacks = GameOptions::NamedValueShowAnimCallback().Get();
    const bool wildcards = GameOptions::NamedValueUseWildcards().Get();
    kiv::NamedValue::Table& table = component->GetTable();
    for (kiv::NamedValue::Table::iterator it = table.begin(); it != table.end(); ++it)
    {
        const kiv::uint32 kind = it.value().type;
        if (kind >= kiv::NamedValue::kTypeComputedVector3 && kind <= kiv::NamedValue::kTypeComputedBool &&
            !showCallbacks)
            continue;
        const char* text = SymbolText(it.key());
        const bool match = pattern[0] == '*' || (wildcards ? DEBUG_WildcardMatch(text, pattern)
                                                           : std::strstr(text, pattern) != nullptr);
        if (!match)
            continue;
        s_list.names[s_list.count++] = it.key();
        if (s_list.count >= kMaxNames)
        {
            ReportListFull();
            return;
        }
    }
}

kiv::uint32 GetCount()
{
    return s_list.count;
}

kiv::uint16 GetName(kiv::uint32 index)
{
    return index < s_list.count ? s_list.names[index] : 0;
}

void ClearList()
{
    s_list.count = 0;
}

bool FormatValue(Instance* instance, kiv::uint16 name, char* out, std::size_t size)
{
    if (!instance || !out || size == 0)
        return false;
    kiv::NamedValueComponent* component = kiv::NamedValueComponentManager::GetComponent(instance->handle);
    const kiv::NamedValue::ValueSlot* slot = component ? component->GetTable().FindValue(name) : nullptr;
    if (!slot)
        return false;
    const char* text = SymbolText(name);
    const kiv::NamedValue::ValueSlot& v = *slot;
    switch (v.type)
    {
    case kiv::NamedValue::kTypeVector3:
        std::snprintf(out, size, "%s v(%.3f %.3f %.3f)", text, double(v.v[0]), double(v.v[1]), double(v.v[2]));
        break;
    case kiv::NamedValue::kTypeVector4:
        std::snprintf(out, size, "%s q(%.3f %.3f %.3f %.3f)", text, double(v.v[0]), double(v.v[1]), double(v.v[2]),
                      double(v.v[3]));
        break;
    case kiv::NamedValue::kTypeInt:
        std::snprintf(out, size, "%s %d", text, int(v.i));
        break;
    case kiv::NamedValue::kTypeFloat:
        std::snprintf(out, size, "%s %.3f", text, double(v.f));
        break;
    case kiv::NamedValue::kTypeBool:
        std::snprintf(out, size, "%s %s", text, v.b ? "T" : "F");
        break;
    case kiv::NamedValue::kTypeComputedVector3:
    {
        const kiv::NamedValueVector* r =
            v.computed.fn ? reinterpret_cast<kiv::NamedValue::VectorFn>(v.computed.fn)(v.computed.arg) : nullptr;
        const kiv::NamedValueVector zero = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!r)
            r = &zero;
        std::snprintf(out, size, "* %s retval(%.3f %.3f %.3f)", text, double(r->x), double(r->y), double(r->z));
        break;
    }
    case kiv::NamedValue::kTypeComputedVector4:
    {
        kiv::NamedValueVector r = {0.0f, 0.0f, 0.0f, 0.0f};
        if (v.computed.fn)
            reinterpret_cast<kiv::NamedValue::Vector4Fn>(v.computed.fn)(v.computed.arg, &r);
        std::snprintf(out, size, "* %s retval(%.3f %.3f %.3f %.3f)", text, double(r.x), double(r.y), double(r.z),
                      double(r.w));
        break;
    }
    case kiv::NamedValue::kTypeComputedInt:
        std::snprintf(out, size, "* %s %d", text,
                      v.computed.fn ? int(reinterpret_cast<kiv::NamedValue::IntFn>(v.computed.fn)(v.computed.arg)) : 0);
        break;
    case kiv::NamedValue::kTypeComputedFloat:
        std::snprintf(
            out, size, "* %s %.3f", text,
            v.computed.fn ? double(reinterpret_cast<kiv::NamedValue::FloatFn>(v.computed.fn)(v.computed.arg)) : 0.0);
        break;
    case kiv::NamedValue::kTypeComputedBool:
        std::snprintf(out, size, "* %s %s", text,
                      v.computed.fn && reinterpret_cast<kiv::NamedValue::BoolFn>(v.computed.fn)(v.computed.arg) ? "T"
                                                                                                                 : "F");
        break;
    default:
        std::snprintf(out, size, "%s -tell coder to add type-", text);
        break;
    }
    return true;
}

void DisplayForInstance(Instance* instance, bool dump)
{
    if (!instance)
        return;
    const kiv::uint32 frame = gameTrackerX.frameCount;
    if (!s_list.cursorSet || s_list.cursorFrame != frame)
    {
        s_list.cursorY = float(kFirstLineY);
        s_list.cursorFrame = frame;
        s_list.cursorSet = true;
    }
    char line[kMaxLineChars + 1];
    for (kiv::uint32 i = 0; i < s_list.count; ++i)
    {
        if (!FormatValue(instance, s_list.names[i], line, sizeof(line)))
            continue;
        if (dump)
        {
            kiv::DebugPrintf("[NamedValue] %s\n", line);
            continue;
        }
        kiv::Font::SetCursor(300.0f, s_list.cursorY);
        FONT_Print("%s\n", line);
        s_list.cursorY += float(kLineStep);
    }
}

float GetLineCursor()
{
    if (!s_list.cursorSet || s_list.cursorFrame != gameTrackerX.frameCount)
        return float(kFirstLineY);
    return s_list.cursorY;
}

void Update(GameTracker* gt)
{
    Instance* instance = nullptr;
    if (!s_list.selected.IsNull())
    {
        instance = s_list.selected.GetInstance();
        if (!instance && gt->frameCount == 0)
        {
            // The selection's instance was removed or made again (a level
            // restart): find the selected object's instance anew.
            instance = FindInstanceOfObject(s_list.selectedObjectId);
            if (instance)
            {
                s_list.selected = instance->handle;
                s_list.rebuild = true;
            }
        }
    }
    s_list.cached = instance;
    if (!instance)
        return;
    if (s_list.rebuild)
    {
        s_list.count = 0;
        for (int i = 0; i < 3; ++i)
            Collect(instance, GameOptions::NamedValuePattern(i).Get());
        s_list.rebuild = false;
    }
    DisplayForInstance(instance, false);
}

void Reset()
{
    s_list = NamedValueList();
}

namespace
{
void OnToolDisplayInstance(Instance* instance)
{
    const kiv::InstanceHandle handle = instance ? instance->handle : kiv::InstanceHandle();
    SelectInstance(handle.m_index, handle.m_uniqueId);
}
} // namespace

void InstallToolSelection()
{
    kiv::InstanceToolLink::Hooks hooks = kiv::InstanceToolLink::GetHooks();
    hooks.m_setDisplayInstance = &OnToolDisplayInstance;
    kiv::InstanceToolLink::SetHooks(hooks);
}

void RemoveToolSelection()
{
    kiv::InstanceToolLink::Hooks hooks = kiv::InstanceToolLink::GetHooks();
    if (hooks.m_setDisplayInstance == &OnToolDisplayInstance)
    {
        hooks.m_setDisplayInstance = nullptr;
        kiv::InstanceToolLink::SetHooks(hooks);
    }
}
} // namespace DebugNamedValues

DebugFrameTimes::DebugFrameTimes() : m_rings(), m_means(), m_position(0) {}

void DebugFrameTimes::Add(kiv::uint32 t, kiv::uint32 c)
{
    m_rings[kFrame][m_position] = t;
    const kiv::int64 over = kiv::int64(t) - kFrameBudget;
    kiv::uint32 gpu = 0;
    kiv::uint32 cpu = 0;
    if (over >= kLateThreshold && over <= 2147483647)
    {
        const kiv::int64 gpuWait = over - kiv::int64(c);
        gpu = gpuWait >= kLateThreshold ? kiv::uint32(gpuWait) : 0;
        cpu = c >= kiv::uint32(kLateThreshold) ? kiv::uint32(over) : 0;
    }
    m_rings[kGpuWait][m_position] = gpu;
    m_rings[kCpuWait][m_position] = cpu;
    m_position = (m_position + 1) % kSamples;
    for (int ring = 0; ring < 3; ++ring)
    {
        kiv::uint32 sorted[kSamples];
        std::memcpy(sorted, m_rings[ring], sizeof(sorted));
        std::sort(sorted, sorted + kSamples);
        kiv::uint64 sum = 0;
        for (int i = kTrim; i < kSamples - kTrim; ++i)
            sum += sorted[i];
        m_means[ring] = kiv::uint32(sum / (kSamples - 2 * kTrim));
    }
}

DebugFrameTimes& DebugFrameTimes::Get()
{
    static DebugFrameTimes s_times;
    return s_times;
}

DebugStatsSwitches DEBUG_ReadStatsSwitches(const GameTracker* gt)
{
    DebugStatsSwitches s = {};
    s.vvStats = (gt->debugFlags & 0x2000000u) != 0;
    s.maxStats = GameOptions::ReadBool("Stats Menu/Max Stats", false);
    s.medStats = GameOptions::ReadBool("Stats Menu/Med Stats", false);
    s.minStats = GameOptions::ReadBool("Stats Menu/Min Stats", false);
    s.showMiniUnitName = GameOptions::ShowMiniUnitName().Get();
    s.speedometer = GameOptions::ReadBool("Player Menu/Speedometer", false);
    s.speedoUpdateRate = GameOptions::ReadInt("Player Menu/Speedo Update Rate", 10);
    s.showFramerate = GameOptions::ShowFramerate().Get();
    const char* group = GameOptions::ReadString("Stats Menu/Timer Group", "None");
    s.timerGroupNone = strcasecmp(group, "none") == 0;
    return s;
}

void DEBUG_GetSpeedometer(kiv::int32* horizontal, kiv::int32* vertical)
{
    if (horizontal)
        *horizontal = s_speedometer.horizontal;
    if (vertical)
        *vertical = s_speedometer.vertical;
}

void DEBUG_ResetSpeedometer()
{
    s_speedometer = Speedometer();
}

void DEBUG_DrawStats(Instance* instance, GameTracker* gt)
{
    DEBUG_DrawStatsWith(instance, gt, DEBUG_ReadStatsSwitches(gt), GAMELOOP_GetCpuMicroseconds());
}

void DEBUG_DrawStatsWith(Instance* instance, GameTracker* gt, const DebugStatsSwitches& s,
                         kiv::uint32 cpuMicroseconds)
{
    DebugFontState saved;
    kiv::Font::SetScale(16.0f, 16.0f);
    const char* unitName = gt->levelName;
    const kiv::StreamUnit* unit = GameWorld::GetStreamUnitWithName(unitName);
    const int fogNear = unit ? int(unit->fogNear) : 0;
    const int fogFar = unit ? int(unit->fogFar) : 0;

    if (s.vvStats)
    {
        FONT_Print("\n\n\n\n\n\n\n\n\n\n\n\n");
        FONT_Print("@EG\n");
        FONT_Print(" FOGN %d\n", fogNear);
        FONT_Print(" FOGF %d\n", fogFar);
        FONT_Print(" FARP %d\n", fogFar);
    }

    InstanceManager& instances = InstanceManager::Get();
    const int inUse = instances.IsInitialised() ? int(instances.GetCount()) : 0;
    if (s.maxStats)
    {
        kiv::Font::SetCursor(342.0f, 52.0f);
        FONT_Print("INS  %d / %d\n", inUse, int(kiv::kMaxInstances) + 1);
        float y = 84.0f;
        if (instance)
        {
            kiv::Font::SetCursor(342.0f, 71.0f);
            kiv::Font::SetColorRGB(255, 255, 0);
            FONT_Print("PLAYER\n");
            kiv::Font::SetColorRGB(255, 255, 255);
            const float values[6] = {instance->position.x, instance->position.y, instance->position.z,
                                     instance->rotation.x, instance->rotation.y, instance->rotation.z};
            static const char* const kFormats[6] = {"POSX %.3f\n", "POSY %.3f\n", "POSZ %.3f\n",
                                                    "ROTX %.3f\n", "ROTY %.3f\n", "ROTZ %.3f\n"};
            for (int i = 0; i < 6; ++i)
            {
                kiv::Font::SetCursor(342.0f, y);
                FONT_Print(kFormats[i], double(values[i]));
                y += 13.0f;
            }
            y = 149.0f;
        }
        // Particles and characters do not exist yet: their counts are 0.
        kiv::Font::SetCursor(342.0f, y + 19.0f);
        FONT_Print("PARTICLES %d\n", 0);
        kiv::Font::SetCursor(342.0f, y + 32.0f);
        FONT_Print("NPC %d live %d ded %d ever %d sleep \n", 0, 0, 0, 0);
        EventSystem* events = EventSystem::Get();
        KIV_ASSERT_MSG(events != nullptr, "pEventStats");
        if (events)
        {
            EventStats& st = events->GetStats();
            kiv::Font::SetCursor(342.0f, y + 45.0f);
            FONT_Print("MAXEVENT %d-> %d:%d\n", int(st.m_highestSends), int(st.m_highestHandlerCalls),
                       int(st.m_highestKeyedDeliveries));
            kiv::Font::SetCursor(342.0f, y + 58.0f);
            FONT_Print("EVENT %d(%d)-> %d(%d):%d(%d) \n", int(st.m_sends), int(st.m_windowHighestSends),
                       int(st.m_handlerCalls), int(st.m_windowHighestHandlerCalls), int(st.m_keyedDeliveries),
                       int(st.m_windowHighestKeyedDeliveries));
            st.m_sends = 0;
            st.m_handlerCalls = 0;
            st.m_keyedDeliveries = 0;
        }
    }
    else if (s.showMiniUnitName)
    {
        kiv::Font::SetCursor(20.0f, 420.0f);
        kiv::Font::SetColorRGB(192, 192, 192);
        FONT_Print("%s\n", unitName);
        kiv::Font::SetColorRGB(255, 255, 255);
    }

    if (s.medStats || s.minStats)
    {
        kiv::Font::SetCursor(0.0f, 0.0f);
        const kiv::uint32 micro = gt->frameMicroseconds ? gt->frameMicroseconds : 1;
        FONT_Print("unit %s fmem %dkb maxalloc %dkb\n", unitName, int(GameWorld::GetStreamingHeapFree() / 1024),
                   int(GameWorld::GetStreamingHeapLargestFree() / 1024));
        if (s.minStats)
        {
            FONT_Print("FRTE %d ", int(1000000u / micro));
            FONT_Print(" INS  %d / %d\n", inUse, int(kiv::kMaxInstances) + 1);
        }
        else
        {
            const kiv::uint32 minutes = gt->gameTime / 60000u;
            char time[16];
            std::snprintf(time, sizeof(time), "%.2d:%.2d", int((minutes / 60u) % 100u), int(minutes % 60u));
            FONT_Print("TIME %s\n", time);
            FONT_Print("FRTE %d\n", int(1000000u / micro));
        }
        if (instance)
            FONT_Print(" Focus XYZ(%.1f,%.1f,%.1f)\n", double(instance->position.x), double(instance->position.y),
                       double(instance->position.z));
        if (s.medStats)
            FONT_Print(" Fog Near = %d Fog Far = %d\n", fogNear, fogFar);
        FONT_Print(" SAVE %d\n", int(GameWorld::GetSaveFreeSpace()));
        const kiv::uint64 seconds = gt->playMicrosecondsTotal / 1000000u;
        FONT_Print("Play Time: %02d:%02d:%02d\n", int(seconds / 3600u), int((seconds / 60u) % 60u),
                   int(seconds % 60u));
    }

    if (s.speedometer && instance)
    {
        if (--s_speedometer.countdown <= 0)
        {
            s_speedometer.countdown = s.speedoUpdateRate > 0 ? s.speedoUpdateRate : 1;
            const float dx = instance->position.x - instance->oldPosition.x;
            const float dy = instance->position.y - instance->oldPosition.y;
            const float dz = instance->position.z - instance->oldPosition.z;
            const float mult = gt->timeMult > 0.0f ? gt->timeMult : 1.0f;
            s_speedometer.horizontal = kiv::int32(std::sqrt(dx * dx + dy * dy) / mult);
            s_speedometer.vertical = kiv::int32(std::fabs(dz) / mult);
        }
        FONT_Print("Player speed:\n");
        FONT_Print("xy: %d\n", int(s_speedometer.horizontal));
        FONT_Print("zz: %d\n", int(s_speedometer.vertical));
    }

    DebugFrameTimes& times = DebugFrameTimes::Get();
    times.Add(gt->frameMicroseconds, cpuMicroseconds);
    const kiv::uint32 mean = times.GetMean(DebugFrameTimes::kFrame);
    if (s.showFramerate && s.timerGroupNone && mean > kiv::uint32(DebugFrameTimes::kFrameBudget) + 300u)
    {
        const kiv::uint32 gpu = times.GetMean(DebugFrameTimes::kGpuWait);
        const kiv::uint32 cpu = times.GetMean(DebugFrameTimes::kCpuWait);
        kiv::Font::SetCursor(20.0f, 380.0f);
        if (gpu != 0 && cpu != 0)
            kiv::Font::SetColorRGB(255, 128, 128);
        FONT_Print("Waiting %2.1fms for GPU  ", double(gpu) / 1000.0);
        FONT_Print("Waiting %2.1fms for CPU  ", double(cpu) / 1000.0);
        kiv::Font::SetColorRGB(255, 255, 255);
        const kiv::uint32 now = gt->frameMicroseconds ? gt->frameMicroseconds : 1;
        FONT_Print("FPS %d:%3.1fms (%d:%3.1fms)\n", int(1000000.0 / double(mean) + 0.5), double(mean) / 1000.0,
                   int(1000000.0 / double(now) + 0.5), double(now) / 1000.0);
        kiv::ThreadedFileSystem* files = kiv::GetThreadedFileSystem();
        if (files && files->IsBusy())
            FONT_Print("[FILESYSTEM active. timing data may be skewed]\n");
    }
}

bool DEBUG_DrawCollisionLine(Instance* instance, GameTracker* gt)
{
    if (!instance || !(gt->debugFlags & GameTracker::kDebugFlagCollision))
        return false;
    kiv::TransformComponent* transform = instance->GetTransformComponent();
    if (!transform || !transform->HasMatrices())
        return false;
    const float height = float(kiv::int32(Instance::Query(instance, 117)));
    const kiv::Matrix& root = transform->GetCurrentPool()[0];
    s_collisionLine.from = root.TransformPoint(kiv::Vector3(0.0f, 0.0f, -0.25f * height));
    s_collisionLine.to = root.TransformPoint(kiv::Vector3(0.0f, 0.0f, 0.5f * height));
    s_collisionLine.colour = 0x80FFFFFFu;
    return true;
}

const DebugLineSegment& DEBUG_GetLastCollisionLine()
{
    return s_collisionLine;
}

void DEBUG_DrawSubframe(Instance* cameraOwner, GameTracker* gt, void* frame)
{
    KIV_UNUSED(frame);
    Span span("DEBUG_DrawSubframe");
    KIV_ASSERT_MSG(cameraOwner != nullptr, "pCameraOwner");
    Player* player = PlayerOfInstance(cameraOwner);
    Instance* playerInstance = cameraOwner;
    if (!player)
    {
        player = PlayerManager::Get()->GetPrimaryPlayer();
        playerInstance = player ? player->GetInstance() : nullptr;
    }
    // The persistent debug drawing stays listed for the renderer's debug pass.
    KIV_UNUSED(kiv::DebugDrawPersistent::GetInstance());
    if (!ModeShowsDebug(gt) && !(player && player->IsInCheatMode()))
        return;
    DebugNamedValues::Update(gt);
    if (player && playerInstance)
        DEBUG_DrawCollisionLine(playerInstance, gt);
}
