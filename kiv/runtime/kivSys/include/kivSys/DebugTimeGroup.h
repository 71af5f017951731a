#pragma once
// kiv::DebugTimeGroup: a named set of debug-time records (kivSys/DebugTimer.h)
// that the debug display shows and the database turns over together. Groups are
// found or created by name when their first record is built, live as long as a
// record or a holder references them, and start disabled.
//
// A module can also gather records of other groups under a group of its own with
// a holder and a static, null-terminated entry array:
//
//   static const kiv::DebugTimeRecordEntry s_sceneRecords[] = {{&s_cull, 0}, {&s_draw, 0}, {nullptr, 0}};
//   static kiv::DebugTimeGroupHolder s_sceneGroup("kivScene entities", s_sceneRecords);
//
// Enabling such a group also enables the groups of the records it lists. A
// holder may also give each entry a label for the display (a parallel static
// array of texts; a null label shows the record's own name).
// Main thread only.

#include "kivSys/RCObject.h"

namespace kiv
{
class DebugTimeRecord;

// One entry of a holder's record array (8 bytes, the record first). The second
// word belongs to the display code.
struct DebugTimeRecordEntry
{
    DebugTimeRecord* m_record;
    uint32 m_displayWord;
};
static_assert(sizeof(DebugTimeRecordEntry) == 8, "record entries are 8 bytes");

class DebugTimeGroup : public RCObject
{
public:
    typedef void (*EnableHook)(DebugTimeGroup* group);

    // Use FindOrCreate. `name` follows the records' rule: heap texts are copied.
    explicit DebugTimeGroup(const char* name);
    // Unlinks the group from the group list.
    ~DebugTimeGroup() override;

    // The group named exactly `name`, or null.
    static DebugTimeGroup* Find(const char* name);
    // The group whose name equals `name` ignoring case, or null.
    static DebugTimeGroup* FindNoCase(const char* name);
    // The group named exactly `name`, created (memory tag "Debug", put at the front
    // of the group list) when there is none; null when it cannot be allocated.
    // The caller takes its own reference.
    static DebugTimeGroup* FindOrCreate(const char* name);
    // The group list, newest first.
    static DebugTimeGroup* GetFirst();
    DebugTimeGroup* GetNext() const { return m_next; }

    const char* GetName() const { return m_name; }
    bool IsEnabled() const { return m_enabled; }
    // On a change: stores it and calls the enable hook; when now enabled and the
    // database exists, enables the groups of the records in the record array and
    // asks the database to reset its records.
    void SetEnabled(bool enabled);

    // The group's records, newest first (DebugTimeRecord::GetNext walks on).
    DebugTimeRecord* GetFirstRecord() const { return m_records; }
    // The holder's null-terminated array, or null.
    const DebugTimeRecordEntry* GetRecordArray() const { return m_recordArray; }
    void SetRecordArray(const DebugTimeRecordEntry* entries) { m_recordArray = entries; }
    // The display label of entry `index` of the record array: its label when
    // the holder gave one, else the record's name (null past the array's end).
    const char* GetRecordLabel(uint32 index) const;
    void SetRecordLabels(const char* const* labels) { m_recordLabels = labels; }

    static void SetEnableHook(EnableHook hook);

private:
    void LinkRecord(DebugTimeRecord* record);
    void UnlinkRecord(DebugTimeRecord* record);

    const char* m_name;
    bool m_ownsName;
    bool m_enabled;
    DebugTimeRecord* m_records;
    const DebugTimeRecordEntry* m_recordArray;
    const char* const* m_recordLabels;  // parallel to m_recordArray, or null
    DebugTimeGroup* m_prev;
    DebugTimeGroup* m_next;

    friend class DebugTimeRecord;
};

// Keeps a group alive and attaches a static record array to it.
class DebugTimeGroupHolder
{
public:
    // `records` is a static array ending with a null record; `labels` (optional)
    // a static array with one label per record. Neither is copied.
    DebugTimeGroupHolder(const char* groupName, const DebugTimeRecordEntry* records,
                         const char* const* labels = nullptr);
    DebugTimeGroup* GetGroup() const { return m_group.Get(); }

private:
    RCPtr<DebugTimeGroup> m_group;
};
} // namespace kiv
