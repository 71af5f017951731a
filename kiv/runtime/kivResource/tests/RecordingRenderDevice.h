#pragma once
// A render device for tests: it makes objects that record everything the
// section handlers ask of them, and registers itself for its lifetime.

#include "kivResource/RenderDeviceInterface.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
class RecordingRenderDevice;

// One object of any kind; `kind` says which factory operation made it.
struct RecordedObject
{
    std::string kind; // "texture", "model", "terrain", "extra", "shaderlib"
    uint32 size = 0;
    std::vector<uint8> bytes;
    std::vector<uint32> offsets;    // of each piece received
    std::vector<bool> lastFlags;    // shader libraries: isLast of each piece
    int finished = 0;
    int reloads = 0;
    int resets = 0;
    bool destroyed = false;
    bool highlighted = false;

    void Receive(const void* data, uint32 count, uint32 offset)
    {
        offsets.push_back(offset);
        if (bytes.size() < uint64(offset) + count)
            bytes.resize(offset + count);
        std::memcpy(bytes.data() + offset, data, count);
    }
};

template <class Base>
class RecordingResource : public Base
{
public:
    explicit RecordingResource(RecordedObject* record) : m_record(record) { m_data.resize(record->size); }
    virtual ~RecordingResource() {}
    void Destroy() override
    {
        m_record->destroyed = true;
        delete this;
    }
    void ReceiveData(const void* data, uint32 size, uint32 offset) override
    {
        m_record->Receive(data, size, offset);
        std::memcpy(m_data.data() + offset, data, size);
    }
    void* GetDataPointer() override { return m_data.empty() ? nullptr : m_data.data(); }
    void Finish() override { ++m_record->finished; }
    void BeginReload(uint32 size) override
    {
        ++m_record->reloads;
        m_record->size = size;
        m_data.assign(size, 0);
    }
    RecordedObject* m_record;
    std::vector<uint8> m_data;
};

class RecordingTexture final : public RecordingResource<TextureMap>
{
public:
    using RecordingResource<TextureMap>::RecordingResource;
    uint32 GetWidth() const override { return 4; }
    uint32 GetHeight() const override { return 4; }
    void SetHighlight(bool on) override { m_record->highlighted = on; }
};

class RecordingMesh final : public RecordingResource<RenderMesh>
{
public:
    using RecordingResource<RenderMesh>::RecordingResource;
    void SetHighlight(bool on) override { m_record->highlighted = on; }
};

class RecordingTerrain final : public RecordingResource<IRenderTerrain>
{
public:
    using RecordingResource<IRenderTerrain>::RecordingResource;
};

class RecordingShaderLib final : public IShaderLib
{
public:
    explicit RecordingShaderLib(RecordedObject* record) : m_record(record) {}
    void ReceiveData(const void* data, uint32 offset, uint32 size, bool isLast) override
    {
        m_record->Receive(data, size, offset);
        m_record->lastFlags.push_back(isLast);
    }
    void Reset() override { ++m_record->resets; }
    void Release() override
    {
        m_record->destroyed = true;
        delete this;
    }
    void SetHighlight(bool on) override { m_record->highlighted = on; }
    RecordedObject* m_record;
};

class RecordingRenderDevice : public RenderDevice
{
public:
    RecordingRenderDevice() { RenderDevice::Set(this); }
    ~RecordingRenderDevice() override { RenderDevice::Set(nullptr); }

    TextureMap* CreateTexture(uint32 size) override { return Make<RecordingTexture>("texture", size); }
    RenderMesh* CreateRenderModel(uint32 size) override { return Make<RecordingMesh>("model", size); }
    IRenderTerrain* CreateRenderTerrain(uint32 size) override { return Make<RecordingTerrain>("terrain", size); }
    IShaderLib* CreateShaderLib(uint32 size) override { return Make<RecordingShaderLib>("shaderlib", size); }

    // Every object made, in order (records outlive their objects).
    std::vector<std::unique_ptr<RecordedObject>> m_objects;
    bool m_refuse = false; // the factory answers null

    RecordedObject* Last() { return m_objects.empty() ? nullptr : m_objects.back().get(); }
    size_t CountLive() const
    {
        size_t n = 0;
        for (const auto& o : m_objects)
            n += o->destroyed ? 0 : 1;
        return n;
    }

private:
    template <class T>
    T* Make(const char* kind, uint32 size)
    {
        if (m_refuse)
            return nullptr;
        m_objects.emplace_back(new RecordedObject);
        m_objects.back()->kind = kind;
        m_objects.back()->size = size;
        return new T(m_objects.back().get());
    }
};
} // namespace test
} // namespace kiv
