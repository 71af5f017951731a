#pragma once
// kiv::RenderResourceSection: the handler of texture sections (type 5) and of
// mesh and terrain sections (type 12), one instance per type, each with its own
// table. A resource is the renderer's object made by the render device's
// factory for the section record's resource type:
//
//   5 texture (TextureMap)   24 terrain (IRenderTerrain)   26 model (RenderMesh)
//   27 RenderDevice::CreateExtraRenderResource (no device makes these)
//
// and the section's bytes stream straight into it. The rtrID is the section id.
// Resources are shared by id with a reference count; only texture records take
// updates (a version change of a resident mesh only takes a reference).
//
// Without a registered render device (a program with no renderer) sections are
// skipped with a log line: started as resident with INVALID_RTRID, so none of
// their bytes are read. Section data are checked in every build: an unknown
// resource type or an object the factory refuses is reported and the section
// skipped the same way; a data piece reaching past the section size is
// reported and dropped.
// The id 0xFFFFFFFF (INVALID_RTRID as an rtrID) is refused the same way.

#include "kivResource/ResolveSection.h"
#include "kivSys/HashMap.h"

namespace kiv
{
class RenderResource;

class RenderResourceSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::HandleResourceCancel;

    enum
    {
        kResourceTypeTexture = 5,
        kResourceTypeTerrain = 24,
        kResourceTypeModel = 26,
        kResourceTypeExtra = 27,
    };

    // `sectionType`: SECTION_TEXTURE or SECTION_RENDER_MESH. The texture
    // instance is the one the texture commands and texture look-ups use.
    explicit RenderResourceSection(uint32 sectionType);
    ~RenderResourceSection() override;

    int32 StartResource(ResolveObject* owner, uint32 id, uint32 resourceType, uint16 version, uint32 size,
                        bool& alreadyResident) override;
    // Refills a resident resource in place (the section's new size is taken).
    int32 StartResourceReload(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void UpdateResource(int32 rtrID, const DRMSectionHeader& header) override;
    void ReleaseResource(int32 rtrID) override;
    // As slot 6; the releasing file stops being the resource's owner.
    void ReleaseResource(ResolveObject* owner, int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    // Drops the cancelling file's reference; the object goes with the last one.
    void HandleResourceCancel(int32 rtrID) override;
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override;
    // Both true only for texture records (resource type 5).
    bool SupportsResourceUpdates(const DRMSectionHeader& header) override;
    bool AcceptsResourceUpdate(const DRMSectionHeader& header) override;
    // The renderer's object, null when absent.
    void* GetBaseResourcePointer(int32 rtrID) override;
    // The object's data pointer (assertion and null when absent).
    void* GetRelocationBase(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    // Textures and models switch their highlight (textures also raise the
    // device's highlight change counter); other resources ignore it.
    void SetResourceHighlight(uint32 id, bool on) override;
    bool AddRefIfResident(uint32 id) override;

    uint32 GetSectionType() const { return m_sectionType; }
    uint32 GetNumResources() const { return m_renderResourceDB.size(); }
    // Whether resource `id` started and is not finished yet (false when absent).
    bool IsPending(uint32 id) const;

    // The texture instance (type 5), or null.
    static RenderResourceSection* GetTextureSection();

    // Development: reloads every texture that is not pending by reloading its
    // owning file for section type 5 (waiting for the device's worker first).
    // Without the archive index this needs the option "kivRender/Performance/
    // Reload textures without DadezFS". Returns the number of files asked.
    uint32 ReloadTextures();

private:
    enum
    {
        kFlagPending = 1,
        kFlagReloading = 2,
        kFlagBit2 = 4,
    };
    struct Entry
    {
        RenderResource* pResource;
        ResolveObject* owner;
        uint32 size;
        uint16 refCount;
        uint16 resourceType;
        uint8 flags;
        uint16 version;
    };

    // The entry of rtrID `rtrID`; null with the assertion
    // "it != m_renderResourceDB.end()" when absent.
    Entry* Get(int32 rtrID, bool assertPresent = true) const;
    RenderResource* Create(uint32 resourceType, uint32 size) const;
    void Erase(uint32 id);

    uint32 m_sectionType;
    HashMap<uint32, Entry> m_renderResourceDB;
};
} // namespace kiv
