#pragma once
// kiv::ResourceViewManager: lets the PC tool show a loaded resource on the
// game screen (tool-link message 50) and highlight resources in the scene
// (message 51). A view request is resolved through the section handlers and
// handed, every frame until the next request, to the viewers registered for
// the resource's kind. Development build; main thread.
//
//   ResourceViewManager::Create();                  // game start-up
//   ResourceViewManager::Get()->RegisterViewerForResourceType(5, &textureViewer);
//   ResourceViewManager::Get()->Draw();             // each frame (debug draw)

#include "kivSys/Array.h"
#include "kivSys/HashMap.h"
#include "kivSys/Types.h"

namespace kiv
{
struct SkarnGuiMsg;

// Draws one kind of resource. View answers false when it drew nothing.
class IResourceViewer
{
public:
    virtual ~IResourceViewer() {}
    virtual bool View(void* resource, uint32 id) = 0;
};

class ResourceViewManager
{
public:
    enum : uint16
    {
        kMsgView = 50,
        kMsgHighlight = 51,
    };
    enum : uint32
    {
        kHighlightEntryBytes = 16,
    };

    static void Create();
    static void Destroy();
    static ResourceViewManager* Get();
    static ResourceViewManager* TryGet() { return s_pInstance; }
    // "kivResource/ResourceViewManager/Container/Array": the manager's lists and its viewers.
    static uint32 GetMemTag();

    // Keys: a resource type in the low 16 bits, or a section type << 16.
    void RegisterViewer(uint32 key, IResourceViewer* viewer);
    void RegisterViewerForResourceType(uint32 resourceType, IResourceViewer* viewer);
    void RegisterViewerForSectionType(uint32 sectionType, IResourceViewer* viewer);
    void RegisterViewerForBoth(uint32 sectionType, uint32 resourceType, IResourceViewer* viewer);
    void UnregisterViewer(uint32 key, IResourceViewer* viewer);

    // The resident resource (handler's base pointer), or null; null too when
    // all three are -1 or the section type has no handler.
    void* GetResource(uint32 id, uint32 resourceType, uint32 sectionType) const;
    // Starts showing a resource (or stops showing anything when it is not
    // resident).
    void View(uint32 id, uint32 resourceType, uint32 sectionType);
    // Each frame: the active viewers draw the viewed resource while it is resident.
    void Draw();
    uint32 GetNumActiveViewers() const { return m_active.size(); }

    // The tool-link callback (kGUICallbackHandled for a view, else NotMine).
    static int OnToolMessage(const SkarnGuiMsg* msg, const void* payload);

    ResourceViewManager();
    ~ResourceViewManager();

private:
    typedef Array<IResourceViewer*> ViewerList;
    void Activate(uint32 key);

    static ResourceViewManager* s_pInstance;
    HashMap<uint32, ViewerList*> m_viewers;
    bool m_viewing;
    uint32 m_id;
    uint32 m_resourceType;
    uint32 m_sectionType;
    ViewerList m_active;
};
} // namespace kiv
