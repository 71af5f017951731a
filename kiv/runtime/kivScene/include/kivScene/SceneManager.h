#pragma once
// The singleton that creates scenes and keeps them in a registry: scenes made
// with a key pair are kept sorted by it, scenes made with (-1, -1) in an
// unnamed list.

#include "kivSys/Array.h"

namespace kiv
{
class CommonRenderDevice;
class Scene;

class SceneManager
{
public:
    static void Create();
    static void Destroy();
    // The instance, or null before Create.
    static SceneManager* Get() { return s_instance; }

    Scene* CreateScene(CommonRenderDevice* device, int32 keyA = -1, int32 keyB = -1);
    // Called by the scene's destructor.
    void RemoveScene(Scene* scene);
    Scene* FindScene(int32 keyA, int32 keyB) const;
    uint32 GetNumScenes() const { return m_keyed.size() + m_unnamed.size(); }
    // Keyed scenes only; other indices give null.
    Scene* GetScene(uint32 index, int32* keyA, int32* keyB) const;

private:
    struct KeyedScene
    {
        int32 m_keyA;
        int32 m_keyB;
        Scene* m_scene;
    };
    static SceneManager* s_instance;
    Array<KeyedScene> m_keyed;
    Array<Scene*> m_unnamed;
};
} // namespace kiv
