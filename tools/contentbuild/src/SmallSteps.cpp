#include "contentbuild/SmallSteps.h"

#include "contentwriter/BitmapWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/PadShockLibraryWriter.h"

namespace kiv
{
namespace contentbuild
{
bool BuildPadShock(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error)
{
    content::PadShockLibraryWriter writer;
    for (const std::string& path : sources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        for (const SourceBlock& block : file.GetBlocks())
        {
            SourceReader r(file, block);
            if (block.m_kind != "effect" || block.m_name.empty() || block.m_name.size() > 63)
                r.Error(0, "a force-feedback file holds [effect <name>] blocks (names up to 63 characters)");
            content::PadShockEffectDesc effect;
            effect.name = block.m_name;
            for (const SourceLine& line : block.m_lines)
            {
                if (line.m_key == "loop")
                    effect.loopMode = r.Bool("loop") ? 1 : 0;
                else if (line.m_key == "loop_range")
                {
                    if (r.Expect(line, 2))
                    {
                        r.ToFloat(line, 0, effect.loopStart);
                        r.ToFloat(line, 1, effect.loopEnd);
                    }
                }
                else if (line.m_key == "channel")
                {
                    content::PadShockChannel c;
                    if (r.Expect(line, 3))
                    {
                        if (line.m_values[0] != "linear" && line.m_values[0] != "steps")
                            r.Error(line.m_line, "a channel's kind is \"linear\" or \"steps\"");
                        c.kind = line.m_values[0] == "steps" ? 2 : 1;
                        r.ToFloat(line, 1, c.bias);
                        r.ToFloat(line, 2, c.scale);
                    }
                    effect.channels.push_back(c);
                }
                else if (line.m_key == "point")
                {
                    content::PadShockPoint p = {0.0f, 0.0f};
                    if (effect.channels.empty())
                        r.Error(line.m_line, "a point belongs to the channel above it");
                    else if (r.Expect(line, 2) && r.ToFloat(line, 0, p.time) && r.ToFloat(line, 1, p.value))
                        effect.channels.back().points.push_back(p);
                }
                else
                    r.Error(line.m_line, "unknown key \"" + line.m_key + "\" (loop, loop_range, channel, point)");
            }
            if (!r.Ok())
            {
                error = r.GetError();
                return false;
            }
            writer.AddEffect(effect);
        }
    }
    return WriteIfChanged(outRoot + "/" + ContentLayout::DataPath("padshock/padshocklib.tfb"), writer.Build(), error);
}

bool BuildLauncher(const std::string& outRoot, std::string& error)
{
    return WriteIfChanged(outRoot + "/" + ContentLayout::DataPath("launcher/background.bmp"),
                          content::BitmapWriter::MakeLauncherBackground().Build(), error);
}

bool BuildUnitList(const std::string& outRoot, const WorldInfo& world, std::string& error)
{
    content::IdMapWriter ids;
    for (size_t i = 1; i < world.m_units.size(); ++i)
        ids.Add(uint32_t(i), world.m_units[i]);
    return WriteIfChanged(outRoot + "/" + ContentLayout::AssetPath("unitlist.ids"), ids.Build(), error);
}
} // namespace contentbuild
} // namespace kiv
