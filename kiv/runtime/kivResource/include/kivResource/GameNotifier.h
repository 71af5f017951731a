#pragma once
// kiv::IGameNotifier: how the engine's world code tells the game about world
// events without knowing it. One notifier is installed at a time (the game's,
// at start-up); until then, and again after SetGameNotifier(null), the
// engine's kiv::DefaultGameNotifier answers: every operation does nothing and
// every question answers false. The operations keep the order of the
// interface (a game notifier overrides the ones it needs). Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class ILightResource;

class IGameNotifier
{
public:
    IGameNotifier() {}
    virtual ~IGameNotifier() {}

    virtual void OnGameWord(uint32 word) { KIV_UNUSED(word); }
    virtual void OnGameSignal() {}
    // A unit's data are initialised (terrain materials, then the rest).
    virtual void OnUnitMaterialsInit(void* unit) { KIV_UNUSED(unit); }
    virtual void OnUnitInit(void* unit) { KIV_UNUSED(unit); }
    // A unit is dumped, in three steps.
    virtual void OnUnitDumpBegin(void* unit) { KIV_UNUSED(unit); }
    virtual void OnUnitDump(void* unit) { KIV_UNUSED(unit); }
    virtual void OnUnitDumpEnd(void* unit) { KIV_UNUSED(unit); }
    // An object type (its record) finished loading / is about to be freed.
    virtual void OnObjectLoaded(void* object) { KIV_UNUSED(object); }
    virtual void OnObjectUnloaded(void* object) { KIV_UNUSED(object); }
    virtual void OnWorldRelocated(const float* offset) { KIV_UNUSED(offset); }
    virtual void OnMarkupChanged(uint32 a, uint32 b)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
    }
    virtual void OnUnitStreaming(void* unit) { KIV_UNUSED(unit); }
    virtual void OnMarkupRemoved(uint32 a, uint32 b)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
    }
    virtual void OnSignalHit(uint32 a, uint32 b, uint32 c, uint32 d)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
        KIV_UNUSED(c);
        KIV_UNUSED(d);
    }
    virtual void OnStreamPortalHit(uint32 a, uint32 b, uint32 c)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
        KIV_UNUSED(c);
    }
    // Introduction: true when the game takes over the instance's deferred
    // initialisation (its drawable then stays out of the scene).
    virtual bool TakesDeferredInit(Instance* instance)
    {
        KIV_UNUSED(instance);
        return false;
    }
    // The instance's components exist (end of its initialisation).
    virtual void OnInstanceComponentsCreated(Instance* instance) { KIV_UNUSED(instance); }
    // The instance's components are being released.
    virtual void OnInstanceReleasing(Instance* instance) { KIV_UNUSED(instance); }
    virtual void OnGameWord2(uint32 word) { KIV_UNUSED(word); }
    // A record was initialised and entered in the unique-id map.
    virtual void OnInstanceCreated(Instance* instance) { KIV_UNUSED(instance); }
    // The components of an object that is not component-built were created.
    virtual void OnPlainComponentsCreated(Instance* instance) { KIV_UNUSED(instance); }
    virtual bool QueryGameWord(uint32 word)
    {
        KIV_UNUSED(word);
        return false;
    }
    // Fast transform rebuild: phase 0 asks whether a player's build waits for
    // the others; phase 1 runs the held build.
    virtual bool OnFastRebuild(Instance* instance, uint32 phase)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(phase);
        return false;
    }
    virtual void OnUnitLightingSaved() {}
    virtual void OnMainStateProcessed() {}
    virtual void OnCinematicStart() {}
    virtual void OnCinematicEnd() {}
    // An intro is edited live (two steps).
    virtual void OnIntroEdited(uint32 a, uint32 b)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
    }
    virtual void OnIntroEditedAfter(uint32 a, uint32 b)
    {
        KIV_UNUSED(a);
        KIV_UNUSED(b);
    }
    // A light resource was re-initialised after a live edit of its properties.
    virtual void OnLightResourceChanged(ILightResource* light) { KIV_UNUSED(light); }

    // The notifier in use (never null).
    static IGameNotifier* GetInstance();
    // Installs `notifier` (null installs the default); the caller keeps ownership.
    static void SetInstance(IGameNotifier* notifier);
};

// The engine's notifier: ignores every event, answers every question false.
class DefaultGameNotifier : public IGameNotifier
{
};

// Installs the game's notifier (null: the default).
void SetGameNotifier(IGameNotifier* notifier);
} // namespace kiv
