#pragma once
// kiv::IMarkupManager: what the instance code tells the world markup (which
// lives above it) about instances whose models carry markup data: an instance
// comes, goes or changes. The world installs its implementation; the default
// hears nothing.

class Instance;

namespace kiv
{
class IMarkupManager
{
public:
    virtual ~IMarkupManager() {}
    virtual void AddInstance(Instance* instance, int index)
    {
        (void)instance;
        (void)index;
    }
    virtual void RemoveInstance(Instance* instance) { (void)instance; }
    virtual void RefreshInstance(Instance* instance) { (void)instance; }

    // The manager in use (never null); Set(null) installs the default.
    static IMarkupManager* Get();
    static void Set(IMarkupManager* manager);
};
} // namespace kiv
