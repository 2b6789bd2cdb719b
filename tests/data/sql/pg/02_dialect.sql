-- What the SQL dialect layer's rewritten texts expect of a PostgreSQL
-- database: the uuid-ossp extension (NEWID() becomes uuid_generate_v4()),
-- the case-insensitive collation that CollateClause names (folded to lower
-- case by the server) and the text columns use, and SQL Server's DATEADD and
-- DATEDIFF with the part name as a quoted text. A non-deterministic
-- collation refuses LIKE, which is why the rewriter compares with
-- COLLATE "default" ILIKE.
CREATE EXTENSION IF NOT EXISTS "uuid-ossp";
CREATE COLLATION cyrillic_general_ci_as (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false);

CREATE FUNCTION dateadd(part text, amount integer, moment timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
  SELECT moment + CASE lower(part)
    WHEN 'year' THEN make_interval(years => amount)
    WHEN 'yy' THEN make_interval(years => amount)
    WHEN 'yyyy' THEN make_interval(years => amount)
    WHEN 'month' THEN make_interval(months => amount)
    WHEN 'mm' THEN make_interval(months => amount)
    WHEN 'm' THEN make_interval(months => amount)
    WHEN 'week' THEN make_interval(weeks => amount)
    WHEN 'wk' THEN make_interval(weeks => amount)
    WHEN 'day' THEN make_interval(days => amount)
    WHEN 'dd' THEN make_interval(days => amount)
    WHEN 'd' THEN make_interval(days => amount)
    WHEN 'hour' THEN make_interval(hours => amount)
    WHEN 'hh' THEN make_interval(hours => amount)
    WHEN 'minute' THEN make_interval(mins => amount)
    WHEN 'mi' THEN make_interval(mins => amount)
    WHEN 'n' THEN make_interval(mins => amount)
    WHEN 'second' THEN make_interval(secs => amount)
    WHEN 'ss' THEN make_interval(secs => amount)
    WHEN 's' THEN make_interval(secs => amount)
  END
$$;

-- The count of part boundaries between the two moments, as SQL Server counts.
CREATE FUNCTION datediff(part text, startMoment timestamp, endMoment timestamp) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN lower(part) IN ('year', 'yy', 'yyyy') THEN
      (extract(year FROM endMoment) - extract(year FROM startMoment))::bigint
    WHEN lower(part) IN ('month', 'mm', 'm') THEN
      ((extract(year FROM endMoment) - extract(year FROM startMoment)) * 12 +
       extract(month FROM endMoment) - extract(month FROM startMoment))::bigint
    WHEN lower(part) IN ('day', 'dd', 'd') THEN (endMoment::date - startMoment::date)::bigint
    WHEN lower(part) IN ('hour', 'hh') THEN
      ((extract(epoch FROM date_trunc('hour', endMoment)) - extract(epoch FROM date_trunc('hour', startMoment))) / 3600)::bigint
    WHEN lower(part) IN ('minute', 'mi', 'n') THEN
      ((extract(epoch FROM date_trunc('minute', endMoment)) - extract(epoch FROM date_trunc('minute', startMoment))) / 60)::bigint
    WHEN lower(part) IN ('second', 'ss', 's') THEN
      (extract(epoch FROM date_trunc('second', endMoment)) - extract(epoch FROM date_trunc('second', startMoment)))::bigint
  END
$$;

-- The rows the dialect tests read (the same as tests/db/connect/test_sqldialect.cpp
-- writes into SQLite).
CREATE TABLE goods (
  id integer PRIMARY KEY,
  code varchar(20) COLLATE cyrillic_general_ci_as,
  name varchar(100) COLLATE cyrillic_general_ci_as,
  price numeric(12, 2),
  qty integer,
  day date,
  moment timestamp,
  flags integer,
  note text COLLATE cyrillic_general_ci_as
);
CREATE INDEX ix_goods_code ON goods (code);
INSERT INTO goods VALUES
  (1, 'A-100', 'Москва', 12.50, 3, '2024-01-15', '2024-01-15 10:20:30', 31, NULL),
  (2, 'b-200', 'МОСКВА-2', 0.10, NULL, '2024-02-29', '2024-02-29 23:59:59.250', 255, 'ёлка'),
  (3, 'O''Brien', 'it''s 50% [off] -- sale', 100.00, 7, '1999-12-31', '1999-12-31 00:00:00', 0, 'Ёлка'),
  (4, 'c_300', 'Zurich', NULL, 0, NULL, NULL, 16, '');

-- The tests make tables of their own (the rewriter's CREATE TABLE, the probes).
GRANT CREATE ON SCHEMA public TO ferian_trust;
