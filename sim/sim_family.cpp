#include "sim_family.h"

#include <algorithm>
#include <array>

namespace {

// clang-format off
// family, name, model code, both antennas, inverted squelch, short group form, encryption, equaliser, groups,
// firmware, band, calibration
const std::array<SimFamily, 4> kFamilies = {{
    {SimModel::synq7, "synq7", "7A2", true,  true,  false, false, false, 12, "105", {606000, 670000}, {42, 48, 192, 200}},
    {SimModel::synq8, "synq8", "8D1", false, false, false, true,  true,  16, "213", {470000, 542000}, {40, 44, 200, 204}},
    {SimModel::synq5, "synq5", "5B0", true,  true,  true,  false, false, 10, "102", {823000, 832000}, {32, 36, 184, 190}},
    {SimModel::synq6, "synq6", "A63", false, false, false, true,  false, 16, "301", {554000, 626000}, {48, 48, 208, 208}},
}};
// clang-format on

// Mixes group and channel into a small, fixed irregularity so presets are not on an even grid.
int presetJitterSteps(int group, int channel) {
  unsigned h = unsigned(group) * 2654435761u ^ unsigned(channel) * 40503u;
  h ^= h >> 13;
  return int(h % 8);
}

}  // namespace

const SimFamily& SimFamily::of(SimModel model) {
  for (const SimFamily& f : kFamilies)
    if (f.model == model) return f;
  return kFamilies[1];
}

std::optional<SimModel> SimFamily::fromName(QStringView name) {
  for (const SimFamily& f : kFamilies)
    if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) return f.model;
  return std::nullopt;
}

SimPresetTable::SimPresetTable(const SimFamily& family, const SimBand& band, bool evenlySpaced) {
  // Channels spread over the band with a margin at each end; each group is shifted so groups do not repeat.
  const int marginSteps = std::min(20, band.stepCount() / 10);
  const int usable = std::max(1, band.stepCount() - 2 * marginSteps);
  const int lastSteps = band.startSteps() + band.stepCount() - marginSteps;
  for (int g = 1; g <= family.groupCount; ++g) {
    const int count = 16 - ((g - 1) * 3) % 9;  // 16, 13, 10, 16, ...: a few groups hold fewer channels
    const int spacing = std::max(1, usable / count);
    const int shift = ((g - 1) * 55) % std::max(1, spacing - 8);
    QList<int> channels;
    for (int c = 1; c <= count; ++c) {
      const int jitter = evenlySpaced ? 0 : presetJitterSteps(g, c);
      const int steps = band.startSteps() + marginSteps + (c - 1) * spacing + shift + jitter;
      channels.append(std::min(steps, lastSteps));
    }
    _groups.append(channels);
  }
}

int SimPresetTable::channelCount(int group) const {
  if (group < 1 || group > _groups.size()) return 0;
  return int(_groups[group - 1].size());
}

int SimPresetTable::steps(int group, int channel) const {
  if (channel < 1 || channel > channelCount(group)) return 0;
  return _groups[group - 1][channel - 1];
}
