-- The fixture database of the connection tests: one table of every value
-- kind the lookups read, with the same rows as tests/data/sql/values.sql.
CREATE TABLE kinds (
  id integer PRIMARY KEY,
  small_v smallint,
  big_v bigint,
  real_v double precision,
  dec_v numeric(12, 4),
  flag boolean,
  day date,
  moment timestamp,
  name varchar(40),
  note text,
  data bytea
);
INSERT INTO kinds VALUES
  (1, 7, 9007199254740993, 0.1, 12.3400, true, '2024-01-15', '2024-01-15 00:00:00', 'Москва', 'ёлка', '\x414243'),
  (2, -3, -5, 1.5e20, 0.0005, false, '1999-12-31', '2024-02-29 13:45:07', 'Zürich €', '', NULL),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
