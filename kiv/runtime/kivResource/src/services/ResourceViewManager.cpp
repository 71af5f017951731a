#include "kivResource/ResourceViewManager.h"

#include "loader/ResourceLog.h"

#include "kivResource/ResolveSection.h"
#include "kivResource/SectionTypes.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 ViewMapTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/ResourceViewManager/Container/HashMap");
    return s_tag;
}

uint32 ViewArrayTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/ResourceViewManager/Container/Array");
    return s_tag;
}

uint32 ViewReadU32(const uint8* p, uint32 index)
{
    uint32 v;
    std::memcpy(&v, p + 4 * index, 4);
    return v;
}
} // namespace

ResourceViewManager* ResourceViewManager::s_pInstance = nullptr;

uint32 ResourceViewManager::GetMemTag()
{
    return ViewArrayTag();
}

ResourceViewManager::ResourceViewManager()
    : m_viewers(ViewMapTag(), true, 17), m_viewing(false), m_id(0), m_resourceType(0), m_sectionType(0),
      m_active(ViewArrayTag())
{
}

ResourceViewManager::~ResourceViewManager()
{
    for (auto it = m_viewers.begin(); it != m_viewers.end(); ++it)
        KIV_DELETE(it.value());
    m_viewers.clear();
}

void ResourceViewManager::Create()
{
    KIV_ASSERT_MSG(s_pInstance == nullptr, "s_pInstance == 0");
    if (s_pInstance)
        return;
    s_pInstance = KIV_NEW(ResourceViewManager, ViewMapTag());
    if (s_pInstance && g_guiComm)
        g_guiComm->AddCallback(&OnToolMessage);
}

void ResourceViewManager::Destroy()
{
    if (!s_pInstance)
        return;
    if (g_guiComm)
        g_guiComm->RemoveCallback(&OnToolMessage);
    KIV_DELETE(s_pInstance);
    s_pInstance = nullptr;
}

ResourceViewManager* ResourceViewManager::Get()
{
    KIV_ASSERT_MSG(s_pInstance != nullptr, "s_pInstance != 0");
    return s_pInstance;
}

void ResourceViewManager::RegisterViewer(uint32 key, IResourceViewer* viewer)
{
    if (!viewer)
        return;
    ViewerList** found = m_viewers.FindValue(key);
    ViewerList* list = found ? *found : nullptr;
    if (!list)
    {
        list = KIV_NEW(ViewerList, ViewArrayTag(), ViewArrayTag());
        if (!list)
            return;
        m_viewers.insert(key, list);
    }
    for (IResourceViewer* v : *list)
        if (v == viewer)
            return;
    list->push_back(viewer);
}

void ResourceViewManager::RegisterViewerForResourceType(uint32 resourceType, IResourceViewer* viewer)
{
    RegisterViewer(resourceType & 0xFFFF, viewer);
}

void ResourceViewManager::RegisterViewerForSectionType(uint32 sectionType, IResourceViewer* viewer)
{
    RegisterViewer(sectionType << 16, viewer);
}

void ResourceViewManager::RegisterViewerForBoth(uint32 sectionType, uint32 resourceType, IResourceViewer* viewer)
{
    RegisterViewer((sectionType << 16) | (resourceType & 0xFFFF), viewer);
}

void ResourceViewManager::UnregisterViewer(uint32 key, IResourceViewer* viewer)
{
    if (ViewerList** found = m_viewers.FindValue(key))
    {
        ViewerList& list = **found;
        for (uint32 i = 0; i < list.size(); ++i)
            if (list[i] == viewer)
            {
                list.erase(list.begin() + i);
                break;
            }
    }
    // An unregistered viewer must never be called again.
    for (uint32 i = 0; i < m_active.size();)
        if (m_active[i] == viewer)
            m_active.erase(m_active.begin() + i);
        else
            ++i;
}

void* ResourceViewManager::GetResource(uint32 id, uint32 resourceType, uint32 sectionType) const
{
    if (id == 0xFFFFFFFFu && resourceType == 0xFFFFFFFFu && sectionType == 0xFFFFFFFFu)
        return nullptr;
    // The section type comes from the tool: out of range is not resolved.
    if (sectionType >= NUM_SECTION_TYPES)
        return nullptr;
    ResolveSection* handler = GetSectionHandler(sectionType);
    if (!handler)
        return nullptr;
    const int32 rtr = handler->FindResource(id);
    return rtr == INVALID_RTRID ? nullptr : handler->GetBaseResourcePointer(rtr);
}

void ResourceViewManager::Activate(uint32 key)
{
    if (ViewerList** found = m_viewers.FindValue(key))
        for (IResourceViewer* v : **found)
            m_active.push_back(v);
}

void ResourceViewManager::View(uint32 id, uint32 resourceType, uint32 sectionType)
{
    m_active.clear();
    if (!GetResource(id, resourceType, sectionType))
    {
        m_viewing = false;
        return;
    }
    m_viewing = true;
    m_id = id;
    m_resourceType = resourceType;
    m_sectionType = sectionType;
    Activate(resourceType & 0xFFFF);
    Activate(sectionType << 16);
}

void ResourceViewManager::Draw()
{
    if (!m_viewing)
        return;
    void* resource = GetResource(m_id, m_resourceType, m_sectionType);
    if (!resource)
        return;
    for (IResourceViewer* v : m_active)
        v->View(resource, m_id);
}

int ResourceViewManager::OnToolMessage(const SkarnGuiMsg* msg, const void* payload)
{
    ResourceViewManager* self = s_pInstance;
    if (!self || !msg)
        return kGUICallbackNotMine;
    const uint8* bytes = static_cast<const uint8*>(payload);
    const uint32 length = bytes ? msg->length : 0;
    if (msg->id == kMsgView)
    {
        if (length < 24 || ViewReadU32(bytes, 0) != 4 || ViewReadU32(bytes, 2) != 3)
        {
            TraceLogPrintf(GetResolveLogId(), "View request of %u bytes is not 4, -, 3, id, type, section; ignored\n",
                           unsigned(length));
            return kGUICallbackNotMine;
        }
        self->View(ViewReadU32(bytes, 3), ViewReadU32(bytes, 4), ViewReadU32(bytes, 5));
        return kGUICallbackHandled;
    }
    if (msg->id == kMsgHighlight)
    {
        // The count comes from the header; only the entries that arrived are read.
        uint32 count = msg->type;
        if (uint64(count) * kHighlightEntryBytes > length)
        {
            TraceLogPrintf(GetResolveLogId(), "Highlight request claims %u entries in %u bytes; %u read\n",
                           unsigned(count), unsigned(length), unsigned(length / kHighlightEntryBytes));
            count = length / kHighlightEntryBytes;
        }
        for (uint32 i = 0; i < count; ++i)
        {
            const uint8* e = bytes + i * kHighlightEntryBytes;
            const uint32 id = ViewReadU32(e, 0);
            const uint32 sectionType = ViewReadU32(e, 2);
            const bool on = e[12] != 0;
            ResolveSection* handler = sectionType < NUM_SECTION_TYPES ? GetSectionHandler(sectionType) : nullptr;
            if (handler)
                handler->SetResourceHighlight(id, on);
        }
        return kGUICallbackNotMine;
    }
    return kGUICallbackNotMine;
}
} // namespace kiv
