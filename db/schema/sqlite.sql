-- The valuation database, for SQLite: sqlite3 FILE < db/schema/sqlite.sql
-- Tables, indexes and the four procedures; no catalogue and no client rows.
-- docs/valuation.md describes the valuation method that the procedures run.

PRAGMA journal_mode = WAL;

BEGIN;

-- Makes: a 3-character code and the name shown to visitors.
CREATE TABLE make (
  code TEXT NOT NULL PRIMARY KEY,
  name TEXT NOT NULL
);
CREATE INDEX make_by_name ON make (name, code);

-- Models: a 2-character code within the make.
CREATE TABLE VehicleModel (
  Code      TEXT NOT NULL,
  Name      TEXT NOT NULL,
  Type_Code TEXT NOT NULL,
  Make_Code TEXT NOT NULL,
  PRIMARY KEY (Make_Code, Code, Type_Code)
);
CREATE INDEX VehicleModel_by_name ON VehicleModel (Type_Code, Make_Code, Name);

-- Catalogue vehicles (the variants). QQCode begins with the make's code.
CREATE TABLE Vehicle (
  QQCode     TEXT NOT NULL PRIMARY KEY,
  Type_Code  TEXT NOT NULL,
  Make_Code  TEXT NOT NULL,
  Model_Code TEXT,
  Name       TEXT NOT NULL
);
CREATE INDEX Vehicle_by_model ON Vehicle (Type_Code, Make_Code, Model_Code, Name);
CREATE INDEX Vehicle_by_name ON Vehicle (Name, Type_Code);
CREATE INDEX Vehicle_by_model_code ON Vehicle (Model_Code, QQCode);

-- Publication sections; "Q" and "B" are the published ones.
CREATE TABLE PublicationSection (
  Publication_Code TEXT NOT NULL PRIMARY KEY,
  Name             TEXT
);

CREATE TABLE Vehicle_PublicationSection (
  QQCode                  TEXT NOT NULL,
  PublicationSection_Code TEXT NOT NULL,
  PRIMARY KEY (QQCode, PublicationSection_Code)
) WITHOUT ROWID;

-- Base values: one row per vehicle, registration year and value period
-- (Year, Month). Trade and Retail are whole currency units.
CREATE TABLE VehicleValue (
  QQCode  TEXT    NOT NULL,
  RegYear INTEGER NOT NULL,
  Year    INTEGER NOT NULL,
  Month   INTEGER NOT NULL,
  Trade   INTEGER,
  Retail  INTEGER,
  PRIMARY KEY (QQCode, RegYear, Year, Month)
) WITHOUT ROWID;
-- The latest value period is the last entry of this index.
CREATE INDEX VehicleValue_by_period ON VehicleValue (Year, Month);
-- Registration years, and the vehicles of a year in a period.
CREATE INDEX VehicleValue_by_regyear ON VehicleValue (RegYear, Year, Month, QQCode);

-- Mileage bands by vehicle type and age (latest value year minus the
-- registration year, both ends inclusive). Exact is the band's mileage key.
CREATE TABLE MileageBand (
  Type_Code TEXT    NOT NULL,
  AgeFrom   INTEGER NOT NULL,
  AgeTo     INTEGER NOT NULL,
  Seq       INTEGER NOT NULL,
  Label     TEXT    NOT NULL,
  Lower     INTEGER NOT NULL,
  Upper     INTEGER NOT NULL,
  Exact     TEXT    NOT NULL,
  PRIMARY KEY (Type_Code, AgeFrom, Seq)
);

-- Adjustments in percent of the base value, by mileage key and by
-- condition code (PO, AV, GO, VG and the empty code). A key or code without
-- a row adjusts nothing.
CREATE TABLE MileageAdjustment (
  Exact   TEXT    NOT NULL PRIMARY KEY,
  Percent INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE ConditionAdjustment (
  Code    TEXT    NOT NULL PRIMARY KEY,
  Percent INTEGER NOT NULL DEFAULT 0
);

-- The client sites.
CREATE TABLE kv_Client (
  ID         INTEGER PRIMARY KEY,
  Name       TEXT,
  Disclaimer INTEGER DEFAULT 0,
  Logo       INTEGER DEFAULT 0,
  QQLogo     INTEGER DEFAULT 0,
  StyleSheet INTEGER DEFAULT 0,
  Title      TEXT,
  ShowTrade  INTEGER DEFAULT 0,
  ShowRetail INTEGER DEFAULT 0,
  HitCount   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX kv_Client_by_name ON kv_Client (Name);

-- Stored procedures: one SQL statement each, its arguments bound as ?1..?n
-- in the order of the call; its rows are the procedure's result.
CREATE TABLE kv_procedure (
  name TEXT NOT NULL PRIMARY KEY,
  body TEXT NOT NULL
);

-- KV_UpdateCounter(client id)
INSERT INTO kv_procedure (name, body) VALUES ('KV_UpdateCounter',
'UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = ?1');

-- KV_GetMileage(type code, registration year): the bands for the vehicle's
-- age, as "LABEL (lower - upper)", in display order.
INSERT INTO kv_procedure (name, body) VALUES ('KV_GetMileage',
'SELECT b.Label || '' ('' || b.Lower || '' - '' || b.Upper || '')'' AS Band
   FROM MileageBand b,
        (SELECT Year FROM VehicleValue ORDER BY Year DESC, Month DESC LIMIT 1) p
  WHERE b.Type_Code = ?1
    AND p.Year - CAST(?2 AS INTEGER) BETWEEN b.AgeFrom AND b.AgeTo
  ORDER BY b.Seq');

-- KV_GetExactRange(type code, registration year, lower, upper): the mileage
-- key of the band with those bounds for the vehicle's age.
INSERT INTO kv_procedure (name, body) VALUES ('KV_GetExactRange',
'SELECT b.Exact AS exact
   FROM MileageBand b,
        (SELECT Year FROM VehicleValue ORDER BY Year DESC, Month DESC LIMIT 1) p
  WHERE b.Type_Code = ?1
    AND p.Year - CAST(?2 AS INTEGER) BETWEEN b.AgeFrom AND b.AgeTo
    AND b.Lower = ?3 AND b.Upper = ?4
  ORDER BY b.Seq
  LIMIT 1');

-- GetEstimatedTradeAndRetail(vehicle code, registration year, condition
-- code, mileage key): one row TradeMin, TradeMax, RetailMin, RetailMax as
-- decimal texts with two fraction digits; nulls when the vehicle has no
-- value in the latest value period. All arithmetic is on integers: the base
-- value adjusted by (100 + mileage % + condition %) / 100, rounded half up to
-- whole units, then a range of 5 % below and above it, rounded the same way.
INSERT INTO kv_procedure (name, body) VALUES ('GetEstimatedTradeAndRetail',
'WITH period AS (
   SELECT Year, Month FROM VehicleValue ORDER BY Year DESC, Month DESC LIMIT 1
 ), factor AS (
   SELECT 100 + coalesce((SELECT Percent FROM MileageAdjustment WHERE Exact = ?4), 0)
              + coalesce((SELECT Percent FROM ConditionAdjustment WHERE Code = ?3), 0) AS f
 ), adjusted AS (
   SELECT (v.Trade * factor.f + 50) / 100 AS trade, (v.Retail * factor.f + 50) / 100 AS retail
     FROM VehicleValue v, period, factor
    WHERE v.QQCode = ?1 AND v.RegYear = ?2 AND v.Year = period.Year AND v.Month = period.Month
 )
 SELECT (SELECT iif(trade IS NULL, NULL, printf(''%d.00'', (trade * 95 + 50) / 100)) FROM adjusted) AS TradeMin,
        (SELECT iif(trade IS NULL, NULL, printf(''%d.00'', (trade * 105 + 50) / 100)) FROM adjusted) AS TradeMax,
        (SELECT iif(retail IS NULL, NULL, printf(''%d.00'', (retail * 95 + 50) / 100)) FROM adjusted) AS RetailMin,
        (SELECT iif(retail IS NULL, NULL, printf(''%d.00'', (retail * 105 + 50) / 100)) FROM adjusted) AS RetailMax');

COMMIT;
