/*
 * Keeps launch outcomes read from logs in an SQLite database and runs queries over them. Ingest
 * picks up a log at the byte where the last run ended, reads it block by block, and stores the
 * records of its complete lines through prepared statements. Rows and log position are committed
 * in the same transaction, so after a failure the next run continues from what was really stored.
 * A launch already in the table is ignored, which makes reading a line twice harmless. ForEachRow
 * hands the rows of a query to a callback.
 */
#include "tools/launcher-pack/SqliteHealthStore.h"

#include <sqlite3.h>

#include <fstream>
#include <optional>
#include <vector>

#include "tools/launcher-pack/OutcomeLine.h"

namespace game::packages::pack {

namespace {

// Runs at every open, so each statement has to be harmless on an existing store. A column added to
// outcomes here would not reach a table that already exists.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS outcomes (
  launch TEXT PRIMARY KEY, time TEXT NOT NULL, outcome TEXT NOT NULL, cause TEXT NOT NULL,
  channel TEXT NOT NULL, tag TEXT NOT NULL, core TEXT NOT NULL, main TEXT NOT NULL,
  bucket INTEGER NOT NULL, build_type INTEGER NOT NULL, game_version TEXT NOT NULL,
  rung INTEGER NOT NULL, bytes INTEGER NOT NULL, version_ms INTEGER NOT NULL,
  download_ms INTEGER NOT NULL, load_ms INTEGER NOT NULL, entry_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS outcomes_by_release ON outcomes (channel, tag, core, main);
CREATE TABLE IF NOT EXISTS ingested (log TEXT PRIMARY KEY, offset INTEGER NOT NULL, head TEXT NOT NULL);
)sql";

constexpr std::size_t HeadLimit = 4096;
constexpr std::size_t ReadBlock = 1 << 20;

// Owns one prepared statement: finalizes it on destruction and turns SQLite errors into
// HealthStoreError. To run it again, call Reset, bind the parameters, then Step; SQLite refuses to
// bind while a statement is still being stepped. Copying is off because two owners would finalize
// the same handle twice.
class Statement {
public:
    Statement(sqlite3* database, std::string_view sql) : _database(database) {
        if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &_statement, nullptr) !=
            SQLITE_OK)
            throw HealthStoreError(sqlite3_errmsg(database));
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, std::int64_t number) {
        Check(sqlite3_bind_int64(_statement, index, number));
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        const int result = sqlite3_step(_statement);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) throw HealthStoreError(sqlite3_errmsg(_database));
        return false;
    }
    void Reset() {
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
    }
    int Columns() const { return sqlite3_column_count(_statement); }
    // Copies the value out, as SQLite's text pointer is good only until the next step or reset.
    // Blobs also come back as strings.
    nlohmann::json Cell(int column) const {
        switch (sqlite3_column_type(_statement, column)) {
            case SQLITE_INTEGER:
                return sqlite3_column_int64(_statement, column);
            case SQLITE_FLOAT:
                return sqlite3_column_double(_statement, column);
            case SQLITE_NULL:
                return nullptr;
            default:
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(_statement, column)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(_statement, column)));
        }
    }
    int Changes() const { return sqlite3_changes(_database); }

private:
    void Check(int result) {
        if (result != SQLITE_OK) throw HealthStoreError(sqlite3_errmsg(_database));
    }
    sqlite3* _database;
    sqlite3_stmt* _statement = nullptr;
};

void Execute(sqlite3* database, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw HealthStoreError(text);
    }
}

// The log's first line (up to HeadLimit bytes), by which a rotated log is told from a grown one.
std::string HeadOf(std::ifstream& log) {
    std::string head(HeadLimit, '\0');
    log.seekg(0);
    log.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(log.gcount()));
    // Reading a log shorter than HeadLimit sets the fail bit, and the reads in Ingest would then
    // fail without this.
    log.clear();
    if (auto end = head.find('\n'); end != std::string::npos) head.resize(end);
    return head;
}

}  // namespace

// Prepared once per store and reused for each line. They can only be built after Schema has run,
// since preparing fails on a missing table.
struct SqliteHealthStore::Statements {
    explicit Statements(sqlite3* database)
        : Insert(database,
                 "INSERT OR IGNORE INTO outcomes (launch, time, outcome, cause, channel, tag, core, main, "
                 "bucket, "
                 "build_type, game_version, rung, bytes, version_ms, download_ms, load_ms, entry_ms) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)"),
          FindPosition(database, "SELECT offset, head FROM ingested WHERE log = ?1"),
          SavePosition(database, "INSERT OR REPLACE INTO ingested (log, offset, head) VALUES (?1, ?2, ?3)") {}
    Statement Insert;
    Statement FindPosition;
    Statement SavePosition;
};

SqliteHealthStore::SqliteHealthStore(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open may still give a handle. It holds the message, so the text is copied
        // before the handle is closed.
        std::string message = _database ? sqlite3_errmsg(_database) : "out of memory";
        sqlite3_close(_database);
        throw HealthStoreError("cannot open the health store " + path.string() + ": " + message);
    }
    try {
        sqlite3_busy_timeout(_database, BusyTimeoutMs);
        // Readers (a summary, the guard) then never wait for an ingest, nor it for them; a power
        // loss may undo the last commit, and the log position with it, never half of one.
        Execute(_database, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        Execute(_database, Schema);
        _statements = std::make_unique<Statements>(_database);
    } catch (const HealthStoreError& failure) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        // Statements already prepared have been finalized by then.
        sqlite3_close(_database);
        throw HealthStoreError("cannot use the health store " + path.string() + ": " + failure.what());
    }
}

SqliteHealthStore::~SqliteHealthStore() {
    // sqlite3_close refuses while prepared statements exist, so they go first.
    _statements.reset();
    sqlite3_close(_database);
}

void SqliteHealthStore::ForEachRow(std::string_view sql, const std::function<void(const HealthRow&)>& each) {
    Statement query(_database, sql);
    // One row is reused for the whole query, so a callback that wants to keep values must copy
    // them.
    HealthRow row;
    while (query.Step()) {
        row.clear();
        for (int column = 0; column < query.Columns(); ++column) row.push_back(query.Cell(column));
        each(row);
    }
}

IngestCounts SqliteHealthStore::Ingest(const std::filesystem::path& logPath, std::ostream& problems) {
    std::ifstream log(logPath, std::ios::binary);
    if (!log) throw HealthStoreError("cannot open " + logPath.string());
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(logPath, sizeError);
    if (sizeError) throw HealthStoreError("cannot read " + logPath.string() + ": " + sizeError.message());
    // The key of the saved position: different relative paths to one log resume at the same place.
    // Symbolic links are not resolved.
    const std::string name = std::filesystem::absolute(logPath).lexically_normal().string();
    const std::string head = HeadOf(log);

    IngestCounts counts;
    Statement& find = _statements->FindPosition;
    find.Reset();
    find.Bind(1, name);
    if (find.Step()) {
        const std::uint64_t offset = static_cast<std::uint64_t>(find.Cell(0).get<std::int64_t>());
        // A changed first line, or a log shorter than the saved offset, is taken as a new log
        // under the same name and read from byte 0. With 900 saved and a size of 300, StartOffset
        // is 0 and Restarted is true.
        const bool sameLog = find.Cell(1) == head && offset <= size;
        counts.StartOffset = sameLog ? offset : 0;
        counts.Restarted = !sameLog;
    }
    find.Reset();
    counts.EndOffset = counts.StartOffset;

    auto commit = [&] {
        Statement& save = _statements->SavePosition;
        save.Reset();
        save.Bind(1, name).Bind(2, static_cast<std::int64_t>(counts.EndOffset)).Bind(3, head);
        save.Step();
        Execute(_database, "COMMIT");
    };
    auto add = [&](std::string_view line, std::uint64_t offset) {
        ++counts.Lines;
        std::optional<OutcomeRecord> record;
        try {
            record = ReadOutcomeLine(line);
        } catch (const OutcomeLineError& failure) {
            problems << logPath.string() << " at byte " << offset << ": " << failure.what() << '\n';
            ++counts.Unreadable;
            return;
        }
        if (!record) {
            ++counts.OtherReports;
            return;
        }
        Statement& insert = _statements->Insert;
        insert.Reset();
        insert.Bind(1, record->Launch).Bind(2, record->Time).Bind(3, record->Outcome).Bind(4, record->Cause);
        insert.Bind(5, record->Channel).Bind(6, record->Tag).Bind(7, record->Core).Bind(8, record->Main);
        insert.Bind(9, record->Bucket).Bind(10, record->BuildType).Bind(11, record->GameVersion);
        insert.Bind(12, record->Rung).Bind(13, record->Bytes).Bind(14, record->VersionMs);
        insert.Bind(15, record->DownloadMs).Bind(16, record->LoadMs).Bind(17, record->EntryMs);
        insert.Step();
        // OR IGNORE leaves the change count at 0 for a launch that is already stored.
        ++(insert.Changes() > 0 ? counts.Added : counts.Repeated);
    };

    log.seekg(static_cast<std::streamoff>(counts.StartOffset));
    // Takes the write lock now rather than at the first insert. It stands outside the try because
    // a failure here leaves nothing to roll back.
    Execute(_database, "BEGIN IMMEDIATE");
    try {
        std::string pending;
        std::vector<char> block(ReadBlock);
        std::uint64_t sinceCommit = 0;
        // The last, short block fails the read but has a nonzero gcount, so it is still handled.
        while (log.read(block.data(), static_cast<std::streamsize>(block.size())) || log.gcount() > 0) {
            pending.append(block.data(), static_cast<std::size_t>(log.gcount()));
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                // EndOffset is still this line's first byte here. For a log holding ab, an empty
                // line and cd without a newline, ab is added at offset 0, EndOffset goes to 3 and
                // then 4, and cd stays pending.
                if (end > start) add(std::string_view(pending).substr(start, end - start), counts.EndOffset);
                counts.EndOffset += end + 1 - start;
                // Checked after EndOffset has moved, so the saved position includes the line just
                // added. Empty lines count too.
                if (++sinceCommit == CommitEvery) {
                    commit();
                    Execute(_database, "BEGIN IMMEDIATE");
                    sinceCommit = 0;
                }
            }
            // Keeps the unfinished line for the next block. If the log ends in it, it is not
            // stored and EndOffset stays at its start, so a later run can read it whole.
            pending.erase(0, start);
        }
        // The loop ends alike at the end of the log and on a read error; the bad bit tells them
        // apart.
        if (log.bad()) throw HealthStoreError("cannot read " + logPath.string());
        commit();
    } catch (...) {
        // Undoes only the batch since the last commit; earlier batches stay, with their position.
        // The result is ignored so that the first error is the one rethrown.
        sqlite3_exec(_database, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return counts;
}

}  // namespace game::packages::pack
