#include "kivScene/SceneManager.h"

#include "kivScene/Scene.h"
#include "kivScene/SceneOptions.h"
#include "kivSys/Alloc.h"

namespace kiv
{
SceneManager* SceneManager::s_instance = nullptr;

void SceneManager::Create()
{
    KIV_ASSERT(s_instance == nullptr);
    if (!s_instance)
        s_instance = KIV_NEW(SceneManager, SceneMemTags::Scene());
}

void SceneManager::Destroy()
{
    KIV_ASSERT(s_instance != nullptr);
    SceneManager* instance = s_instance;
    s_instance = nullptr;
    KIV_DELETE(instance);
}

Scene* SceneManager::CreateScene(CommonRenderDevice* device, int32 keyA, int32 keyB)
{
    Scene* scene = KIV_NEW(Scene, SceneMemTags::Scene(), device);
    if (!scene)
        return nullptr;
    if (keyA == -1 && keyB == -1)
    {
        m_unnamed.push_back(scene);
        return scene;
    }
    uint32 pos = 0;
    while (pos < m_keyed.size() && (m_keyed[pos].m_keyA < keyA ||
                                    (m_keyed[pos].m_keyA == keyA && m_keyed[pos].m_keyB < keyB)))
        ++pos;
    m_keyed.insert(m_keyed.begin() + pos, KeyedScene{keyA, keyB, scene});
    return scene;
}

void SceneManager::RemoveScene(Scene* scene)
{
    for (uint32 i = 0; i < m_keyed.size(); ++i)
    {
        if (m_keyed[i].m_scene == scene)
        {
            m_keyed.erase(m_keyed.begin() + i);
            return;
        }
    }
    for (uint32 i = 0; i < m_unnamed.size(); ++i)
    {
        if (m_unnamed[i] == scene)
        {
            m_unnamed.erase(m_unnamed.begin() + i);
            return;
        }
    }
}

Scene* SceneManager::FindScene(int32 keyA, int32 keyB) const
{
    for (const KeyedScene& k : m_keyed)
    {
        if (k.m_keyA == keyA && k.m_keyB == keyB)
            return k.m_scene;
    }
    return nullptr;
}

Scene* SceneManager::GetScene(uint32 index, int32* keyA, int32* keyB) const
{
    KIV_ASSERT(index < GetNumScenes());
    if (index >= m_keyed.size())
        return nullptr;
    if (keyA)
        *keyA = m_keyed[index].m_keyA;
    if (keyB)
        *keyB = m_keyed[index].m_keyB;
    return m_keyed[index].m_scene;
}
} // namespace kiv
