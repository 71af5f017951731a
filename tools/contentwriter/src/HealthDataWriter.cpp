#include "contentwriter/HealthDataWriter.h"

namespace kiv
{
namespace content
{
namespace
{
enum : uint32_t
{
    kHealthBytes = 156,
    kStateBytes = 88,
    kDefBytes = 72,
    kProfileBytes = 28,
    kEntryBytes = 64,
};
} // namespace

DataBlock HealthData(const HealthDesc& d)
{
    DataBlock b(kHealthBytes);
    b.Put<int32_t>(8, d.hitPoints);
    b.Put<float>(12, d.easy);
    b.Put<float>(16, d.hard);
    b.Put<int32_t>(20, d.maxHitPoints);
    b.Put<float>(24, d.maxEasy);
    b.Put<float>(28, d.maxHard);
    b.Put<uint8_t>(40, d.forward ? 1 : 0);
    b.Put<int32_t>(44, d.forwardSection);
    b.Put<uint8_t>(48, d.forwardAlsoSelf ? 1 : 0);
    b.Put<uint8_t>(68, d.useHitReacts ? 1 : 0);
    b.Put<int32_t>(80, d.defaultHitReact);
    if (!d.states.empty())
    {
        const uint32_t at = b.Append(kStateBytes * uint32_t(d.states.size()));
        for (size_t i = 0; i < d.states.size(); ++i)
        {
            const HealthStateDesc& s = d.states[i];
            const uint32_t r = at + kStateBytes * uint32_t(i);
            b.Put<float>(r + 0, s.threshold);
            b.Put<float>(r + 8, s.healCooldown);
            b.Put<uint8_t>(r + 20, s.halt ? 1 : 0);
            b.Put<float>(r + 24, s.damageCooldown);
            for (uint32_t k = 0; k < 3; ++k)
            {
                b.Put<float>(r + 36 + 4 * k, s.regenDelay);
                b.Put<float>(r + 48 + 4 * k, s.regenTime);
            }
            b.Put<uint8_t>(r + 60, s.regenPast ? 1 : 0);
            b.Point(r + 84, b.AppendText(s.name));
        }
        b.Put<uint32_t>(92, uint32_t(d.states.size()));
        b.Point(96, at);
    }
    if (!d.armorDefs.empty())
    {
        const uint32_t at = b.Append(kDefBytes * uint32_t(d.armorDefs.size()));
        for (size_t i = 0; i < d.armorDefs.size(); ++i)
        {
            const ArmorDefDesc& a = d.armorDefs[i];
            const uint32_t r = at + kDefBytes * uint32_t(i);
            b.Put<uint8_t>(r + 0, a.useMultipliers ? 1 : 0);
            b.Put<int32_t>(r + 4, a.combineMode);
            if (!a.typeMultipliers.empty())
            {
                const uint32_t list = b.Append(8 * uint32_t(a.typeMultipliers.size()));
                for (size_t k = 0; k < a.typeMultipliers.size(); ++k)
                {
                    b.Put<int32_t>(list + 8 * uint32_t(k), a.typeMultipliers[k].first);
                    b.Put<float>(list + 8 * uint32_t(k) + 4, a.typeMultipliers[k].second);
                }
                b.Put<uint32_t>(r + 8, uint32_t(a.typeMultipliers.size()));
                b.Point(r + 12, list);
            }
            b.Put<uint8_t>(r + 32, a.breakable ? 1 : 0);
            b.Put<int32_t>(r + 36, a.armorHealth);
            b.Put<int32_t>(r + 40, a.damageOption);
            b.Put<float>(r + 44, a.absorbPercent);
            b.Point(r + 60, b.AppendText(a.name));
            b.Put<uint8_t>(r + 65, a.canNotKill ? 1 : 0);
            b.Put<float>(r + 68, a.canNotKillDuration);
        }
        b.Put<uint32_t>(52, uint32_t(d.armorDefs.size()));
        b.Point(56, at);
    }
    if (!d.profiles.empty())
    {
        const uint32_t at = b.Append(kProfileBytes * uint32_t(d.profiles.size()));
        for (size_t i = 0; i < d.profiles.size(); ++i)
        {
            const PrimProfileDesc& p = d.profiles[i];
            const uint32_t r = at + kProfileBytes * uint32_t(i);
            b.Put<uint8_t>(r + 0, p.enabled ? 1 : 0);
            b.Put<int32_t>(r + 4, p.matchMode);
            if (p.matchMode == 1)
                b.Put<int32_t>(r + 8, p.hprimId);
            else if (!p.collisionList.empty())
            {
                const uint32_t list = b.Append(4 * uint32_t(p.collisionList.size()));
                for (size_t k = 0; k < p.collisionList.size(); ++k)
                {
                    b.Put<int16_t>(list + 4 * uint32_t(k), p.collisionList[k].first);
                    b.Put<int16_t>(list + 4 * uint32_t(k) + 2, p.collisionList[k].second);
                }
                b.Point(r + 8, list);
                b.Put<uint32_t>(r + 12, uint32_t(p.collisionList.size()));
            }
            if (!p.entries.empty())
            {
                const uint32_t entries = b.Append(kEntryBytes * uint32_t(p.entries.size()));
                for (size_t k = 0; k < p.entries.size(); ++k)
                {
                    const ArmorEntryDesc& e = p.entries[k];
                    const uint32_t er = entries + kEntryBytes * uint32_t(k);
                    b.Put<int32_t>(er + 0, e.definition);
                    b.Put<uint8_t>(er + 4, e.presentAtSpawn ? 1 : 0);
                    b.Point(er + 8, b.AppendText(e.name));
                    b.Put<float>(er + 32, e.spawnChance);
                    if (!e.excludedTypes.empty())
                    {
                        const uint32_t list = b.Append(4 * uint32_t(e.excludedTypes.size()));
                        for (size_t t = 0; t < e.excludedTypes.size(); ++t)
                            b.Put<int32_t>(list + 4 * uint32_t(t), e.excludedTypes[t]);
                        b.Put<uint32_t>(er + 52, uint32_t(e.excludedTypes.size()));
                        b.Point(er + 56, list);
                    }
                }
                b.Put<uint32_t>(r + 16, uint32_t(p.entries.size()));
                b.Point(r + 20, entries);
            }
            b.Point(r + 24, b.AppendText(p.name));
        }
        b.Put<uint32_t>(60, uint32_t(d.profiles.size()));
        b.Point(64, at);
    }
    if (!d.hitReacts.empty())
    {
        const uint32_t at = b.Append(16 * uint32_t(d.hitReacts.size()));
        for (size_t i = 0; i < d.hitReacts.size(); ++i)
        {
            b.Put<int32_t>(at + 16 * uint32_t(i), d.hitReacts[i].hitReact);
            b.Put<int32_t>(at + 16 * uint32_t(i) + 4, d.hitReacts[i].damageType);
            b.Put<float>(at + 16 * uint32_t(i) + 8, d.hitReacts[i].lower);
            b.Put<float>(at + 16 * uint32_t(i) + 12, d.hitReacts[i].upper);
        }
        b.Put<uint32_t>(72, uint32_t(d.hitReacts.size()));
        b.Point(76, at);
    }
    return b;
}
} // namespace content
} // namespace kiv
