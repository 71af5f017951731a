#pragma once
// kiv::FlammableComponentManager: the owner of every flammable component and
// of the collision scene in which fire lives. Every flammable object is a few
// spheres in that scene (its volumes, at most kMaxVolumes at once): the game's
// flammable objects make and move them, ask which volumes of others touch
// theirs, and probe the scene for what burns. The manager creates components
// at birth, runs every one each frame, keeps the scene's boxes current, and in
// the development build draws the volumes, heat-resistance bars and boxes.
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class CollisionScene;
class FlammableComponent;
struct CollisionPrimitive;
struct CollisionQueryShape;

class FlammableComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 300,
        kMaxVolumes = 500,
        kTouchCandidates = 8,
        // Query flags.
        kAcceptUnburnt = 1u << 31,
        kAcceptBurning = 1u << 30,
    };

    // What Query found (kind 2: a primitive, 0: nothing).
    struct HitRecord
    {
        Vector3 m_position;
        Vector3 m_normal;
        float m_distance;
        int32 m_kind;
        uint32 m_extra[2];
        CollisionPrimitive* m_primitive;
    };
    // What LineProbe fills: the hit, the owning instance, the primitive.
    struct LineProbe
    {
        Vector3 m_normal;
        int32 m_hit;
        int32 m_word1;
        int32 m_word2;
        Instance* m_instance;
        CollisionPrimitive* m_primitive;
        Vector3 m_position;
    };

    // The array "FlammableComponentArray" and the scene {500, 100, 0}.
    static void Init();
    // Releases every component, then destroys the scene.
    static void Shutdown();
    static bool IsInitialised();
    static FlammableComponent* Create(Instance* instance, const void* data);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static FlammableComponent* GetComponent(const Instance* instance);
    static uint32 GetCount();
    // Once per frame: every component with a flammable object runs, then the
    // scene's boxes are refitted.
    static void ProcessAll(float frameStep, const void* context);

    // Volumes: a sphere of `radius` around `centre` owned by `owner` (the
    // game's flammable object), or null when the pool is used up (asserted).
    static CollisionPrimitive* CreateVolume(const Vector3& centre, float radius, void* owner);
    static void DestroyVolume(CollisionPrimitive* volume);
    static void SetVolumeActive(CollisionPrimitive* volume, bool active);
    // The owner of a volume (null without user data).
    static void* GetVolumeOwner(const CollisionPrimitive* volume);
    // Volumes of other owners touching `volume`, at most `max` of the first
    // kTouchCandidates the broad phase gives.
    static uint32 FindTouchingVolumes(CollisionPrimitive* volume, uint32 max, CollisionPrimitive** out);
    // The nearest volume the shape touches whose owner burns (flag bit 30)
    // or not (bit 31).
    static bool Query(uint32 flags, const CollisionQueryShape& shape, HitRecord& out);
    static void RunLineProbe(uint32 flags, const CollisionQueryShape& shape, LineProbe& probe);
    static CollisionScene* GetScene();

    // The development build's drawings (each by its option).
    static void DebugDraw();
};

// The component debug-draw pass of a frame: the neighbours' displays in their
// fixed order, then the flammables', the dynamic markup's (not in game state
// 2) and the health components'.
namespace ComponentDebugPass
{
enum Hook : uint32
{
    kCloth,
    kPhysics,
    kStateGraphs,
    kSound1,
    kSound2,
    kNpc,
    kWeapons,
    kProjectiles,
    kInteraction,
    kBreakables,
    kWeaponSide,
    kSurvival,
    kObjectMonitor,
    kDynamicMarkup,
    kNumHooks
};
typedef void (*DrawFunc)();
// A neighbour's display for its place in the pass (null: none).
void SetHook(Hook hook, DrawFunc draw);
void DrawComponentDebug(uint8 gameLoopState);
} // namespace ComponentDebugPass
} // namespace kiv
