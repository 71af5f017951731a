#pragma once
// The development build's instance debug display: a statistic written next
// to every visible instance (name, state, distance, model figures,
// animation, places and rotations in several spaces, physics data of its
// bodies and joints) under the "Debug Draw/Instance ..." options, drawn by
// InstanceManager::DrawInstanceStats each frame; the drawing of physics
// joints; the terrain collision view's legend and polygon colours; segment
// markers. Main thread, during the debug draw pass.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class PhysicsJoint;

namespace InstanceDebugDisplay
{
// Registers the display's options ("Debug Draw/Instance Stats" and the rest)
// when they are not yet: the world's option set-up calls it first, so each
// name has one option whatever order the static initialisers run in.
void RegisterOptions();
enum Stat : int32
{
    kStatNone = 0,
    kStatName,
    kStatState,
    kStatDistanceCamera,
    kStatFaces,
    kStatVertices,
    kStatBones,
    kStatAnim,
    kStatBlend,
    kStatJointSummary,
    kStatStateShort,
    kStatFlammable,
    kStatPosition,
    kStatPositionR,
    kStatPositionR2,
    kStatBirthUnit,
    kStatRotation,
    kStatRotationR,
    kStatRotationR2,
    kStatPositionRotation,
    kStatPositionRotationR,
    kStatPositionRotationR2,
    kStatDistanceSelfTToR,
    kStatDistanceSelfTToR2,
    kStatDistanceSelfRToR2,
    kStatDistancePlayerTToT,
    kStatDistancePlayerTToTLocal,
    kStatDistancePlayerRToR,
    kStatDistancePlayerRToRLocal,
    kStatDistancePlayerR2ToR2,
    kStatDistancePlayerR2ToR2Local,
    kStatActive,
    kStatAnimV2,
    kNumStats,
};
enum Filter : int32
{
    kFilterNone = 0,
    kFilterPlayer,
    kFilterEnemy,
    kFilterFocus,
    kFilterPhysics,
    kFilterInvisible,
    kFilterCharacters,
    kFilterCharactersAndCorpses,
    kFilterFactionA,
    kFilterFactionB,
    kFilterAnimals,
};
enum PhysicsStat : int32
{
    kPhysicsNone = 0,
    kPhysicsPosition,
    kPhysicsVelocity,
    kPhysicsMotorForce,
    kPhysicsJointPositions,
    kPhysicsJointSummary,
    kPhysicsJointError,
    kPhysicsRank,
    kPhysicsMass,
};

// What the game answers for the display: filters it alone knows, the
// short intro names, the animation states and the player's instance.
class IGameView
{
public:
    virtual ~IGameView() {}
    virtual bool PassesFilter(const Instance* instance, int32 filter) const;
    virtual const char* GetIntroShortName(uint32 introUniqueId) const;
    // The current animation (or blend, or graph state chain) and its frame;
    // false without one.
    virtual bool GetAnimation(const Instance* instance, int32 stat, const char*& name, float& frame) const;
    virtual Instance* GetPlayer() const;
    // Called for each line the animation log writes.
    virtual void Log(const char* text) { KIV_UNUSED(text); }

    static IGameView* Get();
    static void Set(IGameView* view);
};

// True when `name` matches `pattern` ('*' any run, '?' one character, any case).
bool WildcardMatch(const char* pattern, const char* name);
// The text of a statistic for the instance (empty: nothing to draw).
void FormatStat(Instance* instance, int32 stat, char* out, uint32 capacity);

// One physics joint: its two frames as axes and the current angles of its
// angular limits ("%.2f deg", or "%.2f/%.2f/%.2f (deg)" for three axes).
void DrawPhysicsJoint(const PhysicsJoint* joint, const Instance* instance);

// The terrain collision view.
void DrawTerrainCollisionLegend(bool densityMode, float density);
// The colour of a polygon, red in the lowest byte; 0 means not coloured.
// `polygon` is the collision system's face record: bit 7 of byte 12 and the
// 16-bit flag word at byte 14 are read.
uint32 TerrainCollisionPolygonColour(const void* polygon, const Vector3& a, const Vector3& b, const Vector3& c,
                                     const Instance* owner);
// The two slope limits of the player code.
void SetSlopeLimits(float a, float b);
// The collision scene's own colour look-up (false: none).
typedef bool (*PolygonColourLookup)(const void* polygon, const Instance* owner, float colour[4]);
void SetPolygonColourLookup(PolygonColourLookup lookup);

// Five markers along the segment (start, quarters, middle, end), turned along it.
void DrawSegmentMarkers(const Vector3& from, const Vector3& to, float size, uint32 colour);
} // namespace InstanceDebugDisplay
} // namespace kiv
