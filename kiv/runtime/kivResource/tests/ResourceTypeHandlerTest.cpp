// Resource type handlers: the registry the resolve start-up fills, the hooks
// design-data loads call, and the light resource type.

#include "kivResource/BinaryObject.h"
#include "kivResource/CameraResourceType.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/LightManager.h"
#include "kivResource/LightResourceType.h"
#include "kivResource/Sound.h"
#include "kivResource/VUVDataSection.h"

#include "MaterialRenderDevice.h"
#include "testsupport/ResolveFixture.h"
#include "SectionAsserts.h"

#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>

#include <cstring>
#include <map>

namespace kiv
{
namespace
{
struct HookCounts
{
    int relocated = 0, loaded = 0, unloaded = 0;
};

// Counts the hooks of its type into a map the test keeps (the registry owns
// and deletes the handler).
class CountingHandler : public ResourceTypeHandler
{
public:
    explicit CountingHandler(HookCounts* counts) : m_counts(counts) {}
    void HandleResourceRelocated(uint32 id) override
    {
        KIV_UNUSED(id);
        ++m_counts->relocated;
    }
    void HandleResourceLoaded(uint32 id) override
    {
        KIV_UNUSED(id);
        ++m_counts->loaded;
    }
    void HandleResourceUnloaded(uint32 id) override
    {
        KIV_UNUSED(id);
        ++m_counts->unloaded;
    }
    HookCounts* m_counts;
};

void Replace(uint32 type, ResourceTypeHandler* handler)
{
    if (ResourceTypeHandler* old = GetResourceTypeHandler(type))
        KIV_DELETE(old);
    RegisterResourceTypeHandler(type, handler);
}

content::Bytes LightRecord(uint32 textureId, uint32 size = LightPropertiesLayout::kSize)
{
    content::Bytes b(size, 0x5A);
    if (size >= LightPropertiesLayout::kSize)
    {
        std::memcpy(b.data() + LightPropertiesLayout::kTextureOffset, &textureId, 4);
        std::memset(b.data() + LightPropertiesLayout::kLightResourceOffset, 0, 4);
    }
    return b;
}

uint32 HandlerWord(const void* data, uint32 at)
{
    uint32 v;
    std::memcpy(&v, static_cast<const uint8*>(data) + at, 4);
    return v;
}

class ResourceTypeTest : public test::ResolveFixture
{
protected:
    ResolveObject* LoadFile(const std::string& name, content::DrmBuilder& b)
    {
        ResolveObject* o = Resolve::Load(Write(name, b).c_str());
        EXPECT_TRUE(PumpUntilLoaded(o));
        EXPECT_FALSE(o->HasFailed());
        return o;
    }
    LightResourceType* Lights() { return dynamic_cast<LightResourceType*>(GetResourceTypeHandler(RESOURCE_TYPE_LIGHT)); }

    test::MaterialRenderDevice m_device;
};

TEST_F(ResourceTypeTest, StartUpRegistersTheFourHandlersAndBadIndicesAreRefused)
{
    EXPECT_NE(nullptr, dynamic_cast<SoundResourceType*>(GetResourceTypeHandler(RESOURCE_TYPE_SOUND)));
    EXPECT_NE(nullptr, Lights());
    EXPECT_NE(nullptr, dynamic_cast<CameraResourceType*>(GetResourceTypeHandler(RESOURCE_TYPE_CAMERA)));
    EXPECT_NE(nullptr, dynamic_cast<CameraShakeResourceType*>(GetResourceTypeHandler(RESOURCE_TYPE_CAMERA_SHAKE)));
    uint32 registered = 0;
    for (uint32 i = 0; i < MAX_RESOURCE_TYPES; ++i)
        registered += GetResourceTypeHandler(i) ? 1 : 0;
    EXPECT_EQ(4u, registered);

    test::ScopedAssertRecorder asserts;
    HookCounts counts;
    CountingHandler stray(&counts);
    RegisterResourceTypeHandler(MAX_RESOURCE_TYPES, &stray);
    EXPECT_EQ(nullptr, GetResourceTypeHandler(MAX_RESOURCE_TYPES));
    EXPECT_ASSERT_COUNT(asserts, 2);
    EXPECT_ASSERTED(asserts, "index < MAX_RESOURCE_TYPES");
}

TEST_F(ResourceTypeTest, DesignDataOfEachTypeReachItsHandlersHooks)
{
    // The start-up's own types and one more, each swapped for a counter; type
    // 60 has no handler and loads without any hook.
    const uint32 kTypes[] = {RESOURCE_TYPE_SOUND, RESOURCE_TYPE_CAMERA, RESOURCE_TYPE_CAMERA_SHAKE, 50};
    std::map<uint32, HookCounts> counts;
    for (uint32 type : kTypes)
        Replace(type, KIV_NEW(CountingHandler, kMemTagMisc, &counts[type]));

    content::DrmBuilder b;
    uint32 id = 800;
    for (uint32 type : kTypes)
        b.AddVUVSection("v" + std::to_string(type), id++, 1, type, content::Bytes(12, uint8(type)));
    b.AddVUVSection("unhooked", id, 1, 60, content::Bytes(12, 60));
    b.SetPrimary("unhooked");
    ResolveObject* o = LoadFile("designdata", b);
    EXPECT_NE(nullptr, VUVDataSection::GetData(id));
    for (uint32 type : kTypes)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(1, counts[type].relocated);
        EXPECT_EQ(1, counts[type].loaded);
        EXPECT_EQ(0, counts[type].unloaded);
    }
    Resolve::ReleaseHandle(o);
    for (uint32 type : kTypes)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(1, counts[type].unloaded);
    }
    EXPECT_EQ(0u, VUVDataSection::GetNumEntries());
}

TEST_F(ResourceTypeTest, ALightGetsItsTextureAddressAndARenderLightUntilUnloaded)
{
    content::DrmBuilder b;
    b.AddSection("tex", {SECTION_TEXTURE, 300, 1, 1, 5}, content::Bytes(64, 2));
    b.AddVUVSection("light", 900, 1, RESOURCE_TYPE_LIGHT, LightRecord(300));
    b.SetPrimary("light");
    ResolveObject* o = LoadFile("light", b);

    const void* props = VUVDataSection::GetData(900);
    ASSERT_NE(nullptr, props);
    ResolveSection* textures = GetSectionHandler(SECTION_TEXTURE);
    const void* texture = textures->GetBaseResourcePointer(textures->FindResource(300));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(uint32(reinterpret_cast<uintptr_t>(texture)), HandlerWord(props, LightPropertiesLayout::kTextureOffset));
    ASSERT_EQ(1u, m_device.m_lights.size());
    // The device saw the record with the address already in place.
    EXPECT_EQ(uint32(reinterpret_cast<uintptr_t>(texture)),
              HandlerWord(m_device.m_lights[0]->properties.data(), LightPropertiesLayout::kTextureOffset));
    ILightResource* light = Lights()->GetLight(900);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(uint32(reinterpret_cast<uintptr_t>(light)), HandlerWord(props, LightPropertiesLayout::kLightResourceOffset));

    // Announced again: the first light goes, a new one takes its place.
    EXPECT_TRUE(VUVDataSection::Reannounce(900));
    ASSERT_EQ(2u, m_device.m_lights.size());
    EXPECT_TRUE(m_device.m_lights[0]->released);
    EXPECT_EQ(1u, m_device.CountLiveLights());

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(0u, m_device.CountLiveLights());
    EXPECT_EQ(nullptr, Lights()->GetLight(900));
}

TEST_F(ResourceTypeTest, LightsThatCannotBeMadeLoadAndUnloadCleanly)
{
    struct Case
    {
        const char* what;
        uint32 size;
        bool refuse;
        size_t asserts;
        size_t lights;
    } kCases[] = {
        {"texture not resident", LightPropertiesLayout::kSize, false, 0, 1},
        {"device makes no light", LightPropertiesLayout::kSize, true, 0, 0},
        {"record too short", 100, false, 1, 0},
    };
    uint32 id = 910;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        m_device.m_refuseLights = c.refuse;
        const size_t before = m_device.m_lights.size();
        content::DrmBuilder b;
        b.AddVUVSection("light", id, 1, RESOURCE_TYPE_LIGHT, LightRecord(12345, c.size));
        b.SetPrimary("light");
        test::ScopedAssertRecorder asserts;
        ResolveObject* o = LoadFile("light" + std::to_string(id), b);
        EXPECT_ASSERT_COUNT(asserts, c.asserts);
        EXPECT_EQ(c.lights, m_device.m_lights.size() - before);
        const void* props = VUVDataSection::GetData(id);
        ASSERT_NE(nullptr, props);
        if (c.size >= LightPropertiesLayout::kSize)
        {
            EXPECT_EQ(0u, HandlerWord(props, LightPropertiesLayout::kTextureOffset));
            EXPECT_EQ(uint32(reinterpret_cast<uintptr_t>(Lights()->GetLight(id))),
                      HandlerWord(props, LightPropertiesLayout::kLightResourceOffset));
        }
        Resolve::ReleaseHandle(o);
        EXPECT_EQ(0u, m_device.CountLiveLights());
        ++id;
    }
}

TEST_F(ResourceTypeTest, AValueTheFileCarriesAtTheLightFieldIsNeverTakenForALight)
{
    // Byte 432 of the file holds a value that is not a light; the hooks never
    // ran (no render device), so unloading must not touch it.
    RenderDevice::Set(nullptr);
    content::Bytes record = LightRecord(0);
    const uint32 junk = 0xDEADBEE0;
    std::memcpy(record.data() + LightPropertiesLayout::kLightResourceOffset, &junk, 4);
    Lights()->HandleResourceUnloaded(920); // not loaded at all
    content::DrmBuilder b;
    b.AddVUVSection("light", 920, 1, RESOURCE_TYPE_LIGHT, record);
    b.SetPrimary("light");
    ResolveObject* o = LoadFile("junklight", b);
    EXPECT_EQ(0u, HandlerWord(VUVDataSection::GetData(920), LightPropertiesLayout::kLightResourceOffset));
    Resolve::ReleaseHandle(o);
    RenderDevice::Set(&m_device);
}

// What the light live-edit callbacks told the light manager and the notifier.
struct LightEvents : LightManager, IGameNotifier
{
    std::vector<std::string> log;
    std::vector<const void*> properties; // of each AddLight
    void AddLight(void* instance, const void* props) override
    {
        log.push_back("add " + Name(instance));
        properties.push_back(props);
    }
    void RemoveLight(void* instance) override { log.push_back("remove " + Name(instance)); }
    void LightInstanceChanged(void* instance) override { log.push_back("changed " + Name(instance)); }
    void LightResourceChanged(ILightResource* light) override
    {
        KIV_UNUSED(light);
        log.push_back("resource");
    }
    void OnLightResourceChanged(ILightResource* light) override
    {
        KIV_UNUSED(light);
        log.push_back("notified");
    }
    std::string Name(void* instance) const { return instance == a ? "a" : instance == b ? "b" : "?"; }
    uint8 a[96] = {};
    uint8 b[96] = {};
};

class LightCallbackTest : public ResourceTypeTest
{
protected:
    void SetUp() override
    {
        ResourceTypeTest::SetUp();
        LightManager::Set(&m_events);
        IGameNotifier::SetInstance(&m_events);
        // Message 32: header, batch id 0, the resource id.
        const uint32 words[4] = {32u | (8u << 16), 11, 0, kLight};
        std::memcpy(m_message, words, sizeof(words));
    }
    void TearDown() override
    {
        LightManager::Set(nullptr);
        IGameNotifier::SetInstance(nullptr);
        ResourceTypeTest::TearDown();
    }
    ResolveObject* LoadLight()
    {
        content::DrmBuilder b;
        b.AddVUVSection("light", kLight, 1, RESOURCE_TYPE_LIGHT, LightRecord(0));
        b.SetPrimary("light");
        return LoadFile("cblight", b);
    }
    void Call(const char* name, uint32 change, void* item, void* changed = nullptr, uint32 state = kResourceStateLoaded)
    {
        BinaryObjectCallback* c = BinaryObjectCallbacks::Get().FindCallbackByName(name);
        ASSERT_NE(nullptr, c);
        c->m_function(name, change, 0, m_message, state, changed ? changed : item, 0, 32, item, 0);
    }

    enum : uint32
    {
        kLight = 930,
    };
    LightEvents m_events;
    uint8 m_message[16];
};

TEST_F(LightCallbackTest, CallbacksAreRegisteredOnceByNameInAnyCase)
{
    const char* const kNames[] = {"LightResourceUpdate", "lightinstancelistupdate", "LIGHTINSTANCEUPDATE",
                                  "OldLightInstanceListUpdate", "OldLightInstanceUpdate"};
    for (const char* name : kNames)
    {
        SCOPED_TRACE(name);
        EXPECT_NE(nullptr, BinaryObjectCallbacks::Get().FindCallbackByName(name));
    }
    // The light callbacks come in their registration order.
    const char* const kOrder[] = {"LightResourceUpdate", "OldLightInstanceListUpdate", "OldLightInstanceUpdate",
                                  "LightInstanceListUpdate", "LightInstanceUpdate"};
    std::vector<std::string> lights;
    for (const BinaryObjectCallback* c = BinaryObjectCallbacks::Get().GetFirst(); c; c = c->m_pNext)
        if (std::strstr(c->m_pName, "Light"))
            lights.push_back(c->m_pName);
    EXPECT_EQ(std::vector<std::string>(std::begin(kOrder), std::end(kOrder)), lights);

    test::ScopedAssertRecorder asserts;
    BinaryObjectCallback twin = {"lightResourceUpdate", nullptr, nullptr};
    BinaryObjectCallbacks::Get().Register(&twin);
    BinaryObjectCallbacks::Get().Remove(&twin);
    EXPECT_ASSERT_COUNT(asserts, 2);
    EXPECT_ASSERTED(asserts, "!FindCallbackByName(pCallback->m_pName)");
    EXPECT_ASSERTED(asserts, "removed");
    EXPECT_NE(&twin, BinaryObjectCallbacks::Get().FindCallbackByName("lightResourceUpdate"));
}

TEST_F(LightCallbackTest, AnEditedLightIsReinitialisedAndAnnounced)
{
    ResolveObject* o = LoadLight();
    ASSERT_EQ(1u, m_device.m_lights.size());
    Call("LightResourceUpdate", kChangePostModify, nullptr, nullptr, kResourceStateRelocated);
    EXPECT_EQ(0, m_device.m_lights[0]->updates);
    Call("LightResourceUpdate", kChangePostModify, nullptr);
    EXPECT_EQ(1, m_device.m_lights[0]->updates);
    EXPECT_EQ((std::vector<std::string>{"resource", "notified"}), m_events.log);
    Resolve::ReleaseHandle(o);
}

TEST_F(LightCallbackTest, AnEditOfALightWithoutARenderLightIsAnAssertion)
{
    m_device.m_refuseLights = true;
    ResolveObject* o = LoadLight();
    test::ScopedAssertRecorder asserts;
    Call("LightResourceUpdate", kChangePostModify, nullptr);
    EXPECT_ASSERT_COUNT(asserts, 1);
    EXPECT_ASSERTED(asserts, "props.pLightResource");
    EXPECT_TRUE(m_events.log.empty());
    Resolve::ReleaseHandle(o);
}

TEST_F(LightCallbackTest, InstanceListEditsAddRemoveAndIgnoreTheInstanceBeingDeleted)
{
    ResolveObject* o = LoadLight();
    const char* const kLists[][2] = {{"LightInstanceListUpdate", "LightInstanceUpdate"},
                                     {"OldLightInstanceListUpdate", "OldLightInstanceUpdate"}};
    for (const auto& names : kLists)
    {
        SCOPED_TRACE(names[0]);
        m_events.log.clear();
        m_events.properties.clear();
        Call(names[0], kChangePostInsert, m_events.a);
        Call(names[0], kChangePreDelete, m_events.b);
        Call(names[1], kChangePostModify, m_events.b); // being deleted: ignored
        Call(names[1], kChangePostModify, m_events.a);
        Call(names[0], kChangePostDelete, m_events.b);
        Call(names[1], kChangePostModify, m_events.b);
        EXPECT_EQ((std::vector<std::string>{"add a", "remove b", "changed a", "changed b"}), m_events.log);
        ASSERT_EQ(1u, m_events.properties.size());
        EXPECT_EQ(VUVDataSection::GetData(kLight), m_events.properties[0]);

        test::ScopedAssertRecorder asserts;
        Call(names[0], kChangePostDelete, m_events.b); // nothing being deleted
        EXPECT_ASSERT_COUNT(asserts, 1);
    }
    // An older instance whose field at byte 80 changed is filed again.
    m_events.log.clear();
    Call("OldLightInstanceUpdate", kChangePostModify, m_events.a, m_events.a + 80);
    EXPECT_EQ((std::vector<std::string>{"remove a", "add a"}), m_events.log);
    Resolve::ReleaseHandle(o);
}
} // namespace
} // namespace kiv
