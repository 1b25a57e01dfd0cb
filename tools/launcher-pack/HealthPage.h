// HealthPage: the health summary as one self-contained HTML page, readable without a network
// or scripts: per release, the launches per hour, the share that reached the entry with its 95%
// interval, the first causes and the percentiles of each time, as inline SVG charts.
//
// Each chart is drawn at one scale in CSS pixels (no viewBox), so a bar's rendered size is its
// value times the chart's scale:
//   svg.hours   one rect.launches and one rect.entries per hour, height = count / the release's
//               busiest hour * ChartHeight;
//   svg.share   rect.interval from Low to High and rect.share from 0 to Share, width = share *
//               ChartWidth;
//   svg.causes  one rect.cause per cause, width = count / the commonest cause's count * ChartWidth;
//   svg.times   one rect.pNN per time and percentile, width = value / the release's largest p99
//               * ChartWidth.
// Every bar carries its figure in data-value (and its hour, cause or time in data-name), so a
// reader or a test can tell which is which.
//
// Pure function.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "tools/launcher-pack/HealthSummary.h"

namespace game::packages::pack {

inline constexpr int ChartWidth = 480;
inline constexpr int ChartHeight = 120;

// `generated` is printed as when the page was made (a time text).
void WriteHealthPage(std::ostream& out, const std::vector<ReleaseHealth>& releases,
                     std::string_view generated);

}  // namespace game::packages::pack
