/*
 * Renders release health as one HTML page with inline CSS and SVG charts, using no script and no
 * outside resource. Each release becomes a section with a heading, totals and four charts, written
 * straight to the stream in order. Count and time charts are scaled to the largest value within
 * their own release, so bar lengths cannot be compared between releases; the entry share uses a
 * fixed scale from 0 to 100%. Exact or finer values are also kept in data-value attributes, apart
 * from the rounded geometry.
 */
#include "tools/launcher-pack/HealthPage.h"

#include <fmt/format.h>
#include <algorithm>
#include <string>

namespace game::packages::pack {

namespace {

// Pixels kept at the left of a bar chart for the row labels; the bars start at this x.
constexpr int LabelWidth = 150;
constexpr int RowHeight = 18;
// The widest an hour's column gets, so that a release with few hours does not fill the chart with
// a handful of broad blocks.
constexpr int MaxHourBar = 24;

// The class names here must match those the writers below put on their rects, as the colours come
// from nowhere else.
constexpr const char* Style = R"css(
body { font: 14px sans-serif; margin: 24px; color: #222; background: #fff; }
section { border-top: 1px solid #ccc; padding: 12px 0; }
h2 { font-size: 16px; margin: 0 0 6px; }
p { margin: 4px 0 8px; }
h3 { font-size: 13px; margin: 10px 0 4px; color: #555; font-weight: normal; }
svg { display: block; }
svg text { font: 12px sans-serif; fill: #333; }
.launches { fill: #c9d6e8; } .entries { fill: #2f6db5; }
.track { fill: #eee; } .interval { fill: #9cc59c; } .share { fill: #2e7d32; }
.cause { fill: #c0504d; } .p50 { fill: #4f81bd; } .p90 { fill: #f2a33a; } .p99 { fill: #9b59b6; }
)css";

// Covers element text and double-quoted attributes, the two places where it is used; a
// single-quoted attribute would need more. Each input character is handled once, so the ampersands
// it adds are not escaped again.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Maps a value to pixels in proportion to the largest one: 5 of 20 over a length of 120 gives 30.
// A chart whose values are all 0 has no scale, and the test avoids dividing by it. The product is
// formed in double, so large counts do not overflow.
double Scaled(std::int64_t value, std::int64_t largest, int length) {
    return largest <= 0 ? 0.0 : static_cast<double>(value) * length / static_cast<double>(largest);
}

void WriteHours(std::ostream& out, const ReleaseHealth& release) {
    const int count = static_cast<int>(release.Hours.size());
    // Columns share the chart's width but stay between 2 and 24 pixels. With too many hours for 2
    // pixels each, the SVG grows wider than ChartWidth.
    const int bar = count == 0 ? MaxHourBar : std::clamp(ChartWidth / count, 2, MaxHourBar);
    // Only launches set the scale, and both bars use it, so the dark part shows directly what
    // portion of the light one reached the entry.
    std::int64_t busiest = 0;
    for (const HourCount& hour : release.Hours) busiest = std::max(busiest, hour.Launches);
    out << fmt::format(
        "<h3>launches per hour (light) and those that reached the entry (dark), {} to {}</h3>\n",
        release.Hours.empty() ? "" : Escaped(release.Hours.front().Hour),
        release.Hours.empty() ? "" : Escaped(release.Hours.back().Hour));
    out << fmt::format("<svg class=\"hours\" width=\"{}\" height=\"{}\">\n", std::max(bar * count, 1),
                       ChartHeight);
    for (int i = 0; i < count; ++i) {
        const HourCount& hour = release.Hours[static_cast<std::size_t>(i)];
        // SVG paints later elements on top, so launches must come first or they would hide the
        // entries.
        for (auto [kind, value] :
             {std::pair{"launches", hour.Launches}, std::pair{"entries", hour.Entries}}) {
            const double height = Scaled(value, busiest, ChartHeight);
            // SVG's y grows downwards, so a bar standing on the bottom edge starts at ChartHeight
            // minus its height. One pixel of the column is left as a gap, which at the minimum of
            // 2 leaves a bar of 1.
            out << fmt::format(
                "<rect class=\"{}\" data-name=\"{}\" data-value=\"{}\" x=\"{}\" y=\"{:.3f}\" width=\"{}\" "
                "height=\"{:.3f}\"><title>{} {}: {}</title></rect>\n",
                kind, Escaped(hour.Hour), value, i * bar, ChartHeight - height, std::max(bar - 1, 1), height,
                Escaped(hour.Hour), kind, value);
        }
    }
    out << "</svg>\n";
}

// The shares are fractions from 0 to 1, multiplied by 100 for the text and by ChartWidth for the
// bars.
void WriteShare(std::ostream& out, const ReleaseHealth& release) {
    const ShareInterval share = release.EntryShare();
    out << fmt::format("<h3>reached the entry: {:.2f}% (95% interval {:.2f}% to {:.2f}%)</h3>\n",
                       100 * share.Share, 100 * share.Low, 100 * share.High);
    out << fmt::format("<svg class=\"share\" width=\"{}\" height=\"{}\">\n", ChartWidth, RowHeight * 2);
    out << fmt::format("<rect class=\"track\" x=\"0\" y=\"0\" width=\"{}\" height=\"{}\"/>\n", ChartWidth,
                       RowHeight * 2);
    // The interval covers the full 36-pixel height from Low to High. The share bar drawn after it
    // takes only the middle half, from 9 to 27, so the interval stays visible above and below it.
    out << fmt::format(
        "<rect class=\"interval\" data-value=\"{:.6f} {:.6f}\" x=\"{:.3f}\" y=\"0\" width=\"{:.3f}\" "
        "height=\"{}\"/>\n",
        share.Low, share.High, share.Low * ChartWidth, (share.High - share.Low) * ChartWidth, RowHeight * 2);
    out << fmt::format(
        "<rect class=\"share\" data-value=\"{:.6f}\" x=\"0\" y=\"{}\" width=\"{:.3f}\" height=\"{}\"/>\n",
        share.Share, RowHeight / 2, share.Share * ChartWidth, RowHeight);
    out << "</svg>\n";
}

// One labelled horizontal bar per row.
struct LabelledBar {
    // Written into the markup without escaping, so it must be a fixed class name from the style
    // sheet and never report data. Name and Label are escaped.
    std::string Class;
    std::string Name;
    std::string Label;
    std::int64_t Value;
};

// The caller passes the value that fills ChartWidth, since it alone knows which values set the
// scale.
void WriteBars(std::ostream& out, const char* chart, const std::vector<LabelledBar>& bars,
               std::int64_t largest) {
    // The extra 80 pixels leave room for the number printed after the longest bar. An empty list
    // still gets the height of one row.
    out << fmt::format("<svg class=\"{}\" width=\"{}\" height=\"{}\">\n", chart, LabelWidth + ChartWidth + 80,
                       std::max<std::size_t>(bars.size(), 1) * RowHeight);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const LabelledBar& bar = bars[i];
        const double width = Scaled(bar.Value, largest, ChartWidth);
        // Row 2 starts at 36: its texts have their baseline at 49, and its bar runs from 38 to 52,
        // leaving 2 pixels free at each side.
        const std::size_t y = i * RowHeight;
        out << fmt::format("<text x=\"0\" y=\"{}\">{}</text>\n", y + RowHeight - 5, Escaped(bar.Label));
        out << fmt::format(
            "<rect class=\"{}\" data-name=\"{}\" data-value=\"{}\" x=\"{}\" y=\"{}\" width=\"{:.3f}\" "
            "height=\"{}\"/>\n",
            bar.Class, Escaped(bar.Name), bar.Value, LabelWidth, y + 2, width, RowHeight - 4);
        out << fmt::format("<text x=\"{:.3f}\" y=\"{}\">{}</text>\n", LabelWidth + width + 4,
                           y + RowHeight - 5, bar.Value);
    }
    out << "</svg>\n";
}

void WriteCauses(std::ostream& out, const ReleaseHealth& release) {
    out << "<h3>first causes of the launches that did not reach the entry at once</h3>\n";
    if (release.Causes.empty()) {
        out << "<p>none</p>\n";
        return;
    }
    std::vector<LabelledBar> bars;
    std::int64_t commonest = 0;
    for (const auto& [cause, count] : release.Causes) {
        bars.push_back({"cause", cause, cause, count});
        commonest = std::max(commonest, count);
    }
    WriteBars(out, "causes", bars, commonest);
}

void WriteTimes(std::ostream& out, const ReleaseHealth& release) {
    out << "<h3>times in milliseconds: p50, p90, p99</h3>\n";
    std::vector<LabelledBar> bars;
    std::int64_t largest = 0;
    for (const MeasuredTimeName& time : MeasuredTimes) {
        const TimePercentiles& p = release.Time(time.Time);
        // A time without measurements has no percentiles to show, and bars of 0 would read as
        // instant. When this skips them all, the chart is replaced by a note.
        if (p.Measured == 0) continue;
        // p99 is enough for the scale, since p50 and p90 of the same measurements cannot exceed
        // it.
        largest = std::max(largest, p.P99);
        for (auto [name, value] : {std::pair{"p50", p.P50}, std::pair{"p90", p.P90}, std::pair{"p99", p.P99}})
            bars.push_back({name, time.Name, fmt::format("{} {}", time.Label, name), value});
    }
    if (bars.empty()) {
        out << "<p>not measured</p>\n";
        return;
    }
    WriteBars(out, "times", bars, largest);
}

void WriteRelease(std::ostream& out, const ReleaseHealth& release) {
    out << "<section class=\"release\">\n";
    // The first 8 characters are enough to tell builds apart by eye, and substr returns a shorter
    // id whole. These strings come from the reports, so each is escaped.
    out << fmt::format("<h2>{} &middot; tag {} &middot; core {} &middot; main {}</h2>\n",
                       Escaped(release.Key.Channel), Escaped(release.Key.Tag),
                       Escaped(release.Key.Core.substr(0, 8)), Escaped(release.Key.Main.substr(0, 8)));
    out << fmt::format(
        "<p>{} launches: {} reached the entry, {} fell back, {} refused, {} restarted, {} failed; {} needed "
        "a "
        "retry; {} bytes downloaded.</p>\n",
        release.Launches, release.Entries, release.Fallbacks, release.Refusals, release.Restarts,
        release.Failures, release.Retried, release.Bytes);
    WriteHours(out, release);
    WriteShare(out, release);
    WriteCauses(out, release);
    WriteTimes(out, release);
    out << "</section>\n";
}

}  // namespace

// Writes the releases in the order given, without sorting. An empty list still yields a complete
// page that says 0 releases.
void WriteHealthPage(std::ostream& out, const std::vector<ReleaseHealth>& releases,
                     std::string_view generated) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Release "
           "health</title>\n";
    out << "<style>" << Style << "</style>\n</head>\n<body>\n";
    out << fmt::format("<h1>Release health</h1>\n<p>{} releases, made {}.</p>\n", releases.size(),
                       Escaped(generated));
    for (const ReleaseHealth& release : releases) WriteRelease(out, release);
    out << "</body>\n</html>\n";
}

}  // namespace game::packages::pack
