#include "contentwriter/DamageDataWriter.h"

namespace kiv
{
namespace content
{
namespace
{
// A parameter block (28 bytes) at `at` of `b`.
void PutParams(DataBlock& b, uint32_t at, int32_t option, const DamageParamsDesc& p)
{
    b.Put<int32_t>(at + 0, p.amountOrMin);
    if (option == 5)
    {
        b.Put<float>(at + 4, p.passPercent);
        b.Put<int32_t>(at + 8, p.passType);
        return;
    }
    b.Put<int32_t>(at + 4, p.max);
    b.Put<float>(at + 8, p.easyOffset);
    b.Put<float>(at + 12, p.hardOffset);
    b.Put<float>(at + 16, p.inputMin);
    b.Put<float>(at + 20, p.inputMax);
    if (!p.curve.empty())
    {
        const uint32_t points = b.Append(8 * uint32_t(p.curve.size()));
        for (size_t i = 0; i < p.curve.size(); ++i)
        {
            b.Put<float>(points + 8 * uint32_t(i), p.curve[i].first);
            b.Put<float>(points + 8 * uint32_t(i) + 4, p.curve[i].second);
        }
        const uint32_t record = b.Append(8);
        b.Put<uint32_t>(record, uint32_t(p.curve.size()));
        b.Point(record + 4, points);
        b.Point(at + 24, record);
    }
}
} // namespace

DataBlock DamageData(const DamageDesc& d)
{
    DataBlock b(72);
    b.Put<int32_t>(0, d.damageType);
    b.Put<int32_t>(4, d.armorOverride);
    b.Put<float>(8, d.armorPercent);
    b.Put<uint8_t>(12, d.needsTrait ? 1 : 0);
    b.Put<uint16_t>(14, d.trait);
    b.Put<int32_t>(16, d.option);
    PutParams(b, 20, d.option, d.params);
    b.Put<uint8_t>(48, d.startTimer ? 1 : 0);
    b.Put<uint32_t>(52, d.timeStartEvent);
    b.Put<uint32_t>(56, d.timeEndEvent);
    b.Put<uint8_t>(60, d.hitReact);
    if (!d.rows.empty())
    {
        const uint32_t rows = b.Append(16 * uint32_t(d.rows.size()));
        for (size_t r = 0; r < d.rows.size(); ++r)
        {
            const DamageRowDesc& row = d.rows[r];
            const uint32_t at = rows + 16 * uint32_t(r);
            b.Put<int32_t>(at, row.primKind);
            b.Put<int32_t>(at + 4, row.primId);
            b.Put<uint32_t>(at + 8, uint32_t(row.entries.size()));
            if (!row.entries.empty())
            {
                const uint32_t entries = b.Append(56 * uint32_t(row.entries.size()));
                for (size_t e = 0; e < row.entries.size(); ++e)
                {
                    const DamageEntryDesc& en = row.entries[e];
                    const uint32_t ea = entries + 56 * uint32_t(e);
                    b.Put<uint32_t>(ea, en.key);
                    b.Put<uint8_t>(ea + 4, en.override ? 1 : 0);
                    b.Put<uint8_t>(ea + 5, en.hitReact);
                    b.Put<int32_t>(ea + 8, en.damageType);
                    b.Put<int32_t>(ea + 12, en.option);
                    PutParams(b, ea + 16, en.option, en.params);
                }
                b.Point(at + 12, entries);
            }
        }
        b.Put<uint32_t>(64, uint32_t(d.rows.size()));
        b.Point(68, rows);
    }
    return b;
}
} // namespace content
} // namespace kiv
