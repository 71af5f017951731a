#pragma once
// The recording render device, extended with materials, lights and the aligned
// memory materials take over, each recorded like its other objects.

#include "RecordingRenderDevice.h"

#include <vector>

namespace kiv
{
namespace test
{
class MaterialRenderDevice;

struct RecordedMaterial
{
    int inits = 0;
    uint32 size = 0;
    void* data = nullptr; // the bytes held, as handed over
    bool highlighted = false;
    bool released = false;
};

struct RecordedLight
{
    std::vector<uint8> properties; // as given to the factory
    int updates = 0;
    bool released = false;
};

class MaterialRenderDevice : public RecordingRenderDevice
{
public:
    ~MaterialRenderDevice() override
    {
        for (auto* m : m_materials)
            delete m;
        for (auto* l : m_lights)
            delete l;
    }

    IMaterial* CreateMaterial() override
    {
        if (m_refuse)
            return nullptr;
        m_materials.push_back(new RecordedMaterial);
        return new Material(this, m_materials.back());
    }
    ILightResource* CreateLightResource(const void* properties) override
    {
        if (m_refuse || m_refuseLights)
            return nullptr;
        m_lights.push_back(new RecordedLight);
        const uint8* p = static_cast<const uint8*>(properties);
        m_lights.back()->properties.assign(p, p + 468);
        return new Light(m_lights.back());
    }
    void* AllocAligned(uint32 size, uint32 alignment) override
    {
        m_alignments.push_back(alignment);
        ++m_liveBlocks;
        return RenderDevice::AllocAligned(size, alignment);
    }
    void FreeAligned(void* block) override
    {
        if (block)
            --m_liveBlocks;
        RenderDevice::FreeAligned(block);
    }

    std::vector<RecordedMaterial*> m_materials;
    std::vector<RecordedLight*> m_lights;
    std::vector<uint32> m_alignments;
    int m_liveBlocks = 0;
    bool m_refuseLights = false;

    size_t CountLiveLights() const
    {
        size_t n = 0;
        for (auto* l : m_lights)
            n += l->released ? 0 : 1;
        return n;
    }

private:
    class Material final : public IMaterial
    {
    public:
        Material(MaterialRenderDevice* device, RecordedMaterial* record) : m_device(device), m_record(record) {}
        void Init(void* data, uint32 size) override
        {
            if (m_record->data && m_record->data != data)
                m_device->FreeAligned(m_record->data);
            m_record->data = data;
            m_record->size = size;
            ++m_record->inits;
        }
        void* GetData() override { return m_record->data; }
        void SetHighlight(bool on) override { m_record->highlighted = on; }
        void Release() override
        {
            m_device->FreeAligned(m_record->data);
            m_record->data = nullptr;
            m_record->released = true;
            delete this;
        }
        MaterialRenderDevice* m_device;
        RecordedMaterial* m_record;
    };

    class Light final : public ILightResource
    {
    public:
        explicit Light(RecordedLight* record) : m_record(record) {}
        void BeginUpdate() override {}
        void Init(const void* properties) override
        {
            const uint8* p = static_cast<const uint8*>(properties);
            m_record->properties.assign(p, p + 468);
            ++m_record->updates;
        }
        void EndUpdate() override {}
        void Release() override
        {
            m_record->released = true;
            delete this;
        }
        RecordedLight* m_record;
    };
};
} // namespace test
} // namespace kiv
