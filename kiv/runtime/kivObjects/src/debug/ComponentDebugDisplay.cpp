#include "kivObjects/ComponentDebugDisplay.h"

#include "kivObjects/InstanceManager.h"

#include "kivRender/debug/DebugRender.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/NamedValueComponent.h"
#include "kivSys/Option.h"

#include <cstring>

namespace kiv
{
namespace
{
// Registered with the others at static initialisation (the game's options
// name the same one).
const bool s_componentDebugRegistered = (ComponentDebugDisplay::ModeOption(), true);

struct Entry
{
    const char* m_name;
    const void* m_store;
    ComponentStoreRegistry::CountFn m_count;
    ComponentStoreRegistry::CountFn m_peak;
};
const uint32 kMaxEntries = 64;
Entry s_entries[kMaxEntries];

ComponentDebugDisplay::LiveCount s_fxCount = nullptr;
ComponentDebugDisplay::LiveCount s_cameraCount = nullptr;
ComponentDebugInfo* s_info = nullptr;

enum Source : uint8
{
    kStore,     // the registry, by store name
    kInstances, // the instance table
    kFx,        // the FX system's live count
    kCamera,    // the camera manager's live count
    kNamedValue,
};

struct Row
{
    const char* m_usage;  // null: not in the usage table
    const char* m_memory; // null: not in the memory table
    const char* m_store;
    uint8 m_source;
    int32 m_capacity;
    int32 m_bytes;
};

const Row kRows[] = {
    {"Instances", "Instances", nullptr, kInstances, 3000, 960000},
    {"Collide", "Collide", "CollideComponentArray", kStore, 3000, 432000},
    {"Hierarchy", "Hierarchy", "HierarchyComponentArray", kStore, 3000, 528000},
    {"Intro", "Intro", "IntroComponentArray", kStore, 3000, 144000},
    {"Mesh", "Mesh", "MeshComponentArray", kStore, 3000, 144000},
    {"Stream", "Stream", "StreamComponentArray", kStore, 3000, 60000},
    {"Damage", "Damage", "DamageComponentArray", kStore, 200, 12800},
    {"Flammable", "Flammable", "FlammableComponentArray", kStore, 300, 13200},
    {"Health", "Health", "HealthComponentArray", kStore, 350, 268800},
    {"Markup", "Markupc", "MarkupComponentArray", kStore, 200, 4800},
    {"MaterialSwap", "MaterialSwap", "MaterialSwapComponentArray", kStore, 500, 8000},
    {"NamedValue", "NamedValue", nullptr, kNamedValue, 500, 14000},
    {"Object", "Object", "ObjectComponentArray", kStore, 3000, 768000},
    {"Portable", "Portable", "PortableComponentArray", kStore, 200, 80000},
    {"Spawn", "Spawn", "SpawnComponentArray", kStore, 300, 3600},
    {"Ragdoll", "Ragdoll", "RagdollComponentArray", kStore, 100, 44800},
    {"Rigidbody", "Rigidbody", "RigidbodyComponentArray", kStore, 1200, 76800},
    {"Drawable", "Drawable", "DrawableArray", kStore, 3000, 720000},
    {"Cloth", "Cloth", "ClothComponentArray", kStore, 200, 25600},
    {"Bendie", "Bendie", "BendieComponentArray", kStore, 250, 20000},
    {"Animated", "Animated", "AnimatedComponentArray", kStore, 225, 327600},
    {"IK", "IK", "IKComponentArray", kStore, 50, 17600},
    {"Sound", "Sound", "SoundComponentArray", kStore, 3000, 84000},
    {"Bark", "Bark", "BarkComponentArray", kStore, 200, 22400},
    {"Script", "Script", "ScriptComponentArray", kStore, 3000, 60000},
    {"AiController", "AiController", "AiControllerComponentArray", kStore, 100, 3600},
    {"NPC", "NPC", "NpcComponentArray", kStore, 100, 456000},
    {"FX", "FX", nullptr, kFx, 3000, 384000},
    {"Weapont", "Weapont", "WeaponComponentArray", kStore, 200, 112000},
    {"Projectile", "Projectile", "ProjectileComponentArray", kStore, 200, 112000},
    {"Destructible", "Destructible", "DestructibleComponentArray", kStore, 400, 11200},
    {"Camerat", "Camerat", nullptr, kCamera, 150, 494400},
    {"HardAccessory", "HardAccessory", "HardAccessoryComponentArray", kStore, 50, 800},
    {"Interact", "Interact", "InteractComponentArray", kStore, 200, 240000},
    {"Sensiblet", "Sensiblet", "SensibleComponentArray", kStore, 200, 7200},
    {"Survival", "Survival", "SurvivalInstinctComponentArray", kStore, 300, 36000},
    {"AdrenalineMode", "AdrenalineMode", "AdrenalineModeComponentArray", kStore, 100, 4800},
    {"See Through", "See Through", "SeeThroughComponentArray", kStore, 100, 5600},
    {"DynamicMarkup", nullptr, "DynamicMarkupComponentArray", kStore, 60, 0},
    {"Loot", "Loot", "LootComponentArray", kStore, 200, 7200},
    {"Character Customization", nullptr, "CharacterCustomizationComponentArray", kStore, 200, 0},
};

const float kLabelX = 0.05f;
const float kHeaderY = 0.05f;
const float kFirstRowY = 0.092f;
const float kRowStep = 0.021f;
const uint32 kWhite = 0xFFFFFFFFu;

void CountsOf(const Row& row, uint32& count, uint32& peak)
{
    count = peak = 0;
    switch (row.m_source)
    {
    case kInstances:
        count = InstanceManager::Get().GetCount();
        peak = InstanceManager::Get().GetHighWater();
        break;
    case kFx:
        count = peak = s_fxCount ? s_fxCount() : 0;
        break;
    case kCamera:
        count = peak = s_cameraCount ? s_cameraCount() : 0;
        break;
    case kNamedValue:
        count = NamedValueComponentManager::GetCount();
        peak = NamedValueComponentManager::GetPeak();
        break;
    default:
        ComponentStoreRegistry::Read(row.m_store, count, peak);
        break;
    }
}
} // namespace

void ComponentStoreRegistry::Register(const char* name, const void* store, CountFn count, CountFn peak)
{
    Entry* free = nullptr;
    for (Entry& e : s_entries)
    {
        if (e.m_store == store || (e.m_name && name && std::strcmp(e.m_name, name) == 0))
        {
            e = {name, store, count, peak};
            return;
        }
        if (!free && !e.m_store)
            free = &e;
    }
    KIV_ASSERT_MSG(free, "component store registry full");
    if (free)
        *free = {name, store, count, peak};
}

void ComponentStoreRegistry::Unregister(const void* store)
{
    for (Entry& e : s_entries)
        if (e.m_store == store)
            e = {nullptr, nullptr, nullptr, nullptr};
}

bool ComponentStoreRegistry::Read(const char* name, uint32& count, uint32& peak)
{
    count = peak = 0;
    for (const Entry& e : s_entries)
    {
        if (e.m_store && e.m_name && name && std::strcmp(e.m_name, name) == 0)
        {
            count = e.m_count ? e.m_count(e.m_store) : 0;
            peak = e.m_peak ? e.m_peak(e.m_store) : 0;
            return true;
        }
    }
    return false;
}

Option<int>& ComponentDebugDisplay::ModeOption()
{
    static Option<int> s_option("Stats Menu/Component Debug", 0);
    return s_option;
}

void ComponentDebugDisplay::SetFxCount(LiveCount count)
{
    s_fxCount = count;
}

void ComponentDebugDisplay::SetCameraCount(LiveCount count)
{
    s_cameraCount = count;
}

void ComponentDebugDisplay::DrawUsageBar(float y, int32 used, int32 capacity)
{
    const float f = capacity > 0 ? float(used) / float(capacity) : 0.0f;
    uint32 colour = 0xFF00FF00u;
    if (f > 0.66f)
        colour = 0xFFFF0000u;
    else if (f >= 0.33f)
        colour = 0xFFFFFF00u;
    const float height = DebugRender::GetLineHeight() * 0.5f;
    DebugRender::GetInstance()->DrawFilledRect(0.3f, y + 0.0105f - height * 0.5f, 0.2f * f, height, colour, 0);
}

void ComponentDebugDisplay::DrawRemaining()
{
    DebugRender* r = DebugRender::GetInstance();
    r->DrawText(kLabelX, kHeaderY, kWhite, 0, "Type");
    r->DrawText(0.3f, kHeaderY, kWhite, 0, "Remaining");
    float y = kFirstRowY;
    for (const Row& row : kRows)
    {
        if (!row.m_usage)
            continue;
        uint32 count, peak;
        CountsOf(row, count, peak);
        r->DrawText(kLabelX, y, kWhite, 0, row.m_usage);
        r->DrawText(0.3f, y, kWhite, 0, "[");
        r->DrawTextf(0.5f, y, kWhite, "] %d / %d", int(count), int(row.m_capacity));
        DrawUsageBar(y, int32(count), row.m_capacity);
        y += kRowStep;
    }
}

void ComponentDebugDisplay::DrawCountAndMemory()
{
    DebugRender* r = DebugRender::GetInstance();
    r->DrawText(kLabelX, kHeaderY, kWhite, 0, "Type");
    r->DrawText(0.3f, kHeaderY, kWhite, 0, "Current");
    r->DrawText(0.4f, kHeaderY, kWhite, 0, "Peak");
    r->DrawText(0.5f, kHeaderY, kWhite, 0, "Max");
    r->DrawText(0.6f, kHeaderY, kWhite, 0, "Memory");
    float y = kFirstRowY;
    for (const Row& row : kRows)
    {
        if (!row.m_memory)
            continue;
        uint32 count, peak;
        CountsOf(row, count, peak);
        r->DrawText(kLabelX, y, kWhite, 0, row.m_memory);
        if (row.m_source != kFx)
        {
            r->DrawTextf(0.3f, y, kWhite, "%d", int(count));
            r->DrawTextf(0.4f, y, kWhite, "%d", int(peak));
        }
        r->DrawTextf(0.5f, y, kWhite, "%d", int(row.m_capacity));
        r->DrawTextf(0.6f, y, kWhite, "%d", int(row.m_bytes));
        y += kRowStep;
    }
}

void ComponentDebugDisplay::DrawForOption()
{
    switch (ModeOption().Get())
    {
    case kCountAndMemory:
        DrawCountAndMemory();
        break;
    case kRemaining:
        DrawRemaining();
        break;
    default:
        break;
    }
}

void ComponentDebugInfo::Create()
{
    if (s_info)
    {
        KIV_ASSERT_MSG(false, "ComponentDebugInfo: Creating non-NULL singleton");
        return;
    }
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/ComponentDebugDisplay.h");
    s_info = KIV_NEW(ComponentDebugInfo, s_tag);
}

void ComponentDebugInfo::Destroy()
{
    if (!s_info)
    {
        KIV_ASSERT_MSG(false, "ComponentDebugInfo: Destroying NULL singleton");
        return;
    }
    KIV_DELETE(s_info);
    s_info = nullptr;
}

ComponentDebugInfo* ComponentDebugInfo::Get()
{
    return s_info;
}
} // namespace kiv
