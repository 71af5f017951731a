#pragma once
// Object sections for tests: images of object sections (record, design data
// and whatever else is appended) and of design-data sections, with their
// pointers; builders of the design data's lists; a fixture that loads such
// files with recording notifiers, hooks, object manager and animation
// information installed.

#include "kivResource/AnimationGlobalInfo.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/ObjectTrackerRegistry.h"
#include "kivResource/ObjectSection.h"
#include "kivResource/ObjectTypeHooks.h"
#include "kivResource/SectionTypes.h"

#include "testsupport/ResolveFixture.h"

#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
template <class T>
T GetAt(const void* p, uint32 at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(p) + at, sizeof(T));
    return v;
}

inline const uint8* PtrAt(const void* p, uint32 at)
{
    return reinterpret_cast<const uint8*>(uintptr_t(GetAt<uint32>(p, at)));
}

// One section being built: its bytes, the design data at a fixed offset in
// them, appended blocks, and pointers to offsets of this or another section.
class SectionImage
{
public:
    enum
    {
        kDesignBytes = 232,
        kModelBytes = 116,
    };

    SectionImage(std::string name, uint32 type, uint32 design, uint32 size)
        : m_name(std::move(name)), m_type(type), m_design(design), m_bytes(size, 0)
    {
    }

    // Appends `size` zero bytes, 4-aligned; answers their offset.
    uint32 Append(uint32 size)
    {
        const uint32 at = uint32(m_bytes.size());
        m_bytes.resize(at + ((size + 3) & ~3u), 0);
        return at;
    }
    uint32 AppendText(const char* text)
    {
        const uint32 at = Append(uint32(std::strlen(text)) + 1);
        std::memcpy(m_bytes.data() + at, text, std::strlen(text));
        return at;
    }
    template <class T>
    void Put(uint32 at, T v)
    {
        std::memcpy(m_bytes.data() + at, &v, sizeof(T));
    }
    // Byte `at` of the design data, as an offset of this section.
    uint32 Design(uint32 at) const { return m_design + at; }
    template <class T>
    void PutDesign(uint32 at, T v)
    {
        Put<T>(Design(at), v);
    }
    // The word at `at` points to offset `to` of this section.
    void Point(uint32 at, uint32 to) { PointInto(at, m_name, to); }
    // The word at `at` points to offset `to` of section `target` of the same file.
    void PointInto(uint32 at, const std::string& target, uint32 to)
    {
        Unpoint(at);
        m_pointers.push_back({at, target, to});
    }
    void Unpoint(uint32 at)
    {
        for (size_t i = m_pointers.size(); i-- > 0;)
            if (m_pointers[i].at == at)
                m_pointers.erase(m_pointers.begin() + long(i));
    }

    // A model with `bones` bones and a list of entries with `keys`; answers its offset.
    uint32 AddModel(uint32 bones, std::vector<uint16> keys = {})
    {
        const uint32 model = Append(kModelBytes);
        Put<uint32>(model, ObjectSection::kModelVersion);
        Put<uint32>(model + 4, bones);
        if (!keys.empty())
        {
            const uint32 list = Append(8 + 4 * uint32(keys.size()));
            Put<uint32>(list, uint32(keys.size()));
            for (size_t i = 0; i < keys.size(); ++i)
            {
                Put<uint16>(list + 8 + 4 * uint32(i), keys[i]);
                Put<uint16>(list + 10 + 4 * uint32(i), uint16(100 + keys[i]));
            }
            Point(model + 112, list);
        }
        return model;
    }
    // The model table of the design data: one slot per entry, 0 leaving the
    // slot empty. Answers the table's offset.
    uint32 SetModels(const std::vector<uint32>& models)
    {
        const uint32 table = Append(4 * uint32(models.size()));
        for (size_t i = 0; i < models.size(); ++i)
            if (models[i])
                Point(table + 4 * uint32(i), models[i]);
        PutDesign<uint16>(224, uint16(models.size()));
        Point(Design(228), table);
        return table;
    }

    // Adds the section and its pointers. Pointers into another section need
    // that section added first: add every section, then every image's pointers.
    void AddTo(content::DrmBuilder& b, uint32 id, uint32 version = 1) const
    {
        AddSection(b, id, version);
        AddPointers(b);
    }
    void AddSection(content::DrmBuilder& b, uint32 id, uint32 version = 1) const
    {
        b.AddSection(m_name, {m_type, id, version}, m_bytes);
    }
    void AddPointers(content::DrmBuilder& b) const
    {
        for (const Pointer& p : m_pointers)
            b.AddPointer(m_name, p.at, p.target, p.to);
    }

    const std::string& Name() const { return m_name; }
    content::Bytes& Bytes() { return m_bytes; }

private:
    struct Pointer
    {
        uint32 at;
        std::string target;
        uint32 to;
    };
    std::string m_name;
    uint32 m_type;
    uint32 m_design;
    content::Bytes m_bytes;
    std::vector<Pointer> m_pointers;
};

// One object section: the 104-byte record and, unless the design data come
// from elsewhere, the 232-byte design data after it (the record's first word
// points there).
class ObjectImage : public SectionImage
{
public:
    enum
    {
        kRecordBytes = 104,
        kDesign = kRecordBytes,
    };

    explicit ObjectImage(std::string name, bool withDesign = true)
        : SectionImage(std::move(name), SECTION_OBJECT, kDesign, kRecordBytes + (withDesign ? kDesignBytes : 0))
    {
        if (withDesign)
            Point(0, kDesign);
    }
};

// A design-data section (type 7): the design data from its byte 0.
class DesignImage : public SectionImage
{
public:
    explicit DesignImage(std::string name) : SectionImage(std::move(name), SECTION_VUV_DATA, 0, kDesignBytes) {}
};

struct BoneRange
{
    float weight;
    uint8 first, last;
};

struct BoneSet
{
    uint16 type;
    std::vector<BoneRange> ranges;
};

// The design data's bone sets (count at 160, entries at 164).
inline void AddBoneSets(SectionImage& image, const std::vector<BoneSet>& sets)
{
    const uint32 entries = image.Append(12 * uint32(sets.size()));
    for (size_t s = 0; s < sets.size(); ++s)
    {
        const uint32 e = entries + 12 * uint32(s);
        image.Put<uint16>(e, sets[s].type);
        image.Put<uint32>(e + 4, uint32(sets[s].ranges.size()));
        const uint32 ranges = image.Append(8 * uint32(sets[s].ranges.size()));
        for (size_t r = 0; r < sets[s].ranges.size(); ++r)
        {
            image.Put<float>(ranges + 8 * uint32(r), sets[s].ranges[r].weight);
            image.Put<uint8>(ranges + 8 * uint32(r) + 4, sets[s].ranges[r].first);
            image.Put<uint8>(ranges + 8 * uint32(r) + 5, sets[s].ranges[r].last);
        }
        if (!sets[s].ranges.empty())
            image.Point(e + 8, ranges);
    }
    image.PutDesign<uint32>(160, uint32(sets.size()));
    image.Point(image.Design(164), entries);
}

// The design data's soft accessories as {name, file name} (count at 148,
// entries at 152); null leaves the pointer empty. Answers the entries' offset.
inline uint32 AddSoftAccessories(SectionImage& image,
                                 const std::vector<std::pair<const char*, const char*>>& list)
{
    const uint32 entries = image.Append(8 * uint32(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].first)
            image.Point(entries + 8 * uint32(i), image.AppendText(list[i].first));
        if (list[i].second)
            image.Point(entries + 8 * uint32(i) + 4, image.AppendText(list[i].second));
    }
    image.PutDesign<uint32>(148, uint32(list.size()));
    image.Point(image.Design(152), entries);
    return entries;
}

// The design data's animation list {u16 id, s16 index} (count at 64, entries
// at 68), indices preset to 0x7777. Answers the list's offset.
inline uint32 AddAnimations(SectionImage& image, const std::vector<uint16>& ids)
{
    const uint32 list = image.Append(4 * uint32(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        image.Put<uint16>(list + 4 * uint32(i), ids[i]);
        image.Put<int16>(list + 4 * uint32(i) + 2, 0x7777);
    }
    image.PutDesign<uint16>(64, uint16(ids.size()));
    image.Point(image.Design(68), list);
    return list;
}

// A 16-bit chained list of two entries (the first with one extra word); the
// record's second word is to point at it. Answers its offset.
inline uint32 AddChainedList(SectionImage& image)
{
    const uint32 list = image.Append(8);
    const uint16 words[] = {0x1000, 0x1234, 0x0005, 0xFFFF};
    for (uint32 i = 0; i < 4; ++i)
        image.Put<uint16>(list + 2 * i, words[i]);
    return list;
}

// Names objects by id (field 102) as the object list would.
class NamingObjectManager : public ObjectTrackerRegistry
{
public:
    void InitObject(void* object) override
    {
        const auto it = m_names.find(GetAt<uint16>(object, 102));
        const char* name = it == m_names.end() ? nullptr : it->second.c_str();
        const uint32 word = uint32(uintptr_t(name));
        std::memcpy(static_cast<uint8*>(object) + 76, &word, 4);
    }
    const char* GetObjectName(uint32 id) override
    {
        const auto it = m_names.find(id);
        return it == m_names.end() ? "" : it->second.c_str();
    }
    std::map<uint32, std::string> m_names;
};

struct RecordingObjectNotifier : IGameNotifier
{
    void OnObjectLoaded(void* object) override { loaded.push_back(object); }
    void OnObjectUnloaded(void* object) override { unloaded.push_back(object); }
    std::vector<void*> loaded, unloaded;
};

// Records the hook calls in order ("fx", "game", "anim") and what the object
// manager's access entry 0 held at each.
struct RecordingObjectHooks : IObjectTypeHooks
{
    void OnEffectsObjectLoaded(void* object) override { Note("fx", object); }
    void OnGameObjectLoaded(void* object) override { Note("game", object); }
    void OnAnimationObjectUnloaded(void* object) override { Note("anim", object); }
    void Note(const char* what, void* object)
    {
        calls.push_back(what);
        objects.push_back(object);
        access.push_back(ObjectTrackerRegistry::Get()->GetObjectAccess(0));
    }
    std::vector<std::string> calls;
    std::vector<void*> objects, access;
};

class TestAnimationInfo : public AnimationGlobalInfo
{
public:
    TestAnimationInfo(uint32 count, std::vector<BoneSetMapEntry> map) : m_count(count), m_map(std::move(map)) {}
    bool IsLoaded() const override { return true; }
    uint32 GetBoneSetCount() const override { return m_count; }
    const BoneSetMapEntry* GetBoneSetMapList(uint32& count) const override
    {
        count = uint32(m_map.size());
        return m_map.empty() ? nullptr : m_map.data();
    }

private:
    uint32 m_count;
    std::vector<BoneSetMapEntry> m_map;
};

// Live blocks of the default allocator tagged "kivResource/Object" (records
// and the blocks they own); 0 where blocks carry no tags.
inline uint32 CountObjectBlocks()
{
    uint32 count = 0;
#if KIV_DEVELOPMENT
    for (Alloc::BlockIterator it(Alloc::GetDefaultAllocator()); it.GetAddress(); it.Next())
        count += std::strcmp(Alloc::GetMemTagName(Alloc::GetBlockTag(it.GetAddress())), "kivResource/Object") == 0;
#endif
    return count;
}

class ObjectSectionFixture : public ResolveFixture
{
protected:
    void SetUp() override
    {
        ResolveFixture::SetUp();
        ObjectTrackerRegistry::SetInstance(&m_manager);
        IGameNotifier::SetInstance(&m_notifier);
        IObjectTypeHooks::SetInstance(&m_hooks);
        AnimationGlobalInfo::SetInstance(nullptr);
        ObjectSection::ResetBoneSetRemap();
        ObjectSection::ClearNoticeObjectUnloaded();
    }
    void TearDown() override
    {
        EXPECT_EQ(0u, test::CountObjectBlocks()) << "every object and the blocks it owns are freed";
        ResolveFixture::TearDown();
        AnimationGlobalInfo::SetInstance(nullptr);
        IObjectTypeHooks::SetInstance(nullptr);
        IGameNotifier::SetInstance(nullptr);
        ObjectTrackerRegistry::SetInstance(nullptr);
        ObjectSection::ResetBoneSetRemap();
    }

    // Writes and loads a file of the given images (ids in order).
    ResolveObject* LoadObjects(const std::string& file,
                               const std::vector<std::pair<const ObjectImage*, uint32>>& objects)
    {
        content::DrmBuilder b;
        for (const auto& o : objects)
            o.first->AddTo(b, o.second);
        return LoadBuilt(file, b);
    }
    ResolveObject* LoadBuilt(const std::string& file, content::DrmBuilder& b)
    {
        ResolveObject* o = Resolve::Load(Write(file, b).c_str());
        EXPECT_TRUE(PumpUntilLoaded(o));
        return o;
    }
    uint8* Object(uint32 id)
    {
        return static_cast<uint8*>(GetSectionHandler(SECTION_OBJECT)->GetBaseResourcePointer(int32(id)));
    }

    NamingObjectManager m_manager;
    RecordingObjectNotifier m_notifier;
    RecordingObjectHooks m_hooks;
};
} // namespace test
} // namespace kiv
