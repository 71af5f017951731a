#include "kivSave/SaveGameStore.h"

namespace kiv
{
namespace
{
ISaveGameStore* s_store = nullptr;
}

ISaveGameStore* ISaveGameStore::Get()
{
    return s_store;
}

void ISaveGameStore::Set(ISaveGameStore* store)
{
    s_store = store;
}
} // namespace kiv
