// SqliteHealthStore: the embedded health store, one SQLite file, and the ingest that fills it
// from a log sink's JSON-lines log.
//
// The file holds the table "outcomes" (HealthStore.h), one row per launch (a report sent again
// from a device's queue names the same launch and is counted once), and the table "ingested":
// for each log, how far it has been read and its first line. An ingest reads a log from where
// the last one stopped, up to its last whole line (a line the sink is still writing waits for
// the next run), and adds its outcome reports; the rows and the new position are committed
// together, every CommitEvery lines, so an ingest that is killed loses nothing and counts
// nothing twice. A log whose first line changed, or that is shorter than the position, was
// rotated or replaced and is read from its start.
//
// Reports' values reach SQLite only as bound parameters.
//
// One store is used from one thread at a time; several processes may open the same file
// (SQLite's locking; a second ingest waits up to BusyTimeout for the first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "tools/launcher-pack/HealthStore.h"

struct sqlite3;

namespace game::packages::pack {

struct IngestCounts {
    std::uint64_t StartOffset = 0;  // where this run began reading
    std::uint64_t EndOffset = 0;    // where the next run begins
    bool Restarted = false;         // the log was rotated or replaced: read from its start
    std::uint64_t Lines = 0;
    std::uint64_t Added = 0;         // outcome reports new to the store
    std::uint64_t Repeated = 0;      // outcome reports of a launch already stored
    std::uint64_t OtherReports = 0;  // lines that are other reports (error reports)
    std::uint64_t Unreadable = 0;    // lines that are no report, or a malformed outcome report
};

class SqliteHealthStore final : public HealthStore {
public:
    static constexpr std::uint64_t CommitEvery = 50'000;
    static constexpr int BusyTimeoutMs = 30'000;

    // Opens the store at `path`, making the file and its tables when missing. Throws
    // HealthStoreError naming the path when it cannot be opened or is not a health store.
    explicit SqliteHealthStore(const std::filesystem::path& path);
    ~SqliteHealthStore() override;
    SqliteHealthStore(const SqliteHealthStore&) = delete;
    SqliteHealthStore& operator=(const SqliteHealthStore&) = delete;

    SqlDialect Dialect() const noexcept override { return SqlDialect::Sqlite; }
    void ForEachRow(std::string_view sql, const std::function<void(const HealthRow&)>& row) override;

    // Reads `log` on from its recorded position. Each unreadable line is named on `problems`
    // ("reports.log at byte N: ..."). Throws HealthStoreError when the log cannot be read or the
    // store written; what was committed before stays, with its position.
    IngestCounts Ingest(const std::filesystem::path& log, std::ostream& problems);

private:
    struct Statements;
    sqlite3* _database = nullptr;
    std::unique_ptr<Statements> _statements;
};

}  // namespace game::packages::pack
