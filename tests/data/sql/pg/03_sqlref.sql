-- SQL reference tables of the declaration program's database, in lower case
-- as the rewriter names them: twins of the kit's DBF references (the same
-- columns, the values as the DBF lookups read them) and tables for every
-- branch of the SQL reference lookups and of the price-database choice.

-- Twins of samples/zorvel/Ref/ns_dul.dbf and Reg_TI.dbf.
CREATE TABLE ns_dul (kod varchar(2), code7 varchar(7), krname varchar(60), abbrev varchar(10));
INSERT INTO ns_dul VALUES
  ('21', 'RU01001', 'ПАСПОРТ ГРАЖДАНИНА РОССИЙСКОЙ ФЕДЕРАЦИИ', 'ПАСПОРТ'),
  ('10', 'RU01010', 'ПАСПОРТ ИНОСТРАННОГО ГРАЖДАНИНА', 'ИН.ПАСП'),
  ('12', 'RU01012', 'ВИД НА ЖИТЕЛЬСТВО', 'ВНЖ'),
  ('22', 'RU01022', 'ЗАГРАНПАСПОРТ ГРАЖДАНИНА РОССИЙСКОЙ ФЕДЕРАЦИИ', 'ЗАГРАН');

CREATE TABLE reg_ti (inn varchar(12), kpp varchar(9), ogrn varchar(15), zayv varchar(150), post9 varchar(9),
  subcntry varchar(50), city varchar(50), street varchar(50), build varchar(20));
INSERT INTO reg_ti VALUES
  ('7701234560', '770101001', '1027700123450', 'ООО ВЕКТОР', '101000', '', 'МОСКВА', 'УЛ. МЯСНИЦКАЯ', 'Д. 1'),
  ('5029876544', '502901001', '1155020011222', 'АО СЕВЕРНЫЙ ПУТЬ', '141000', 'МОСКОВСКАЯ ОБЛ.', 'МЫТИЩИ', 'УЛ. ЛЕСНАЯ', 'Д. 7'),
  ('771234567859', '', '315774600012345', 'ИП ПЕТРОВ ПЕТР ПЕТРОВИЧ', '105005', '', 'МОСКВА', 'УЛ. БАУМАНСКАЯ', 'Д. 12'),
  ('7722334453', '990101001', '1177746005557', 'ООО ТЕСТ-ТРЕЙД', '109012', '', 'МОСКВА', 'УЛ. ИЛЬИНКА', 'Д. 4');

-- Key columns of every type letter: N (integer, smallint, bigint), F (double,
-- real), D, T, DT and S (text, numeric).
CREATE TABLE sqlref_kinds (n_int integer, n_small smallint, n_big bigint, f_dbl double precision, f_real real,
  d_day date, t_time time, dt_moment timestamp, s_code varchar(10), s_num numeric(10, 2), name varchar(40));
INSERT INTO sqlref_kinds VALUES
  (1, 10, 9000000000, 1.5, 2.25, '2024-01-15', '10:20:30', '2024-01-15 10:20:30', 'A-1', 12.50, 'ОДИН'),
  (2, 20, 9000000001, 2.5, 3.5, '2024-02-29', '23:59:59', '2024-02-29 23:59:59', 'O''BRIEN', 0.10, 'ДВА'),
  (3, 30, 9000000002, 3.5, 4.5, '2023-12-31', '00:00:01', '2023-12-31 00:00:00', 'B-2', 7.00, 'ТРИ А'),
  (3, 30, 9000000002, 3.5, 4.5, '2023-12-31', '00:00:01', '2023-12-31 00:00:00', 'B-2', 7.00, ''),
  (3, 30, 9000000002, 3.5, 4.5, '2023-12-31', '00:00:01', '2023-12-31 00:00:00', 'B-2', 7.00, 'ТРИ В');

-- Rows valid from _date1 to _date2 (an open end where NULL).
CREATE TABLE sqlref_dated (code varchar(3), name varchar(20), _date1 date, _date2 date);
INSERT INTO sqlref_dated VALUES
  ('840', 'СТАРЫЙ', '2020-01-01', '2023-12-31'),
  ('840', 'НОВЫЙ', '2024-01-01', '2024-12-31'),
  ('978', 'ЕВРО', '2024-03-01', NULL),
  ('156', 'ЮАНЬ', '2010-01-01', '2015-12-31');

-- Pairs of the two-key search, one of them valid only in 2020.
CREATE TABLE sqlref_pair (inn varchar(12), kpp varchar(9), name varchar(40), _date1 date, _date2 date);
INSERT INTO sqlref_pair VALUES
  ('7701', '770101', 'ПЕРВЫЙ', NULL, NULL),
  ('7701', '770102', 'ВТОРОЙ', NULL, NULL),
  ('5029', '502901', 'ТРЕТИЙ', '2020-01-01', '2020-12-31');

CREATE TABLE sqlref_empty (code varchar(3), name varchar(20));

-- The price tables of the declaration database.
CREATE TABLE minprices (tnved varchar(10), price numeric(12, 2));
INSERT INTO minprices VALUES ('8471300000', 100.00);
CREATE TABLE minpricescountry (tnved varchar(10), country varchar(3), price numeric(12, 2));
CREATE TABLE minpricestm (tnved varchar(10), trademark varchar(60), price numeric(12, 2));

-- 20,000 rows for the lookup benchmark, keyed as the declaration program keys its references.
CREATE TABLE sqlref_bench (code varchar(10) PRIMARY KEY, name varchar(40));
INSERT INTO sqlref_bench SELECT 'K' || lpad(i::text, 6, '0'), 'ЗНАЧЕНИЕ ' || i FROM generate_series(1, 20000) AS i;
