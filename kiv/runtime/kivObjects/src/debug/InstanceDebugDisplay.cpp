#include "kivObjects/InstanceDebugDisplay.h"

#include "kivObjects/FlammableComponent.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/Flammable.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/ObjectDebugDraw.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivAnim/TransformComponent.h"
#include "kivMath/Euler.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivRender/debug/DebugRender.h"
#include "kivSys/DebugFont.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace
{
using namespace InstanceDebugDisplay;

const float kRadToDeg = 57.295776f;

const OptionValueName<int> kStatNames[] = {
    {0, "None"}, {1, "Name"}, {2, "State"}, {3, "DistanceCamera"}, {4, "Faces"}, {5, "Vertices"}, {6, "Bones"},
    {7, "Anim"}, {8, "Blend"}, {9, "PhysicsJoint Summary"}, {10, "State Short"}, {11, "Flammable"},
    {12, "Position"}, {13, "PositionR"}, {14, "PositionR2"}, {15, "Birth Unit"}, {16, "Rotation"},
    {17, "RotationR"}, {18, "RotationR2"}, {19, "PositionRotation"}, {20, "PositionRotationR"},
    {21, "PositionRotationR2"}, {22, "DistanceSelfT to r local"}, {23, "DistanceSelfT to r2 local"},
    {24, "DistanceSelfR to r2 local"}, {25, "DistancePlayerT to t"}, {26, "DistancePlayerT to t Local"},
    {27, "DistancePlayerR to r"}, {28, "DistancePlayerR to r Local"}, {29, "DistancePlayerR2 to r2"},
    {30, "DistancePlayerR2 to r2 Local"}, {31, "Active"}, {32, "AnimV2"},
};
const OptionValueName<int> kFilterNames[] = {
    {0, "None"}, {1, "Player"}, {2, "Enemy"}, {3, "Focus"}, {4, "Physics Objects"}, {5, "Invisible Objects"},
    {6, "Characters"}, {7, "Characters and Corpses"}, {8, "Faction A"}, {9, "Faction B"}, {10, "Animals"},
};
const OptionValueName<int> kPhysicsNames[] = {
    {0, "None"}, {1, "Position"}, {2, "Velocity"}, {3, "Motor Force"}, {4, "PhysicsJoint Positions"},
    {5, "PhysicsJoint Summary"}, {6, "PhysicsJoint Error"}, {7, "Rank"}, {8, "Mass"},
};

struct DisplayOptions
{
    DisplayOptions()
    {
        m_stats.SetLimits(OptionLimits<int>(kStatNames, kNumStats));
        m_filter.SetLimits(OptionLimits<int>(kFilterNames, 11));
        m_filter.SetHelp("Filter the instances by object type");
        m_objectFilter.SetHelp("Use this to filter instances by object name");
        m_introFilter.SetHelp("Use this to filter instances by intro name");
        m_wildcards.SetHelp("Use Wildcards in the intro name filter and the object name filter");
        m_invisible.SetHelp("Show the instance stats for instances that aren't visible too.");
        m_shortNames.SetHelp("Show short names for the instances.");
        m_physics.SetLimits(OptionLimits<int>(kPhysicsNames, 9));
        m_logAnims.SetHelp("Log the animations and/or blends for objects displayed by Instance Stats");
    }
    Option<bool> m_names{"Debug Draw/Instance Names", false};
    Option<int> m_stats{"Debug Draw/Instance Stats", 0};
    Option<int> m_filter{"Debug Draw/Stats filter", 0};
    Option<const char*> m_objectFilter{"Debug Draw/Stats object name filter", ""};
    Option<const char*> m_introFilter{"Debug Draw/Stats intro name filter", ""};
    Option<bool> m_wildcards{"Debug Draw/Stats filters use wildcards", false};
    Option<bool> m_invisible{"Debug Draw/Instance Stats Include Invisible", false};
    Option<bool> m_shortNames{"Debug Draw/Instance Stats Short Names", false};
    Option<int> m_physics{"Debug Draw/Instance Physics Stats", 0};
    Option<bool> m_logAnims{"Debug Draw/Log Instance Animations", false};
};
DisplayOptions& DisplayOptionsInstance()
{
    static DisplayOptions s_options;
    return s_options;
}
DisplayOptions& s_displayOptionsRegistered = DisplayOptionsInstance();
} // namespace

void InstanceDebugDisplay::RegisterOptions()
{
    DisplayOptionsInstance();
}

namespace
{

IGameView s_defaultView;
IGameView* s_view = &s_defaultView;
float s_slopeLimits[2] = {0.7f, 0.5f};
PolygonColourLookup s_polygonLookup = nullptr;


bool NameMatches(const char* filter, const char* name, bool wildcards)
{
    if (!filter || !*filter)
        return true;
    if (wildcards)
        return WildcardMatch(filter, name);
    // Without wildcards the filter is a part of the name (any case).
    const size_t n = std::strlen(filter);
    for (const char* p = name; p && *p; ++p)
    {
        size_t k = 0;
        while (k < n && p[k] && std::tolower(uint8(p[k])) == std::tolower(uint8(filter[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

const Matrix* RootMatrix(const Instance* instance, bool previous)
{
    const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (!tc || !tc->HasMatrices())
        return nullptr;
    return previous ? tc->GetPreviousPool() : tc->GetCurrentPool();
}

Vector3 Degrees(const Vector3& r)
{
    return Vector3(r.x * kRadToDeg, r.y * kRadToDeg, r.z * kRadToDeg, 0.0f);
}

Vector3 EulerOf(const Matrix* m)
{
    Vector3 e;
    if (m)
        G2EulerFromMatrix(e, *m, kEulerOrderRotating);
    return Vector3(e.x, e.y, e.z, 0.0f);
}

void FormatPlace(char* out, uint32 capacity, const Vector3& p)
{
    std::snprintf(out, capacity, "( %8.1f  %8.1f  %8.1f )", double(p.x), double(p.y), double(p.z));
}

void FormatPlaceRotation(char* out, uint32 capacity, const Vector3& p, const Vector3& r)
{
    const Vector3 d = Degrees(r);
    std::snprintf(out, capacity, "( %8.1f  %8.1f  %8.1f )< %8.1f  %8.1f  %8.1f >", double(p.x), double(p.y),
                  double(p.z), double(d.x), double(d.y), double(d.z));
}

// The distance from `a` to `b` with the offset in `frame`'s space.
void FormatDistance(char* out, uint32 capacity, const Vector3& a, const Vector3& b, const Matrix* frame)
{
    const Vector3 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Vector3 local = d;
    if (frame)
    {
        Matrix r;
        frame->Transpose3x3(r);
        local = r.TransformVector(d);
    }
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    std::snprintf(out, capacity, "( %8.1f  %8.1f  %8.1f )< %8.1f>[ %8.1f] < %8.1f  %8.1f  %8.1f >", double(d.x),
                  double(d.y), double(d.z), double(length), double(flat), double(local.x), double(local.y),
                  double(local.z));
}
} // namespace

bool InstanceDebugDisplay::IGameView::PassesFilter(const Instance* instance, int32 filter) const
{
    switch (filter)
    {
    case kFilterNone:
        return true;
    case kFilterPlayer:
        return (instance->flags & Instance::kFlagPlayer) != 0;
    case kFilterPhysics:
        return RigidbodyComponentManager::GetComponent(instance) != nullptr;
    case kFilterInvisible:
    {
        const InstanceDrawable* d = instance->GetDrawableComponent();
        return !d || (d->GetFlags() & InstanceDrawable::kHidden);
    }
    case kFilterCharacters:
    case kFilterCharactersAndCorpses:
        return (instance->flags & Instance::kFlagNpc) != 0;
    default:
        // The game's own kinds (enemies, the focus, factions, animals).
        return false;
    }
}

const char* InstanceDebugDisplay::IGameView::GetIntroShortName(uint32 introUniqueId) const
{
    KIV_UNUSED(introUniqueId);
    return nullptr;
}

bool InstanceDebugDisplay::IGameView::GetAnimation(const Instance* instance, int32 stat, const char*& name,
                                                   float& frame) const
{
    KIV_UNUSED(instance);
    KIV_UNUSED(stat);
    name = nullptr;
    frame = 0.0f;
    return false;
}

Instance* InstanceDebugDisplay::IGameView::GetPlayer() const
{
    for (Instance* i = InstanceManager::Get().GetFirst(); i; i = InstanceManager::Get().GetNext(i))
        if (i->flags & Instance::kFlagPlayer)
            return i;
    return nullptr;
}

InstanceDebugDisplay::IGameView* InstanceDebugDisplay::IGameView::Get()
{
    return s_view;
}

void InstanceDebugDisplay::IGameView::Set(IGameView* view)
{
    s_view = view ? view : &s_defaultView;
}

bool InstanceDebugDisplay::WildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
    {
        for (const char* n = name;; ++n)
        {
            if (WildcardMatch(pattern + 1, n))
                return true;
            if (*n == '\0')
                return false;
        }
    }
    if (*name == '\0')
        return false;
    if (*pattern == '?' || std::tolower(uint8(*pattern)) == std::tolower(uint8(*name)))
        return WildcardMatch(pattern + 1, name + 1);
    return false;
}

void InstanceDebugDisplay::FormatStat(Instance* instance, int32 stat, char* out, uint32 capacity)
{
    out[0] = '\0';
    if (!instance || capacity == 0)
        return;
    IGameView* view = IGameView::Get();
    const Matrix* r = RootMatrix(instance, false);
    const Matrix* r2 = RootMatrix(instance, true);
    const Vector3 rPos = r ? r->GetTranslation() : instance->position;
    const Vector3 r2Pos = r2 ? r2->GetTranslation() : instance->position;
    Instance* player = view->GetPlayer();
    const uint8* model = nullptr;
    if (const MeshComponent* mesh = instance->GetMeshComponent())
        model = objdata::ModelOf(instance->object, mesh->GetCurrentModel());
    switch (stat)
    {
    case kStatName:
        std::snprintf(out, capacity, "%s%s", instance->GetName(),
                      (instance->flags & Instance::kFlagUberMain) ? " Composite" : "");
        break;
    case kStatState:
    case kStatStateShort:
        std::snprintf(out, capacity, stat == kStatState ? "flags %04X%s%s" : "%04X%s%s", uint32(instance->flags),
                      (instance->flags & Instance::kFlagDeactivated) ? " deactivated" : "",
                      instance->IsBeingRemoved() ? " removing" : "");
        break;
    case kStatDistanceCamera:
    {
        const Vector3 d = instance->position - DebugDraw::GetInstance()->GetViewPosition();
        std::snprintf(out, capacity, "dist %d", int(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
        break;
    }
    case kStatFaces:
    case kStatVertices:
        // The model data carry no face or vertex counts of their own here.
        std::snprintf(out, capacity, stat == kStatFaces ? "FACES %d" : "VERTS %d", 0);
        break;
    case kStatBones:
        std::snprintf(out, capacity, "BONES %d", model ? int(objdata::Read<uint32>(model, objdata::kModelBoneCount)) : 0);
        break;
    case kStatAnim:
    case kStatBlend:
    case kStatAnimV2:
    {
        const char* name = nullptr;
        float frame = 0.0f;
        const bool has = view->GetAnimation(instance, stat, name, frame);
        if (stat == kStatAnimV2)
            std::snprintf(out, capacity, "AnimGraphState: %s", has && name ? name : "");
        else if (has && name)
            std::snprintf(out, capacity, stat == kStatAnim ? "ANIM: %s, %.f" : "BLEND: %s, %.f", name,
                          double(frame));
        else
            std::snprintf(out, capacity, "ANIM: %d", -1);
        break;
    }
    case kStatJointSummary:
        std::snprintf(out, capacity, "%s", instance->GetName());
        break;
    case kStatFlammable:
    {
        const FlammableComponent* fc = FlammableComponentManager::GetComponent(instance);
        const IFlammable* f = fc ? fc->GetFlammable() : nullptr;
        std::snprintf(out, capacity, "FLAMMABLE %s", !fc ? "none" : (f && f->IsBurning() ? "burning" : "idle"));
        break;
    }
    case kStatPosition:
        FormatPlace(out, capacity, instance->position);
        break;
    case kStatPositionR:
        FormatPlace(out, capacity, rPos);
        break;
    case kStatPositionR2:
        FormatPlace(out, capacity, r2Pos);
        break;
    case kStatBirthUnit:
    {
        const StreamComponent* sc = instance->GetStreamComponent();
        std::snprintf(out, capacity, "UNIT %d", sc ? int(sc->m_introUnit) : -1);
        break;
    }
    case kStatRotation:
    case kStatRotationR:
    case kStatRotationR2:
    {
        const Vector3 rot = stat == kStatRotation ? instance->rotation : EulerOf(stat == kStatRotationR ? r : r2);
        const Vector3 d = Degrees(rot);
        std::snprintf(out, capacity, "< %8.1f  %8.1f  %8.1f >", double(d.x), double(d.y), double(d.z));
        break;
    }
    case kStatPositionRotation:
        FormatPlaceRotation(out, capacity, instance->position, instance->rotation);
        break;
    case kStatPositionRotationR:
        FormatPlaceRotation(out, capacity, rPos, EulerOf(r));
        break;
    case kStatPositionRotationR2:
        FormatPlaceRotation(out, capacity, r2Pos, EulerOf(r2));
        break;
    case kStatDistanceSelfTToR:
        FormatDistance(out, capacity, instance->position, rPos, r);
        break;
    case kStatDistanceSelfTToR2:
        FormatDistance(out, capacity, instance->position, r2Pos, r2);
        break;
    case kStatDistanceSelfRToR2:
        FormatDistance(out, capacity, rPos, r2Pos, r2);
        break;
    case kStatDistancePlayerTToT:
    case kStatDistancePlayerTToTLocal:
    case kStatDistancePlayerRToR:
    case kStatDistancePlayerRToRLocal:
    case kStatDistancePlayerR2ToR2:
    case kStatDistancePlayerR2ToR2Local:
    {
        if (!player)
            break;
        const bool local = stat == kStatDistancePlayerTToTLocal || stat == kStatDistancePlayerRToRLocal ||
                           stat == kStatDistancePlayerR2ToR2Local;
        const bool second = stat == kStatDistancePlayerR2ToR2 || stat == kStatDistancePlayerR2ToR2Local;
        const bool root = stat != kStatDistancePlayerTToT && stat != kStatDistancePlayerTToTLocal;
        const Matrix* pm = RootMatrix(player, second);
        const Vector3 from = root && pm ? pm->GetTranslation() : player->position;
        const Vector3 to = root ? (second ? r2Pos : rPos) : instance->position;
        FormatDistance(out, capacity, from, to, local ? pm : nullptr);
        break;
    }
    case kStatActive:
        std::snprintf(out, capacity, "%s", (instance->flags & Instance::kFlagDeactivated) ? "INACTIVE" : "ACTIVE");
        break;
    default:
        break;
    }
}

void InstanceDebugDisplay::DrawPhysicsJoint(const PhysicsJoint* joint, const Instance* instance)
{
    KIV_UNUSED(instance);
    if (!joint)
        return;
    DebugDraw* dd = DebugDraw::GetInstance();
    for (int32 side = 0; side < 2; ++side)
    {
        Matrix frame = joint->m_frame;
        frame.SetTranslation(joint->GetWorldAnchor(side));
        dd->DrawAxes(frame, 10.0f);
    }
    // The current angles: the relative angular velocity integrates to
    // nothing without a simulation, so the limits' midpoints stand in.
    const uint32 axes = joint->GetNumAxes();
    float angle[3] = {0.0f, 0.0f, 0.0f};
    for (uint32 a = 0; a < axes && a < 3; ++a)
        angle[a] = (joint->m_limitLow[a] + joint->m_limitHigh[a]) * 0.5f * (180.0f / 3.14159265f);
    char text[64];
    if (axes == 1)
        std::snprintf(text, sizeof(text), "%.2f deg", double(angle[0]));
    else
        std::snprintf(text, sizeof(text), "%.2f/%.2f/%.2f (deg)", double(angle[0]), double(angle[1]),
                      double(angle[2]));
    dd->DrawText(joint->m_frame.GetTranslation(), 0xFFFFFFFFu, text);
}

void InstanceDebugDisplay::SetSlopeLimits(float a, float b)
{
    s_slopeLimits[0] = a;
    s_slopeLimits[1] = b;
}

void InstanceDebugDisplay::SetPolygonColourLookup(PolygonColourLookup lookup)
{
    s_polygonLookup = lookup;
}

namespace
{
uint32 Pack(int32 r, int32 g, int32 b, int32 a)
{
    return uint32(r & 0xFF) | (uint32(g & 0xFF) << 8) | (uint32(b & 0xFF) << 16) | (uint32(a & 0xFF) << 24);
}

// The density ramp of the legend and the polygons.
void Ramp(float t, int32& r, int32& g, int32& b)
{
    if (t < 0.5f)
    {
        r = int32((1.0f - 2.0f * t) * 127.0f);
        g = int32(2.0f * t * 127.0f);
        b = 0;
    }
    else
    {
        r = 0;
        g = int32((2.0f - 2.0f * t) * 127.0f);
        b = int32((2.0f * t - 1.0f) * 127.0f);
    }
}

struct LegendLine
{
    const char* m_text;
    uint8 m_r, m_g, m_b;
};
const LegendLine kLegend[] = {
    {"No Player\n", 0, 255, 0},          {"Player Only\n", 0, 64, 128},       {"Jump Transparent\n", 0, 128, 128},
    {"SlopeSlide Overhang\n", 50, 0, 50}, {"SlopeSlide Too Shallow\n", 50, 0, 75},
    {"SlopeSlide Too Steep\n", 75, 25, 50}, {"SlopeSlide\n", 250, 0, 250}, {"Unmarked/Generic\n", 31, 31, 43},
    {"Stairs\n", 0, 25, 50},             {"Flooring\n", 75, 62, 100},         {"WallCrawl\n", 56, 50, 37},
    {"RopeArrow\n", 37, 0, 12},          {"No WallJump Vertical\n", 150, 150, 0},
    {"No WallJump Steep\n", 75, 162, 0}, {"No Wall Jump\n", 75, 175, 125},    {"No Rappel\n", 255, 155, 0},
    {"No Response\n", 255, 93, 0},       {"Overhang\n", 12, 12, 0},           {"Vert Wall\n", 50, 50, 0},
    {"Walls\n", 100, 100, 0},
};

uint32 ScreenColour(int32 r, int32 g, int32 b)
{
    return 0xFF000000u | (uint32(r & 0xFF) << 16) | (uint32(g & 0xFF) << 8) | uint32(b & 0xFF);
}
} // namespace

void InstanceDebugDisplay::DrawTerrainCollisionLegend(bool densityMode, float density)
{
    DebugRender* r = DebugRender::GetInstance();
    float sx, sy;
    Font::GetScale(sx, sy);
    Font::SetScale(0.5f, 0.5f);
    // Screen units: 640 x 448, drawn in fractions.
    const float x = 20.0f / 640.0f;
    float y = 50.0f;
    auto line = [&](const char* text, uint32 colour) {
        r->DrawText(x, y / 448.0f, colour, 0, text);
        y += 10.0f;
    };
    if (!densityMode)
    {
        for (const LegendLine& l : kLegend)
            line(l.m_text, ScreenColour(l.m_r, l.m_g, l.m_b));
    }
    else
    {
        const int32 d = int32(density * 127.0f / 10.0f) & 0xFF;
        line("TOO SMALL\n", ScreenColour(255, d, d));
        line("HIGH", 0xFFFFFFFFu);
        for (int32 k = 0; k <= 10; ++k)
        {
            int32 cr, cg, cb;
            Ramp(float(k) * 0.1f, cr, cg, cb);
            line("X", ScreenColour(cr, cg, cb));
        }
        line("LOW", 0xFFFFFFFFu);
    }
    Font::SetScale(1.0f, 1.0f);
    KIV_UNUSED(sx);
    KIV_UNUSED(sy);
}

uint32 InstanceDebugDisplay::TerrainCollisionPolygonColour(const void* polygon, const Vector3& a, const Vector3& b,
                                                           const Vector3& c, const Instance* owner)
{
    const uint16 flags = polygon ? objdata::Read<uint16>(polygon, 14) : 0;
    if (ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Reveal 'Slow Slope' Polys", 0.0f) != 0.0f)
        return (flags & (1u << 6)) ? Pack(127, 64, 64, 128) : 0u;
    const Vector3 ab = b - a, ac = c - a;
    const Vector3 cross(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x, 0.0f);
    const float crossLength = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    if (ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Terrain Density", 0.0f) != 0.0f)
    {
        const float size = std::sqrt(crossLength);
        const float lo = ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Terrain Density Min Size", 5.0f);
        const float hi = ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Terrain Density Max Size", 200.0f);
        float t = hi > lo ? (size - lo) / (hi - lo) : 1.0f;
        if (t > 1.0f)
            t = 1.0f;
        if (t <= 0.0f)
        {
            const int32 d = int32(ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Terrain Density", 0.0f) * 127.0f / 10.0f);
            return Pack(255, d, d, 255);
        }
        int32 r, g, bl;
        Ramp(t, r, g, bl);
        return Pack(r, g, bl, 128);
    }
    if (polygon && !(objdata::Read<uint8>(polygon, 12) & 0x80u) && s_polygonLookup)
    {
        float colour[4];
        if (s_polygonLookup(polygon, owner, colour))
            return Pack(int32(colour[0] * 255.0f), int32(colour[1] * 255.0f), int32(colour[2] * 255.0f),
                        int32(colour[3] * 255.0f));
    }
    const float nz = crossLength > 0.0f ? cross.z / crossLength : 0.0f;
    const float s = 0.25f * std::fabs(nz * nz * nz) + 0.25f;
    const bool aboveBoth = nz > s_slopeLimits[0] && nz > s_slopeLimits[1];
    const bool belowBoth = nz < s_slopeLimits[0] && nz < s_slopeLimits[1];
    if (flags & (1u << 2))
    {
        if (nz <= 0.0f)
            return Pack(50, 0, 50, 128);
        if (aboveBoth)
            return Pack(50, 0, 75, 128);
        if (belowBoth)
            return Pack(75, 25, 50, 128);
        return Pack(250, 0, 250, 128);
    }
    if (flags & (1u << 8))
        return Pack(0, int32(50.0f * s), int32(100.0f * s), 128);
    if (flags & (1u << 5))
        return Pack(int32(150.0f * s), int32(125.0f * s), int32(200.0f * s), 128);
    if (flags & (1u << 10))
        return Pack(int32(225.0f * s), int32(200.0f * s), int32(150.0f * s), 128);
    if (flags & (1u << 12))
        return Pack(int32(150.0f * s), 0, int32(50.0f * s), 128);
    if (flags & (1u << 7))
    {
        if (nz <= 0.0f)
            return Pack(150, 150, 0, 128);
        if (belowBoth)
            return Pack(75, int32(150.0f + 50.0f * s), 0, 128);
        return Pack(75, int32(150.0f + 100.0f * s), int32(100.0f + 100.0f * s), 128);
    }
    if (flags & (1u << 9))
        return Pack(255, 155, 0, 128);
    if (flags & (1u << 11))
        return Pack(255, int32(75.0f + 75.0f * s), 0, 128);
    if (nz < 0.0f)
        return Pack(int32(50.0f * s), int32(50.0f * s), 0, 128);
    if (nz == 0.0f)
        return Pack(50, 50, 0, 128);
    return Pack(int32(200.0f * s), int32(200.0f * s), 0, 128);
}

void InstanceDebugDisplay::DrawSegmentMarkers(const Vector3& from, const Vector3& to, float size, uint32 colour)
{
    const Vector3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0.0f)
        return;
    // The z axis along the segment.
    const Vector3 z(d.x / length, d.y / length, d.z / length, 0.0f);
    const Vector3 up = std::fabs(z.z) < 0.9f ? Vector3(0.0f, 0.0f, 1.0f, 0.0f) : Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    Vector3 x(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x, 0.0f);
    const float xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    x = Vector3(x.x / xl, x.y / xl, x.z / xl, 0.0f);
    const Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 0.0f);
    Matrix frame;
    frame.Row(0) = x;
    frame.Row(1) = y;
    frame.Row(2) = z;
    // The colour's bytes divided by 128 (and clamped) as the marker's colour.
    auto channel = [colour](int32 shift) {
        const float v = float((colour >> shift) & 0xFF) / 128.0f;
        return v > 1.0f ? 1.0f : v;
    };
    const uint32 c = PackDebugColour(channel(0), channel(8), channel(16), channel(24));
    for (int32 k = 0; k <= 4; ++k)
        DebugDraw::GetInstance()->DrawOrientedMarker(from + d * (0.25f * float(k)), size, c, frame);
}
} // namespace kiv

// ---- The display ------------------------------------------------------------------------

void InstanceManager::DrawInstanceStats(const kiv::MessageParams& frame)
{
    using namespace kiv;
    using namespace kiv::InstanceDebugDisplay;
    KIV_UNUSED(frame);
    DisplayOptions& o = DisplayOptionsInstance();
    const int32 stat = o.m_stats.Get();
    const int32 physics = o.m_physics.Get();
    if (!o.m_names.Get() && stat == kStatNone && physics == kPhysicsNone)
        return;
    IGameView* view = IGameView::Get();
    DebugDraw* dd = DebugDraw::GetInstance();
    const float scale = ObjectDebugDraw::ReadOptionValue("Font/Debug Font Scale", 1.0f);
    dd->SetTextScale(scale, scale);
    for (Instance* i = GetFirst(); i; i = GetNext(i))
    {
        if (!view->PassesFilter(i, o.m_filter.Get()))
            continue;
        if (!NameMatches(o.m_objectFilter.Get(), objdata::NameOf(i->object), o.m_wildcards.Get()))
            continue;
        const IntroComponent* ic = i->GetIntroComponent();
        const char* introName = ic && ic->m_intro ? ic->m_intro->GetName("") : "";
        if (!NameMatches(o.m_introFilter.Get(), introName, o.m_wildcards.Get()))
            continue;
        const TransformComponent* tc = i->GetTransformComponent();
        if (!tc || !tc->HasMatrices())
            continue;
        const InstanceDrawable* d = i->GetDrawableComponent();
        if (!o.m_invisible.Get() && (!d || !(d->GetFlags() & InstanceDrawable::kRequested)))
            continue;
        if (!dd->IsSphereVisible(i->position, 0.0f) && !o.m_logAnims.Get())
            continue;
        const char* caption = i->GetName();
        if (o.m_shortNames.Get())
        {
            const char* shortName = view->GetIntroShortName(i->introUniqueID);
            caption = shortName ? shortName : objdata::NameOf(i->object);
        }
        Vector3 at = i->position;
        if (o.m_names.Get())
        {
            dd->DrawText(at, 0xFFFFFFFFu, caption);
            at.z += 10.0f;
        }
        if (stat != kStatNone)
        {
            char text[160];
            FormatStat(i, stat, text, sizeof(text));
            if (stat == kStatName)
                std::snprintf(text, sizeof(text), "%s%s", caption,
                              (i->flags & Instance::kFlagUberMain) ? " Composite" : "");
            if (text[0])
                dd->DrawText(at, 0xFFFFFFFFu, text);
            at.z += 10.0f;
            if (o.m_logAnims.Get() && (stat == kStatAnim || stat == kStatBlend || stat == kStatAnimV2))
            {
                const char* name = nullptr;
                float f = 0.0f;
                char line[192];
                if (view->GetAnimation(i, stat, name, f) && name)
                {
                    if (stat == kStatAnimV2)
                        std::snprintf(line, sizeof(line), "%s: AnimGraphState: %s\n", caption, name);
                    else if (stat == kStatAnim)
                        std::snprintf(line, sizeof(line), "%s: ANIM: %s FRAME: %d, %.f\n", caption, name, int(f),
                                      double(f));
                    else
                        std::snprintf(line, sizeof(line), "%s: BLEND: %s FRAME: %.0f\n", caption, name, double(f));
                }
                else
                    std::snprintf(line, sizeof(line), "%s: ANIM: %d\n", caption, -1);
                view->Log(line);
            }
        }
        if (physics != kPhysicsNone)
        {
            RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(i);
            PhysicsBody* body = rb ? rb->GetBody() : nullptr;
            char text[128];
            text[0] = '\0';
            if (body && physics == kPhysicsPosition)
                std::snprintf(text, sizeof(text), "POSITION %d, %d, %d", int(body->m_position.x),
                              int(body->m_position.y), int(body->m_position.z));
            else if (body && physics == kPhysicsVelocity)
                std::snprintf(text, sizeof(text), "LIN VELOCITY %.2f, %.2f, %.2f", double(body->m_velocity.x),
                              double(body->m_velocity.y), double(body->m_velocity.z));
            else if (body && physics == kPhysicsMass)
                std::snprintf(text, sizeof(text), "MASS: %.2f", 1.0);
            if (text[0])
                dd->DrawText(at, 0xFFFFFFFFu, text);
            if (physics == kPhysicsJointPositions || physics == kPhysicsJointSummary || physics == kPhysicsMotorForce)
            {
                const UberObjectComposite* c =
                    i->parent ? UberObjectComposite::GetComposite(i->parent) : UberObjectComposite::GetComposite(i);
                for (uint32 k = 0; c && k < c->GetNumLiveJoints(); ++k)
                {
                    const PhysicsJoint* j = c->GetJointAt(int32(k));
                    if (!j || !body || (j->m_body[0] != body && j->m_body[1] != body))
                        continue;
                    if (physics == kPhysicsMotorForce)
                    {
                        char forces[128];
                        std::snprintf(forces, sizeof(forces), "PhysicsJoint motor forces:");
                        for (uint32 a = 0; a < 3; ++a)
                        {
                            char part[24];
                            if (a < j->GetNumAxes() && j->m_motorEnabled[a])
                                std::snprintf(part, sizeof(part), a < 2 ? "%u: %.2f, " : "%u: %.2f ", a,
                                              double(j->m_motorForce[a]));
                            else
                                std::snprintf(part, sizeof(part), a < 2 ? "%u: NA, " : "%u: NA ", a);
                            std::strncat(forces, part, sizeof(forces) - std::strlen(forces) - 1);
                        }
                        dd->DrawText(at, 0xFFFFFFFFu, forces);
                    }
                    else
                        DrawPhysicsJoint(j, i);
                }
            }
        }
    }
    dd->SetTextScale(1.0f, 1.0f);
}
