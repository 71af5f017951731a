#pragma once
// kiv::IObjectTypeHooks: what other systems hear of object types beyond the game
// notifier (GameNotifier.h): the effects system and the game when a type has
// finished loading, and the animation system when a type's data are about to
// be freed, so that it drops what it keeps per object type. The engine's
// default hooks do nothing; the systems that need them register their own with
// SetInstance. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class IObjectTypeHooks
{
public:
    virtual ~IObjectTypeHooks() {}
    // The object record finished loading (its run-time fields are filled).
    virtual void OnEffectsObjectLoaded(void* object) { KIV_UNUSED(object); }
    virtual void OnGameObjectLoaded(void* object) { KIV_UNUSED(object); }
    // The object record is about to be freed.
    virtual void OnAnimationObjectUnloaded(void* object) { KIV_UNUSED(object); }

    // The hooks in use: the registered ones, else the engine's default (never null).
    static IObjectTypeHooks* GetInstance();
    // Registers `hooks` (null restores the default); the caller keeps ownership.
    static void SetInstance(IObjectTypeHooks* hooks);
};
} // namespace kiv
