#pragma once
// Stand-ins of the services above the component object system that tests
// install: an event recorder, a network layer with one session, and the
// game's health services (players, teams, scripts), each restoring the
// default when it goes.

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"

#include "kivMath/Matrix.h"
#include "kivSys/OptionBase.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
class RecordingEvents : public IGameEvents
{
public:
    struct Sent
    {
        uint32 id;
        Instance* instance;
        std::vector<uint8> payload;
    };
    struct Listener
    {
        uint32 id;
        Instance* owner;
        ListenerCallback callback;
        uint64 userData;
        bool live;
    };

    RecordingEvents() { IGameEvents::Set(this); }
    ~RecordingEvents() override { IGameEvents::Set(nullptr); }

    void SendEvent(uint32 eventId, Instance* instance, const void* payload, uint32 size) override
    {
        const uint8* p = static_cast<const uint8*>(payload);
        m_sent.push_back({eventId, instance, std::vector<uint8>(p, p + (p ? size : 0))});
        for (Listener& l : m_listeners)
        {
            if (l.live && l.id == eventId && (!l.owner || l.owner == instance || !instance))
                l.callback(l.userData, payload, size);
        }
    }
    void* CreateListener(uint32 eventId, Instance* owner, ListenerCallback callback, uint64 userData,
                         uint8 flags) override
    {
        KIV_UNUSED(flags);
        m_listeners.push_back({eventId, owner, callback, userData, true});
        return reinterpret_cast<void*>(uintptr_t(m_listeners.size()));
    }
    void DestroyListener(void* listener) override
    {
        const size_t i = size_t(uintptr_t(listener));
        if (i >= 1 && i <= m_listeners.size())
            m_listeners[i - 1].live = false;
        ++m_destroyed;
    }

    // How often `name` was sent (to `instance` when given).
    size_t Count(const char* name, const Instance* instance = nullptr) const
    {
        const uint32 id = MakeEventId(name);
        size_t n = 0;
        for (const Sent& s : m_sent)
            n += s.id == id && (!instance || s.instance == instance) ? 1 : 0;
        return n;
    }
    size_t CountId(uint32 id) const
    {
        size_t n = 0;
        for (const Sent& s : m_sent)
            n += s.id == id ? 1 : 0;
        return n;
    }
    // The payload of the last send of `name`, or null.
    const Sent* Last(const char* name) const
    {
        const uint32 id = MakeEventId(name);
        for (size_t i = m_sent.size(); i-- > 0;)
        {
            if (m_sent[i].id == id)
                return &m_sent[i];
        }
        return nullptr;
    }
    size_t LiveListeners() const
    {
        size_t n = 0;
        for (const Listener& l : m_listeners)
            n += l.live ? 1 : 0;
        return n;
    }

    std::vector<Sent> m_sent;
    std::vector<Listener> m_listeners;
    size_t m_destroyed = 0;
};

// A network session: objects are numbered from 100; `m_duplicas` lists the
// ones mastered elsewhere.
class FakeNetManager : public INetManager
{
public:
    struct Object
    {
        uint32 componentClass;
        uint32 owner;
        int32 hitPoints;
        uint64 invulnerableEnd;
        uint32 invulnerableDuration;
        std::vector<std::pair<bool, int32>> armor;
        int32 counter;
    };

    FakeNetManager() { INetManager::Set(this); }
    ~FakeNetManager() override { INetManager::Set(nullptr); }

    bool IsStandalone() const override { return false; }
    bool IsComLayerActive() const override { return true; }
    bool IsHost() const override { return m_host; }
    uint64 GetNetClock() const override { return m_clock; }
    bool IsValid(uint32 h) const override { return h != 0 && (m_objects.count(h) || h < 100); }
    bool IsDuplica(uint32 h) const override { return m_duplicas.count(h) != 0; }
    void QueueCreateComponentDM(Instance* instance, ISavableComponent* component) override
    {
        KIV_UNUSED(instance);
        m_queued.push_back(component);
    }
    void SendEventToCopies(Instance* instance, uint32 eventId) override { m_rmc.push_back({instance, eventId}); }
    void DestroyNetObject(uint32 h) override
    {
        m_objects.erase(h);
        m_destroyedObjects.push_back(h);
    }
    uint32 CreateComponentObject(uint32 componentClass, uint32 owner) override
    {
        const uint32 h = m_next++;
        m_objects[h] = Object{componentClass, owner, 0, 0, 0, {}, 0};
        return h;
    }
    void SetHealthHitPoints(uint32 h, int32 v) override { m_objects[h].hitPoints = v; }
    void SetHealthInvulnerability(uint32 h, uint64 end, uint32 d) override
    {
        m_objects[h].invulnerableEnd = end;
        m_objects[h].invulnerableDuration = d;
    }
    void AddHealthArmorState(uint32 h, bool present, int32 health) override
    {
        m_objects[h].armor.push_back({present, health});
    }
    void SetHealthArmorPresent(uint32 h, uint32 flat, bool present) override
    {
        if (flat < m_objects[h].armor.size())
            m_objects[h].armor[flat].first = present;
    }
    void SetHealthArmorHealth(uint32 h, uint32 flat, int32 health) override
    {
        if (flat < m_objects[h].armor.size())
            m_objects[h].armor[flat].second = health;
    }
    int32 GetHealthCounter(uint32 h) const override
    {
        auto it = m_objects.find(h);
        return it == m_objects.end() ? 0 : it->second.counter;
    }

    bool m_host = true;
    uint64 m_clock = 1000;
    uint32 m_next = 100;
    std::map<uint32, Object> m_objects;
    std::map<uint32, bool> m_duplicas;
    std::vector<ISavableComponent*> m_queued;
    std::vector<std::pair<Instance*, uint32>> m_rmc;
    std::vector<uint32> m_destroyedObjects;
};

// The game's answers: one local player, teams by slot parity, capabilities
// by id; every report is counted by name.
class FakeHealthGame : public IHealthGameServices
{
public:
    FakeHealthGame() { IHealthGameServices::Set(this); }
    ~FakeHealthGame() override { IHealthGameServices::Set(nullptr); }

    Instance* GetLocalPlayerInstance(uint32 index) const override { return index == 0 ? m_player : nullptr; }
    int32 GetLocalPlayerIndex(const Instance* instance) const override
    {
        return instance && instance == m_player ? 0 : -1;
    }
    bool HasCapability(const Instance* instance, uint32 capability) const override
    {
        return instance && (instance->flags & Instance::kFlagPlayer) && m_capabilities.count(capability);
    }
    int32 GetInstanceTeam(const Instance* instance) const override
    {
        auto it = m_teams.find(instance);
        return it == m_teams.end() ? -1 : it->second;
    }
    bool AreTeamsFriendly(int32 a, int32 b) const override { return a >= 0 && a == b; }
    void OnPlayerKills(Instance*, Instance*, const DamageInfo&, bool) override { ++m_calls["kills"]; }
    void OnPlayerInjures(Instance*, Instance*, const DamageInfo&) override { ++m_calls["injures"]; }
    void OnPlayerSurvived(Instance*, const DamageInfo&) override { ++m_calls["survived"]; }
    void CountPlayerDeath(Instance*, bool) override { ++m_calls["death"]; }
    void ShowDamageIndicator(int32, Instance*, int32, int32) override { ++m_calls["indicator"]; }
    void ScriptHealthChanged(Instance*, int32 delta) override { m_scriptDeltas.push_back(delta); }
    void ScriptDamage(Instance*, float, int32) override { ++m_calls["scriptDamage"]; }
    void ScriptDeath(Instance*) override { ++m_calls["scriptDeath"]; }
    void ScriptArmorHit(Instance*, uint32, uint32, bool destroyed) override
    {
        ++m_calls[destroyed ? "armorDestroyed" : "armorHit"];
    }
    bool GetCameraMatrix(Matrix& out) const override
    {
        out = m_camera;
        return m_hasCamera;
    }

    Instance* m_player = nullptr;
    std::map<uint32, bool> m_capabilities;
    std::map<const Instance*, int32> m_teams;
    std::map<std::string, int> m_calls;
    std::vector<int32> m_scriptDeltas;
    Matrix m_camera;
    bool m_hasCamera = false;
};
// Sets a registered option by its menu path for the scope, then puts the old
// value back.
class ScopedOption
{
public:
    ScopedOption(const char* path, const char* value) : m_option(OptionManager::Get()->FindOptionByName(path))
    {
        if (!m_option)
            return;
        DebugString old;
        m_option->GetValueString(old);
        m_old = old.CStr();
        m_option->SetFromString(value, nullptr, kOptionSourceLive);
    }
    ~ScopedOption()
    {
        if (m_option)
            m_option->SetFromString(m_old.c_str(), nullptr, kOptionSourceLive);
    }
    bool Found() const { return m_option != nullptr; }

private:
    OptionBase* m_option;
    std::string m_old;
};
} // namespace test
} // namespace kiv
