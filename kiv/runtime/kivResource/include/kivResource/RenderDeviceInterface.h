#pragma once
// kiv::RenderDevice: the renderer's device as the resource module sees it -- the
// factory of the objects that texture, mesh, terrain and shader-library
// sections stream their bytes into, and the highlight change counter.
//
// The renderer sits above the resource module, so the module reaches it only
// through this interface: the renderer derives its device from RenderDevice
// and registers the one instance with RenderDevice::Set at start-up (tests
// register a device that records what it is asked for). Until one is set the
// section handlers that need it create nothing and say so.
//
// The objects the factory returns belong to the renderer: the section handlers
// hand them back through Destroy/Release and never delete them.

#include "kivSys/Types.h"

namespace kiv
{
// A renderer object filled from a section's bytes (textures, meshes, terrain).
class RenderResource
{
public:
    // Gives the object back to the renderer; it must not be used afterwards.
    virtual void Destroy() = 0;
    // `size` bytes of the section, `offset` bytes into it. Pieces arrive in
    // increasing offset order and never reach past the size the object was
    // created with (the section handler checks).
    virtual void ReceiveData(const void* data, uint32 size, uint32 offset) = 0;
    // Where the section's bytes are kept while the resource is relocated: at
    // least as many bytes as the object was created with, or null when the
    // object keeps no such copy.
    virtual void* GetDataPointer() = 0;
    // All bytes are in and relocated: make the resource usable.
    virtual void Finish() = 0;
    // New bytes for the same object, `size` of them, are about to stream in;
    // GetDataPointer must then cover that many. Finish follows once they are in.
    virtual void BeginReload(uint32 size) = 0;

protected:
    RenderResource() {}
    ~RenderResource() {}
};

class TextureMap : public RenderResource
{
public:
    virtual uint32 GetWidth() const = 0;
    virtual uint32 GetHeight() const = 0;
    virtual void SetHighlight(bool on) = 0;

protected:
    ~TextureMap() {}
};

class RenderMesh : public RenderResource
{
public:
    virtual void SetHighlight(bool on) = 0;

protected:
    ~RenderMesh() {}
};

class IRenderTerrain : public RenderResource
{
protected:
    ~IRenderTerrain() {}
};

// A shader library object (section type 9).
class IShaderLib
{
public:
    // `size` bytes at `offset`; `isLast` marks the piece that ends the library.
    virtual void ReceiveData(const void* data, uint32 offset, uint32 size, bool isLast) = 0;
    // New bytes for the same library are about to stream in.
    virtual void Reset() = 0;
    // Gives the library back to the renderer.
    virtual void Release() = 0;
    virtual void SetHighlight(bool on) = 0;

protected:
    IShaderLib() {}
    ~IShaderLib() {}
};

// A renderer material (section type 10). It is made empty by the device's
// factory; once its section is complete it is handed the section's bytes.
class IMaterial
{
public:
    // Takes over `data` (`size` bytes from RenderDevice::AllocAligned, already
    // relocated): the material initialises itself from them and keeps them,
    // freeing with RenderDevice::FreeAligned any bytes it held before (a
    // material is refilled this way when a newer version of it loads).
    virtual void Init(void* data, uint32 size) = 0;
    // The bytes the material holds, null before the first Init.
    virtual void* GetData() = 0;
    virtual void SetHighlight(bool on) = 0;
    // Gives the material, and the bytes it holds, back to the renderer.
    virtual void Release() = 0;

protected:
    IMaterial() {}
    ~IMaterial() {}
};

// A renderer light made from a light properties record (a design-data
// resource of the light type, LightResourceType.h).
class ILightResource
{
public:
    // A live edit of the properties: BeginUpdate, Init from the new record,
    // EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void Init(const void* properties) = 0;
    virtual void EndUpdate() = 0;
    // Gives the light back to the renderer.
    virtual void Release() = 0;

protected:
    ILightResource() {}
    ~ILightResource() {}
};

class RenderDevice
{
public:
    virtual ~RenderDevice() {}

    // Factory. Each returns a new object for a section of `size` bytes, or null
    // when it cannot make one.
    virtual TextureMap* CreateTexture(uint32 size) = 0;
    virtual RenderMesh* CreateRenderModel(uint32 size) = 0;
    virtual IRenderTerrain* CreateRenderTerrain(uint32 size) = 0;
    virtual IShaderLib* CreateShaderLib(uint32 size) = 0;
    // Resources of render resource type 27. No device implements them: the
    // base fails the assertion "false" and returns null.
    virtual RenderResource* CreateExtraRenderResource(uint32 size);
    // An empty material (section type 10), or null. The base makes none.
    virtual IMaterial* CreateMaterial() { return nullptr; }
    // A light for the light properties record at `properties` (read during the
    // call only), or null. The base makes none.
    virtual ILightResource* CreateLightResource(const void* properties)
    {
        KIV_UNUSED(properties);
        return nullptr;
    }
    // Memory the renderer's objects take over (material bytes): `size` bytes
    // aligned to `alignment` (a power of two), or null. The base takes them from
    // the default allocator and refuses an alignment it cannot give.
    virtual void* AllocAligned(uint32 size, uint32 alignment);
    // Frees a block of AllocAligned; null is ignored.
    virtual void FreeAligned(void* block);

    // Debug drawing: `texture` as a screen quad at normalised position (x, y)
    // with size (w, h), texture coordinates 0..1, at `depth`; alpha-blended
    // when asked. The base draws nothing.
    virtual void DrawScreenQuad(TextureMap* texture, float x, float y, float w, float h, float depth, bool alphaBlend)
    {
        KIV_UNUSED(texture);
        KIV_UNUSED(x);
        KIV_UNUSED(y);
        KIV_UNUSED(w);
        KIV_UNUSED(h);
        KIV_UNUSED(depth);
        KIV_UNUSED(alphaBlend);
    }

    // Whether the device runs a worker thread, and a wait until that worker has
    // nothing left to do (the base has none: false, and the wait returns).
    virtual bool HasWorker() const { return false; }
    virtual void WaitForWorker() {}

    // Raised whenever a resource's highlight was switched, so that the renderer
    // knows to rebuild what it draws highlighted.
    void RaiseHighlightChangeCounter() { ++m_highlightChangeCount; }
    uint32 GetHighlightChangeCount() const { return m_highlightChangeCount; }

    // The registered device, or null.
    static RenderDevice* Get();
    // Registers `device` (null unregisters). The caller keeps ownership.
    static void Set(RenderDevice* device);

protected:
    RenderDevice() : m_highlightChangeCount(0) {}

private:
    uint32 m_highlightChangeCount;
};
} // namespace kiv
