#pragma once
// Fixtures of the core services' tests: the design data's "event"
// enumeration loaded from a written table, the event system and the
// container pools up for each test and gone after it.

#include "core/event/EventSystem.h"
#include "core/object/container/ContainerObjMgr.h"

#include "contentwriter/GlobalEnumTableWriter.h"
#include "kivScript/GlobalEnumDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace coretest
{
// The events every core test may send.
inline std::vector<const char*> StandardEventNames()
{
    return {"ObjTrans_1",       "ObjTrans_2",         "ObjTrans_3",
            "brassmoth_ping",   "brassmoth_script",   "brassmoth_basicmemorycapture",
            "brassmoth_singlefpscapture", "brassmoth_rotatecameraaboutplayer",
            "brassmoth_teleportplayertomarker", "brassmoth_skewplayertomarker",
            "brassmoth_killplayer", "brassmoth_resetintros", "brassmoth_reloadcurrentunit",
            "brassmoth_pitchcameraaboutplayer", "brassmoth_assert", "TimerFired"};
}

// Loads an "event" table with `names` as the design data's enumeration.
class EventEnumData
{
public:
    explicit EventEnumData(const std::vector<const char*>& names)
        : m_record(new contentwriter::GlobalEnumTableRecord("event", names))
    {
        s_current = this;
        if (kiv::GlobalEnumDatabase::Get())
            kiv::GlobalEnumDatabase::Destroy();
        kiv::GlobalEnumDatabase::Create();
        const std::vector<uint32_t> root = contentwriter::WriteGlobalEnumRoot({7});
        kiv::GlobalEnumDatabase::LoadFromRoot(root.data(), uint32_t(root.size() * 4), &Lookup);
        kiv::GlobalEnumDatabase::SetLoaded();
        kiv::GlobalEnumDatabase::ValidatePending();
    }
    ~EventEnumData()
    {
        if (kiv::GlobalEnumDatabase::Get())
            kiv::GlobalEnumDatabase::Destroy();
        s_current = nullptr;
    }

private:
    static bool Lookup(kiv::uint32 id, const kiv::uint8** data, kiv::uint32* size)
    {
        if (!s_current || id != 7)
            return false;
        *data = s_current->m_record->Data();
        *size = s_current->m_record->Size();
        return true;
    }
    static inline EventEnumData* s_current = nullptr;
    std::unique_ptr<contentwriter::GlobalEnumTableRecord> m_record;
};

class EventFixture : public ::testing::Test
{
protected:
    EventFixture() : m_enum(StandardEventNames()) {}
    void SetUp() override { EventSystem::Init(); }
    void TearDown() override
    {
        EventSystem::Release();
        ContainerObjMgr::Destroy();
    }
    // One frame of the pools and the event system, as the core systems run them.
    static void Frame()
    {
        EventSystem::Update();
        ContainerObjMgr::GetInstance()->Update();
    }

    EventEnumData m_enum;
};
} // namespace coretest
