#pragma once
// A world for tests (header-only; the tests that include it link kivObjects): the loader on a temporary folder, the object manager
// reading that folder's object list, the instance table and the component
// arrays built. Objects are written with the content writer and loaded by id.

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectManager.h"

#include "contentwriter/ObjectWriter.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kiv
{
namespace test
{
class ObjectsFixture : public ResolveFixture
{
protected:
    void SetUp() override
    {
        ResolveFixture::SetUp();
        ObjectManager::Create();
        ObjectManager::SetListDirectory(nullptr);
        ObjectManager::RegisterStandardFamilies();
        InstanceManager::Get().Init();
    }
    void TearDown() override
    {
        InstanceManager::Get().Shutdown();
        ObjectManager::ReleaseAllObjects();
        Drain();
        ObjectManager::Destroy();
        ResolveFixture::TearDown();
    }

    // Writes "objectlist.txt" and reads it.
    bool WriteList(const std::vector<std::pair<int32_t, std::string>>& entries, int32_t declared = -1)
    {
        const std::string text = content::ObjectListText(entries, declared);
        Write("objectlist.txt", content::Bytes(text.begin(), text.end()));
        return ObjectManager::Init();
    }
    // Writes the object's file under its name.
    void WriteObject(const content::ObjectWriter& w, uint32 id) { Write(w.Name(), w.BuildDrm(id)); }
    // Writes, loads and births a new component object (family 3) that `fill`
    // describes; null when any step fails.
    Instance* BirthObject(const std::function<void(content::ObjectWriter&)>& fill)
    {
        const uint32 id = uint32(m_objects.size()) + 1;
        const std::string name = "thing" + std::to_string(id);
        m_objects.push_back({int32_t(id), name});
        WriteList(m_objects);
        content::ObjectWriter w(name);
        w.SetFamily(3);
        fill(w);
        WriteObject(w, id);
        Object* object = Load(id);
        EXPECT_NE(nullptr, object);
        return object ? ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false,
                                                          nullptr)
                      : nullptr;
    }
    std::vector<std::pair<int32_t, std::string>> m_objects;

    // Requests the object and drives the loader until it is loaded.
    Object* Load(uint32 id)
    {
        ObjectManager::LoadObject(id);
        PumpUntil([id] { return ObjectManager::GetLoadedObject(id) != nullptr; });
        return ObjectManager::GetLoadedObject(id);
    }
};
} // namespace test
} // namespace kiv
