// launcher-pack reports [LOG...]: the remote reports of a release's nginx log sink, one decoded
// JSON object per line (standard input when no file is named), for reading or for jq:
//   launcher-pack reports reports.log | jq -r '.report.message'
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tools/launcher-pack/ReportLog.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

void DecodeLogs(const std::vector<std::string>& logs) {
    std::size_t skipped = 0;
    if (logs.empty()) skipped = DecodeReportLog(std::cin, std::cout, std::cerr);
    for (const std::string& path : logs) {
        std::ifstream log(path);
        if (!log) throw std::runtime_error("cannot open " + path);
        skipped += DecodeReportLog(log, std::cout, std::cerr);
    }
    std::cout.flush();
    if (skipped != 0) throw std::runtime_error(std::to_string(skipped) + " lines are not reports");
}

}  // namespace

void AddReportsCommand(CLI::App& app) {
    auto logs = std::make_shared<std::vector<std::string>>();
    CLI::App* command = app.add_subcommand(
        "reports", "Decode the remote reports of a release's nginx log sink, one JSON object per line");
    command->add_option("logs", *logs, "reports.log files (default: standard input)");
    command->callback([logs] { DecodeLogs(*logs); });
}

}  // namespace game::packages::pack
