// ClickHouseHealthStore: the health store at scale, a ClickHouse server reached over its HTTP
// interface, holding the tables of deploy/clickhouse/health.sql (its view "outcomes" reads the
// sink's JSON lines as they were inserted). It only queries: lines are inserted by
// clickhouse-client or any shipper with ClickHouse's JSONEachRow input format.
//
// Each query is one POST of its text to the server's URL (http or https, no redirects; an https
// server's certificate is verified against the system's store), answered in the JSONCompact
// format with 64-bit numbers unquoted. The URL may carry the server's own parameters (user,
// password, database); it is never printed, since it may hold a password. The client is
// cpp-httplib, the dev server's, which adds far fewer libraries to every run of the packer than
// libcurl would.
//
// One store is used from one thread at a time.
#pragma once

#include <chrono>
#include <string>

#include "tools/launcher-pack/HealthStore.h"

namespace game::packages::pack {

class ClickHouseHealthStore final : public HealthStore {
public:
    static constexpr std::chrono::seconds QueryTimeout{300};

    // Does not connect yet. Throws HealthStoreError when `url` is not an http or https URL.
    explicit ClickHouseHealthStore(std::string url);

    SqlDialect Dialect() const noexcept override { return SqlDialect::ClickHouse; }
    // Throws HealthStoreError when the server cannot be reached in time, answers an error (its
    // message included) or answers what is not JSONCompact.
    void ForEachRow(std::string_view sql, const std::function<void(const HealthRow&)>& row) override;

private:
    std::string _url;
};

}  // namespace game::packages::pack
