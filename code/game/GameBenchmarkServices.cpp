#include "GameBenchmarkServices.h"

#include "GameTracker.h"
#include "Gameloop.h"

#include "kivGameShell/Benchmark.h"
#include "kivSys/DebugPrintf.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"

#include <cstdio>
#include <strings.h>

namespace
{
class WorldBenchmarkServices : public kiv::IBenchmarkServices
{
public:
    void SelectStreamLayer(const char* layer) override
    {
        std::snprintf(m_layer, sizeof(m_layer), "%s", layer ? layer : "");
        m_pending = m_layer[0] != '\0';
        Update();
    }
    void ClearStreamLayer() override
    {
        m_pending = false;
        kiv::int32 layer = -1;
        if (kiv::StreamUnit* unit = FindLayer(layer))
            if (kiv::StreamLayerManager* manager = kiv::StreamLayerManager::TryGetInstance())
                manager->DeactivateStreamLayer(unit->StreamUnitID, layer);
        m_layer[0] = '\0';
    }
    void RequestLevelChange(const char* unit) override
    {
        Gameloop::RequestLevelChangeByName(unit, &gameTrackerX, 2, true);
    }
    void Update()
    {
        if (!m_pending)
            return;
        kiv::StreamLayerManager* manager = kiv::StreamLayerManager::TryGetInstance();
        kiv::int32 layer = -1;
        kiv::StreamUnit* unit = manager ? FindLayer(layer) : nullptr;
        if (!unit)
            return;
        m_pending = false;
        if (!kiv::StreamLayerManager::IsStreamLayerActive(unit, layer))
            manager->ActivateStreamLayer(unit->StreamUnitID, layer);
        kiv::DebugPrintf("Benchmark: stream layer %s on in %s\n", m_layer, unit->name);
    }

private:
    // The loaded unit with a stream layer named as the selected one.
    kiv::StreamUnit* FindLayer(kiv::int32& layer) const
    {
        if (!m_layer[0])
            return nullptr;
        for (kiv::uint32 slot = 0; slot < kiv::StreamUnit::kMaxUnits; ++slot)
        {
            kiv::StreamUnit* unit = kiv::StreamUnit::GetSlot(slot);
            if (!unit || !unit->IsLoaded())
                continue;
            const kiv::int32 count = kiv::StreamLayerManager::GetStreamLayerCount(unit);
            for (kiv::int32 i = 0; i < count; ++i)
            {
                const char* name = kiv::StreamLayerManager::GetStreamLayerName(unit, i);
                if (name && strcasecmp(name, m_layer) == 0)
                {
                    layer = i;
                    return unit;
                }
            }
        }
        return nullptr;
    }

    char m_layer[256] = {0};
    bool m_pending = false;
};

WorldBenchmarkServices s_worldBenchmarkServices;
bool s_installed = false;
} // namespace

namespace GameBenchmarkServices
{
void Install()
{
    kiv::Benchmark::SetServices(&s_worldBenchmarkServices);
    s_installed = true;
}

void Remove()
{
    if (s_installed)
        kiv::Benchmark::SetServices(nullptr);
    s_installed = false;
}

void Update()
{
    if (s_installed)
        s_worldBenchmarkServices.Update();
}
} // namespace GameBenchmarkServices
