// What the ready step makes of an object beyond its plain fields: soft
// accessories, default models, the animation list, the tool messages, the hooks
// and the access table, and what its release undoes; damaged pointers.

#include "ObjectSectionFixture.h"
#include "RecordingToolLink.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/SoftAccessory.h"

#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::AddAnimations;
using test::AddSoftAccessories;
using test::GetAt;
using test::ObjectImage;
using test::PtrAt;

// The offset of the section's last word: a range that starts there and is
// longer runs past the end.
uint32 LastWord(ObjectImage& image)
{
    return uint32(image.Bytes().size()) - 4;
}

class ObjectSectionReadyTest : public test::ObjectSectionFixture
{
};

TEST_F(ObjectSectionReadyTest, SoftAccessoryRecordsCarryTheirNames)
{
    ObjectImage image("dresser");
    AddSoftAccessories(image, {{"hat", "acc_hat"}, {"cape", "acc_cape"}, {nullptr, "acc_none"}, {"bare", nullptr}});
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadObjects("dresser", {{&image, 730}});
    const uint8* object = Object(730);
    ASSERT_NE(nullptr, object);
    const SoftAccessory* records = reinterpret_cast<const SoftAccessory*>(PtrAt(object, 80));
    ASSERT_NE(nullptr, records);
    EXPECT_EQ(4u, GetAt<uint32>(records, uint32(-4)));
    EXPECT_STREQ("hat", records[0].name);
    EXPECT_STREQ("acc_hat", records[0].m_DRMFilename);
    EXPECT_STREQ("cape", records[1].name);
    EXPECT_STREQ("acc_cape", records[1].m_DRMFilename);
    EXPECT_EQ(nullptr, records[2].name) << "a record without its name is left empty";
    EXPECT_EQ(nullptr, records[2].m_DRMFilename);
    EXPECT_EQ(nullptr, records[3].name);
    EXPECT_EQ(nullptr, records[3].m_DRMFilename);
    for (uint32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(nullptr, records[i].m_resolve);
        EXPECT_EQ(0, records[i].state);
        EXPECT_EQ(0u, records[i].m_enabledCount);
    }
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("soft accessory 2 lacks its name"));
    EXPECT_TRUE(asserts.Contains("soft accessory 3 lacks its name"));
#endif
    Resolve::ReleaseHandle(o);
}

// Nothing limits the number of soft accessories but the bytes that list them.
TEST_F(ObjectSectionReadyTest, ManySoftAccessoriesAreAllKept)
{
    ObjectImage image("rack");
    std::vector<std::string> names;
    for (uint32 i = 0; i < 300; ++i)
        names.push_back("a" + std::to_string(i));
    std::vector<std::pair<const char*, const char*>> list;
    for (const std::string& name : names)
        list.push_back({name.c_str(), name.c_str()});
    AddSoftAccessories(image, list);
    ResolveObject* o = LoadObjects("rack", {{&image, 736}});
    const SoftAccessory* records = reinterpret_cast<const SoftAccessory*>(PtrAt(Object(736), 80));
    ASSERT_NE(nullptr, records);
    EXPECT_EQ(300u, GetAt<uint32>(records, uint32(-4)));
    EXPECT_STREQ("a299", records[299].name);
    EXPECT_STREQ("a299", records[299].m_DRMFilename);
    Resolve::ReleaseHandle(o);
}

// A name that starts in the object's bytes must end there. The record is
// written straight to the handler with its pointers already absolute, so that
// the text can fill the allocation to its last byte.
TEST_F(ObjectSectionReadyTest, ASoftAccessoryNameRunningPastTheObjectIsRefused)
{
    ResolveSection* objects = GetSectionHandler(SECTION_OBJECT);
    const uint32 id = 735;
    bool resident = true;
    ASSERT_EQ(int32(id), objects->StartResource(id, uint16(1), 400u, resident));
    uint8* object = Object(id);
    ASSERT_NE(nullptr, object);
    const uint32 capacity = objects->GetResourceSize(int32(id));
    ASSERT_GE(capacity, 400u);
    std::vector<uint8> bytes(capacity, 0);
    auto put = [&](uint32 at, uint32 to) {
        const uint32 word = uint32(uintptr_t(object + to));
        std::memcpy(bytes.data() + at, &word, 4);
    };
    enum
    {
        kEntries = ObjectImage::kDesign + 232, // two {name, file name} pairs
        kText = kEntries + 16,                 // "ok"
    };
    put(0, ObjectImage::kDesign);
    const uint32 count = 2;
    std::memcpy(bytes.data() + ObjectImage::kDesign + 148, &count, 4);
    put(ObjectImage::kDesign + 152, kEntries);
    std::memcpy(bytes.data() + kText, "ok", 3);
    put(kEntries, kText);
    put(kEntries + 4, kText);
    std::memset(bytes.data() + capacity - 3, 'x', 3); // no ending 0 before the allocation ends
    put(kEntries + 8, kText);
    put(kEntries + 12, capacity - 3);
    EXPECT_EQ(capacity, objects->HandleResourceData(int32(id), bytes.data(), capacity, 0));

    test::ScopedTraceCapture trace;
    test::ScopedAssertRecorder asserts;
    objects->HandleResourceReady(int32(id), DRMSectionHeader());
    const SoftAccessory* records = reinterpret_cast<const SoftAccessory*>(PtrAt(object, 80));
    ASSERT_NE(nullptr, records);
    EXPECT_STREQ("ok", records[0].m_DRMFilename);
    EXPECT_EQ(nullptr, records[1].name);
    EXPECT_EQ(nullptr, records[1].m_DRMFilename);
    EXPECT_NE(std::string::npos, trace.Text().find("names of soft accessory 1 run past"));
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    objects->ReleaseResource(int32(id));
    EXPECT_EQ(nullptr, Object(id));
}

TEST_F(ObjectSectionReadyTest, AMissingModelBecomesTheDefaultObjectsFirstModel)
{
    ObjectImage fallback("fallback");
    fallback.SetModels({fallback.AddModel(2)});
    ObjectImage gappy("gappy");
    const uint32 own = gappy.AddModel(2);
    gappy.SetModels({own, 0, 0});
    ObjectImage lost("lost");
    lost.SetModels({lost.AddModel(2), 0});

    m_manager.SetDefaultObjectID(740);
    test::ScopedAssertRecorder asserts;
    ResolveObject* base = LoadObjects("fallback", {{&fallback, 740}});
    ResolveObject* o = LoadObjects("gappy", {{&gappy, 741}});
    const uint8* defaultModel = PtrAt(PtrAt(Object(740), 52), 0);
    ASSERT_NE(nullptr, defaultModel);
    const uint8* table = PtrAt(Object(741), 52);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(Object(741) + own, PtrAt(table, 0));
    EXPECT_EQ(defaultModel, PtrAt(table, 4));
    EXPECT_EQ(defaultModel, PtrAt(table, 8)) << "two gaps share the default without a duplicate report";
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("missing model '1' (out of 3 models)"));
    EXPECT_TRUE(asserts.Contains("missing model '2' (out of 3 models)"));
#endif

    // Without a loaded default object the slot stays empty.
    m_manager.SetDefaultObjectID(9999);
    ResolveObject* l = LoadObjects("lost", {{&lost, 742}});
    EXPECT_EQ(nullptr, PtrAt(PtrAt(Object(742), 52), 4));
    for (ResolveObject* f : {o, base, l})
        Resolve::ReleaseHandle(f);
}

TEST_F(ObjectSectionReadyTest, DuplicatedModelsAndWrongVersionsAreFatal)
{
    struct Case
    {
        const char* what;
        void (*build)(ObjectImage&);
        const char* fatal;
    } kCases[] = {
        {"one model in two slots",
         [](ObjectImage& i) {
             const uint32 model = i.AddModel(2);
             i.SetModels({i.AddModel(2), model, model});
         },
         "FATAL ERROR: object 'twin' is has duplicated models in slot 1 and 2"},
        {"a model of another version",
         [](ObjectImage& i) {
             const uint32 model = i.AddModel(2);
             i.Put<uint32>(model, 0x04C20452);
             i.SetModels({model});
         },
         "FATAL ERROR: model version (4C20452) for object 'twin' does not match the game version (4C20453)!"},
    };
    uint32 id = 745;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        m_manager.m_names[id] = "twin";
        ObjectImage image("twin");
        c.build(image);
        test::ScopedAssertRecorder asserts;
        ResolveObject* o = LoadObjects("twin" + std::to_string(id), {{&image, id}});
        ASSERT_NE(nullptr, Object(id));
        ASSERT_EQ(1u, asserts.Count());
        EXPECT_EQ(int(kAssertFatal), asserts.Get(0).m_kind);
        EXPECT_TRUE(asserts.Contains(c.fatal)) << asserts.Get(0).m_text;
        Resolve::ReleaseHandle(o);
        ++id;
    }
}

TEST_F(ObjectSectionReadyTest, TheAnimationTrackerResolvesTheAnimationList)
{
    ObjectImage image("dancer");
    AddAnimations(image, {0, 5, 7, 22000});
    content::DrmBuilder b;
    b.AddSection("anim", {SECTION_ANIMATION, 5}, content::Bytes(16, 1));
    image.AddTo(b, 750);
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadBuilt("dancer", b);
    const uint8* list = PtrAt(Object(750), 56);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(4u, GetAt<uint16>(Object(750), 48));
    const int16 expected[] = {-1, 5, -1, -1};
    for (uint32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], GetAt<int16>(list, 4 * i + 2));
    }
    // 7 is not loaded yet, which is no fault: objects may load first.
#if KIV_DEVELOPMENT
    ASSERT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("animID < 22000"));
#else
    EXPECT_EQ(0u, asserts.Count());
#endif
    Resolve::ReleaseHandle(o);
}

TEST_F(ObjectSectionReadyTest, ToolMessagesAnnounceLoadAndDump)
{
    test::RecordingToolLink link;
    test::ScopedTraceCapture trace;
    m_manager.m_names[760] = "Barrel";
    ObjectImage image("barrel");
    ResolveObject* o = LoadObjects("barrel", {{&image, 760}});
    ASSERT_NE(nullptr, Object(760));
    Resolve::ReleaseHandle(o);

    const std::vector<uint8> payload = {0xF8, 0x02, 0, 0, 'B', 'a', 'r', 'r', 'e', 'l', 0};
    std::vector<test::RecordingToolLink::Message> objectMessages;
    for (const auto& m : link.m_messages)
        if (m.id == 20 || m.id == 21)
            objectMessages.push_back(m);
#if KIV_DEVELOPMENT
    ASSERT_EQ(2u, objectMessages.size());
    for (uint32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(20 + i, objectMessages[i].id);
        EXPECT_EQ(0u, objectMessages[i].type) << "the record's field 36";
        EXPECT_EQ(payload, objectMessages[i].payload);
    }
    EXPECT_NE(std::string::npos,
              trace.Text().find("Loaded object: '$<Link Caption=\"Barrel\" Category=\"object\" ObjectName=\"Barrel\" "
                                "/>$' (id = 760)"));
    EXPECT_NE(std::string::npos, trace.Text().find("Dumping object: '$<Link Caption=\"Barrel\""));
#else
    EXPECT_TRUE(objectMessages.empty());
    EXPECT_NE(std::string::npos, trace.Text().find("Loaded object: Barrel (id = 760)"));
#endif
}

TEST_F(ObjectSectionReadyTest, HooksAccessTableAndReleaseUndoInOrder)
{
    EXPECT_EQ(0, m_manager.RegisterObjectAccess("BARREL"));
    m_manager.m_names[770] = "barrel";
    m_manager.m_names[771] = "noted";
    ObjectImage plain("barrel");
    plain.PutDesign<uint8>(28, 0xFF);
    plain.PutDesign<uint32>(0, 0x8000u);
    ObjectImage noted("noted");
    noted.PutDesign<uint32>(0, 1u << 27);

    ResolveObject* o = LoadObjects("barrel", {{&plain, 770}});
    uint8* object = Object(770);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0u, GetAt<uint32>(object + ObjectImage::kDesign, 0) & 0x8000u) << "byte 28 is 0xFF";
    EXPECT_EQ(770u, GetAt<uint16>(object, 102));
    const std::vector<std::string> loaded = {"fx", "game"};
    EXPECT_EQ(loaded, m_hooks.calls);
    ASSERT_EQ(2u, m_hooks.access.size());
    EXPECT_EQ(nullptr, m_hooks.access[0]) << "the access table is linked after the effects hook";
    EXPECT_EQ(object, m_hooks.access[1]);
    EXPECT_EQ(object, m_manager.GetObjectAccess(0));

    ObjectSection::SetCurrentObject(object);
    Resolve::ReleaseHandle(o);
    EXPECT_EQ("anim", m_hooks.calls.back());
    EXPECT_EQ(object, m_hooks.objects.back());
    EXPECT_EQ(nullptr, m_hooks.access.back()) << "the access table lets go before the animation hook";
    EXPECT_EQ(nullptr, m_manager.GetObjectAccess(0));
    EXPECT_EQ(nullptr, ObjectSection::GetCurrentObject());
    EXPECT_FALSE(ObjectSection::WasNoticeObjectUnloaded());

    ResolveObject* n = LoadObjects("noted", {{&noted, 771}});
    EXPECT_EQ(nullptr, m_manager.GetObjectAccess(0)) << "other names leave the entry alone";
    ObjectSection::SetCurrentObject(&m_manager);
    Resolve::ReleaseHandle(n);
    EXPECT_TRUE(ObjectSection::WasNoticeObjectUnloaded());
    EXPECT_EQ(static_cast<void*>(&m_manager), ObjectSection::GetCurrentObject()) << "another current object stays";
    ObjectSection::SetCurrentObject(nullptr);
}

// A pointer that starts in the object's own bytes must keep the whole range it
// leads to inside them (and be aligned); each case breaks one such range.
TEST_F(ObjectSectionReadyTest, DamagedPointersAreReportedAndSkipped)
{
    struct Case
    {
        const char* what;
        void (*damage)(ObjectImage&, uint32 model);
        const char* report;
        uint32 field;    // a field that shows what was skipped
        uint32 width;    // its width in bytes
        uint32 expected; // and its value
    } kCases[] = {
        {"design data at the section's end", [](ObjectImage& i, uint32) { i.Point(0, LastWord(i)); },
         "design data are misaligned or run past", 84, 2, 0},
        {"design data misaligned", [](ObjectImage& i, uint32) { i.Point(0, ObjectImage::kDesign + 2); },
         "design data are misaligned or run past", 84, 2, 0},
        {"model table at the section's end",
         [](ObjectImage& i, uint32) {
             i.Point(i.Design(228), LastWord(i));
             i.PutDesign<uint16>(224, 200);
         },
         "model table is misaligned or runs past", 46, 2, 0},
        {"model at the section's end",
         [](ObjectImage& i, uint32) {
             const uint32 table = uint32(i.Bytes().size()) - 4; // SetModels appends it last
             i.Point(table, LastWord(i));
         },
         "model 0 is misaligned or runs past", 46, 2, 1},
        {"model list count",
         [](ObjectImage& i, uint32 model) { i.Put<uint32>(model + ObjectImage::kModelBytes, 99999); },
         "list of model 0 is misaligned or runs past", 46, 2, 1},
        {"soft accessory count", [](ObjectImage& i, uint32) { i.PutDesign<uint32>(148, 200); },
         "soft accessories are misaligned or run past", 80, 4, 0},
        {"animation list at the section's end",
         [](ObjectImage& i, uint32) {
             i.Point(i.Design(68), LastWord(i));
             i.PutDesign<uint16>(64, 100);
         },
         "animation list is misaligned or runs past", 48, 2, 0},
        {"chained list without its end",
         [](ObjectImage& i, uint32) {
             const uint32 words = i.Append(8); // entries without extra words up to the end
             for (uint32 w = 0; w < 4; ++w)
                 i.Put<uint16>(words + 2 * w, 0x0001);
             i.Point(4, words);
         },
         "chained list runs past", 90, 2, 0},
    };
    uint32 id = 780;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ObjectImage image("hurt");
        const uint32 model = image.AddModel(2, {3, 1});
        AddAnimations(image, {0});
        AddSoftAccessories(image, {{"a", "b"}});
        image.SetModels({model});
        c.damage(image, model);
        test::ScopedTraceCapture trace;
        test::ScopedAssertRecorder asserts;
        ResolveObject* o = LoadObjects("hurt" + std::to_string(id), {{&image, id}});
        const uint8* object = Object(id);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(uint32(OBJECTTRACKER_LOADED), m_manager.TryGetObjectTracker(id)->objectStatus);
        EXPECT_NE(std::string::npos, trace.Text().find(c.report)) << trace.Text();
        EXPECT_EQ(c.expected, c.width == 4 ? GetAt<uint32>(object, c.field) : GetAt<uint16>(object, c.field));
#if KIV_DEVELOPMENT
        EXPECT_EQ(1u, asserts.Count());
#endif
        Resolve::ReleaseHandle(o);
        EXPECT_EQ(nullptr, Object(id));
        ++id;
    }
}
} // namespace
} // namespace kiv
