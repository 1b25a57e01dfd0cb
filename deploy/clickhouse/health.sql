-- The health store at scale on ClickHouse: the log sink's JSON lines as they are, and the view
-- "outcomes" that reads each outcome report out of its query, which `launcher-pack health
-- --clickhouse URL` queries over the HTTP interface (the same queries as the SQLite store).
--
-- Make the tables (once):
--   clickhouse-client --multiquery < deploy/clickhouse/health.sql
-- Feed them the sink's log with ClickHouse's own JSON input format (any shipper that sends JSON
-- lines to the same INSERT works too; the lines' other members are skipped):
--   clickhouse-client --input_format_skip_unknown_fields=1 \
--     --query "INSERT INTO reports FORMAT JSONEachRow" < reports.log
--
-- The table decodes each report's values once, as the line is inserted (its MATERIALIZED
-- columns), and holds them to the shapes tools/launcher-pack/OutcomeLine.h checks ("valid"), so
-- both stores count the same lines; the view counts a launch whose report a device sent twice once.

CREATE TABLE IF NOT EXISTS reports (
  time String,
  remote String,
  status UInt16,
  path String,
  query String,
  v String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'v')),
  launch String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'launch')),
  outcome String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'outcome')),
  cause String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'cause')),
  channel String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'channel')),
  tag String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'tag')),
  core String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'core')),
  main String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'main')),
  bucket_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'bucket')),
  build_type_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'buildType')),
  game_version String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'gameVersion')),
  rung_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'rung')),
  bytes_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'bytes')),
  version_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'versionMs')),
  download_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'downloadMs')),
  load_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'loadMs')),
  entry_text String MATERIALIZED decodeURLComponent(extractURLParameter(concat('?', query), 'entryMs')),
  valid UInt8 MATERIALIZED
    path = '/logstores/client/outcome' AND time != ''
    AND v = '1'
    AND match(launch, '^[0-9a-f]{16}$')
    AND outcome IN ('entry', 'fallback', 'refused', 'restart', 'failed')
    AND match(cause, '^[a-z0-9_]{0,32}$')
    AND match(channel, '^[A-Za-z0-9._-]{1,64}$')
    AND match(tag, '^[A-Za-z0-9._-]{0,64}$')
    AND match(core, '^([0-9a-f]{32})?$')
    AND match(main, '^([0-9a-f]{32})?$')
    AND match(game_version, '^[A-Za-z0-9._-]{0,64}$')
    AND (bucket_text = '' OR (match(bucket_text, '^[0-9]{1,18}$') AND toInt64OrZero(bucket_text) <= 9999))
    AND match(build_type_text, '^[0-9]{1,18}$') AND toInt64OrZero(build_type_text) <= 255
    AND match(rung_text, '^[0-9]{1,18}$') AND toInt64OrZero(rung_text) <= 3
    AND match(bytes_text, '^[0-9]{1,18}$') AND toInt64OrZero(bytes_text) <= 1125899906842624
    AND match(version_text, '^(-1|[0-9]{1,18})$') AND toInt64OrZero(version_text) <= 1099511627776
    AND match(download_text, '^(-1|[0-9]{1,18})$') AND toInt64OrZero(download_text) <= 1099511627776
    AND match(load_text, '^(-1|[0-9]{1,18})$') AND toInt64OrZero(load_text) <= 1099511627776
    AND match(entry_text, '^(-1|[0-9]{1,18})$') AND toInt64OrZero(entry_text) <= 1099511627776
) ENGINE = MergeTree ORDER BY (path, time);

CREATE VIEW IF NOT EXISTS outcomes AS
SELECT
  launch, time, outcome, cause, channel, tag, core, main,
  if(bucket_text = '', toInt64(-1), toInt64OrZero(bucket_text)) AS bucket,
  toInt64OrZero(build_type_text) AS build_type, game_version,
  toInt64OrZero(rung_text) AS rung, toInt64OrZero(bytes_text) AS bytes,
  toInt64OrZero(version_text) AS version_ms, toInt64OrZero(download_text) AS download_ms,
  toInt64OrZero(load_text) AS load_ms, toInt64OrZero(entry_text) AS entry_ms
FROM reports
WHERE valid = 1
LIMIT 1 BY launch;
