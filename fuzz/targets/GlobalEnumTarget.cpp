// The design-data enumerations ("globalenum_database"): the resource file
// (with the files it includes) is loaded through the real loader by the
// database, which checks its root and tables and copies their names; values
// asked for before the load are checked once it is in, every table is looked
// up by its type name and its values by their hashes, and the database is
// destroyed.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivScript/GlobalEnum.h"
#include "kivScript/GlobalEnumDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    const fuzz::FuzzFiles input(data, size);
    static fuzz::MemoryFileSystem s_files;
    s_files.Clear();
    s_files.SetChunkSize(256u << (hash % 8));
    s_files.AddAll(input);
    g_pFS = &s_files;
    Resolve::Init("");

    GlobalEnumDatabase::Create();
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    // Values the code names before the tables are in wait in the queue.
    for (const char* value : {"door_opened", "brassmoth_ping", ""})
    {
        GlobalEnum queued;
        queued.m_typeString = "event";
        queued.m_valueString = value;
        queued.m_hash = GlobalEnum::ComputeHash("event", value);
        db->QueuePending(queued);
    }
    GlobalEnumDatabase::Load("globalenum_database");
    db = GlobalEnumDatabase::Get();
    if (db)
    {
        for (uint32 t = 0; t < db->GetNumTables() && t < 64; ++t)
        {
            const char* type = db->GetTableTypeName(t);
            const int32 found = db->FindTable(type);
            if (found < 0)
                fuzz::Finding("a loaded table is not found by its own type name");
            db->FindInTable(uint32(found), hash);
            db->Find(GlobalEnum::ComputeHash(type, "door_opened"), type);
            db->Find(hash, nullptr);
        }
    }
    GlobalEnumDatabase::Destroy();

    for (uint32 i = 0; i < 100000 && s_files.IsBusy(); ++i)
        s_files.Update();
    if (s_files.IsBusy())
        fuzz::Finding("reads still run after the database was loaded");
    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
