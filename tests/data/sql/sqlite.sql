-- The fixture table of the connection tests in SQLite: the rows of
-- tests/data/sql/pg/01_fixture.sql.
CREATE TABLE kinds (
  id INTEGER PRIMARY KEY,
  small_v SMALLINT,
  big_v BIGINT,
  real_v DOUBLE,
  dec_v NUMERIC(12, 4),
  flag BOOLEAN,
  day DATE,
  moment DATETIME,
  name VARCHAR(40),
  note TEXT,
  data BLOB
);
INSERT INTO kinds VALUES
  (1, 7, 9007199254740993, 0.1, 12.3400, 1, '2024-01-15', '2024-01-15 00:00:00', 'Москва', 'ёлка', x'414243'),
  (2, -3, -5, 1.5e20, 0.0005, 0, '1999-12-31', '2024-02-29 13:45:07', 'Zürich €', '', NULL),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
