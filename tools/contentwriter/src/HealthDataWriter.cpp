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

uint32_t PutInts(DataBlock& b, const std::vector<int32_t>& values)
{
    const uint32_t at = b.Append(4 * uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        b.Put<int32_t>(at + 4 * uint32_t(i), values[i]);
    return at;
}

uint32_t PutStates(DataBlock& b, const std::vector<HealthStateDesc>& states)
{
    const uint32_t at = b.Append(kStateBytes * uint32_t(states.size()));
    for (size_t i = 0; i < states.size(); ++i)
    {
        const HealthStateDesc& s = states[i];
        const uint32_t r = at + kStateBytes * uint32_t(i);
        b.Put<float>(r + 0, s.threshold);
        b.Put<float>(r + 8, s.healCooldown);
        b.Put<uint32_t>(r + 12, s.healEnterEvent);
        b.Put<uint32_t>(r + 16, s.healLeaveEvent);
        b.Put<uint8_t>(r + 20, s.halt ? 1 : 0);
        b.Put<float>(r + 24, s.damageCooldown);
        b.Put<uint32_t>(r + 28, s.damageEnterEvent);
        b.Put<uint32_t>(r + 32, s.damageLeaveEvent);
        for (uint32_t k = 0; k < 3; ++k)
        {
            b.Put<float>(r + 36 + 4 * k, s.regenDelay);
            b.Put<float>(r + 48 + 4 * k, s.regenTime);
        }
        b.Put<uint8_t>(r + 60, s.regenPast ? 1 : 0);
        b.Put<uint8_t>(r + 61, s.noDelayWhenHealed ? 1 : 0);
        b.Point(r + 84, b.AppendText(s.name));
    }
    return at;
}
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
    b.Put<float>(4, d.barHeight);
    if (!d.states.empty())
    {
        b.Put<uint32_t>(92, uint32_t(d.states.size()));
        b.Point(96, PutStates(b, d.states));
    }
    if (!d.injuredStates.empty())
    {
        b.Put<uint32_t>(104, uint32_t(d.injuredStates.size()));
        b.Point(108, PutStates(b, d.injuredStates));
    }
    if (!d.traits.empty())
    {
        const uint32_t at = b.Append(16 * uint32_t(d.traits.size()));
        for (size_t i = 0; i < d.traits.size(); ++i)
        {
            const uint32_t r = at + 16 * uint32_t(i);
            b.Put<uint16_t>(r + 0, d.traits[i].capability);
            b.Put<int32_t>(r + 4, d.traits[i].bonus);
            b.Put<float>(r + 8, d.traits[i].easy);
            b.Put<float>(r + 12, d.traits[i].hard);
        }
        b.Put<uint32_t>(32, uint32_t(d.traits.size()));
        b.Point(36, at);
    }
    b.Put<int32_t>(112, d.killAward1);
    b.Put<int32_t>(116, d.killAward2);
    b.Put<uint8_t>(120, d.friendlyFire ? 1 : 0);
    b.Put<float>(124, d.friendlyFireMult);
    b.Put<uint32_t>(128, d.friendlyFireAttackerEvent);
    b.Put<uint32_t>(132, d.friendlyFireVictimEvent);
    if (!d.friendlyFireExempt.empty())
    {
        b.Put<uint32_t>(136, uint32_t(d.friendlyFireExempt.size()));
        b.Point(140, PutInts(b, d.friendlyFireExempt));
    }
    b.Put<uint8_t>(144, d.useInstantDeath ? 1 : 0);
    if (!d.instantDeathTypes.empty())
    {
        b.Put<uint32_t>(148, uint32_t(d.instantDeathTypes.size()));
        b.Point(152, PutInts(b, d.instantDeathTypes));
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
                    b.Point(er + 12, b.AppendText(e.label));
                    if (!e.intactGroups.empty())
                    {
                        b.Put<uint32_t>(er + 16, uint32_t(e.intactGroups.size()));
                        b.Point(er + 20, PutInts(b, e.intactGroups));
                    }
                    if (!e.destroyedGroups.empty())
                    {
                        b.Put<uint32_t>(er + 24, uint32_t(e.destroyedGroups.size()));
                        b.Point(er + 28, PutInts(b, e.destroyedGroups));
                    }
                    b.Put<float>(er + 32, e.spawnChance);
                    b.Put<int32_t>(er + 36, e.material);
                    b.Put<int32_t>(er + 48, e.response);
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
