-- An edge-case database: one of each value, default, index and key that a conversion into
-- Access could change or leave out. Every value must arrive exactly, or be counted and named
-- in the run's output; what Access cannot hold must be named there with the reason.
SET SESSION sql_mode = 'ALLOW_INVALID_DATES';

-- Texts with NUL characters, in a Memo and in a unique key.
CREATE TABLE nul_texts (id INT PRIMARY KEY, k VARCHAR(10) NOT NULL, memo TEXT, UNIQUE KEY uk_k (k));
INSERT INTO nul_texts VALUES
 (1, CONCAT('a', CHAR(0), 'b'), CONCAT(REPEAT('x', 5000), CHAR(0), REPEAT('y', 5000))),
 (2, CONCAT('a', CHAR(0), 'c'), CHAR(0)),
 (3, 'abc', NULL);

-- BIT(1): nullable with NULL (a Byte), nullable without (Yes/No), NOT NULL (Yes/No).
CREATE TABLE bits (id INT PRIMARY KEY, with_null BIT(1), without_null BIT(1), not_null BIT(1) NOT NULL);
INSERT INTO bits VALUES (1, NULL, b'1', b'0'), (2, b'1', b'0', b'1'), (3, b'0', b'1', b'1');

-- DECIMAL(65,30): one column whose values fit 28 digits, one whose values do not.
CREATE TABLE wide_decimals (id INT PRIMARY KEY, fits DECIMAL(65,30), too_wide DECIMAL(65,30));
INSERT INTO wide_decimals VALUES
 (1, 1.5, 99999999999999999999999999999999999.999999999999999999999999999999),
 (2, -123456789012345678.5, 1.5),
 (3, 0.25, NULL);

-- Fractions of a second, years 1, 99 and 100, and 0100-01-01 with a time of day in a NOT NULL
-- column whose dates Access all holds.
CREATE TABLE times (id INT PRIMARY KEY, dt DATETIME(6), ts TIMESTAMP(6) NULL, d DATE,
  dn DATETIME NOT NULL);
INSERT INTO times VALUES
 (1, '2024-01-01 23:59:59.999999', '2024-01-01 23:59:59.999999', '0001-01-01', '0100-01-01 12:00:00'),
 (2, '2024-01-01 10:00:00.123456', '2024-01-01 10:00:00.500000', '0099-12-31', '0100-01-01 00:00:00'),
 (3, '1850-06-01 06:30:15.125000', NULL, '0100-01-01', '9999-12-31 23:59:59');

-- Each form of default.
CREATE TABLE defaults (id INT AUTO_INCREMENT PRIMARY KEY,
  empty_text VARCHAR(10) NULL DEFAULT '',
  quotes VARCHAR(20) DEFAULT 'say "hi"',
  both_quotes VARCHAR(20) DEFAULT 'it''s "x"',
  memo_empty TEXT DEFAULT '',
  memo_text TEXT DEFAULT 'abc',
  expression VARCHAR(20) DEFAULT (CONCAT('x', 'y')),
  like_expression VARCHAR(20) DEFAULT 'concat(''x'',''y'')',
  word_null VARCHAR(5) DEFAULT 'NULL',
  no_default VARCHAR(5) DEFAULT NULL,
  amount INT DEFAULT 7,
  stamp DATETIME DEFAULT CURRENT_TIMESTAMP,
  body TEXT,
  FULLTEXT KEY ft_body (body));
INSERT INTO defaults (id, body) VALUES (1, 'some words');

-- ON DELETE and ON UPDATE SET NULL.
CREATE TABLE parents (id INT PRIMARY KEY);
CREATE TABLE children (id INT PRIMARY KEY, on_delete INT, on_update INT,
  CONSTRAINT fk_delete FOREIGN KEY (on_delete) REFERENCES parents (id) ON DELETE SET NULL,
  CONSTRAINT fk_update FOREIGN KEY (on_update) REFERENCES parents (id) ON UPDATE SET NULL);
INSERT INTO parents VALUES (1), (2);
INSERT INTO children VALUES (1, 1, 2), (2, NULL, 1);

-- A view over an auto-increment key.
CREATE VIEW numbered AS SELECT id, amount FROM defaults;
