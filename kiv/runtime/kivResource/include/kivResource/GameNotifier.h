#pragma once
// kiv::IGameNotifier: the hooks through which the game hears of engine events.
// The engine's default notifier ignores them all; the game installs its own
// with SetInstance. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class ILightResource;

class IGameNotifier
{
public:
    virtual ~IGameNotifier() {}
    // A light resource was re-initialised after a live edit of its properties.
    virtual void OnLightResourceChanged(ILightResource* light) { KIV_UNUSED(light); }
    // An object type (its record) finished loading / is about to be freed.
    virtual void OnObjectLoaded(void* object) { KIV_UNUSED(object); }
    virtual void OnObjectUnloaded(void* object) { KIV_UNUSED(object); }

    // The notifier in use: the game's, else the engine's default (never null).
    static IGameNotifier* GetInstance();
    // Installs `notifier` (null restores the default); the caller keeps ownership.
    static void SetInstance(IGameNotifier* notifier);
};
} // namespace kiv
