-- The project's own sample database: a small shop (customers, products, orders and order
-- lines, plus a product-image table) of a few thousand rows, using the column kinds users meet:
-- auto-increment integer keys, BIGINT ids above 2^53, DECIMAL money, dates and timestamps with
-- CURRENT_TIMESTAMP defaults, Unicode text with emoji, TEXT, BLOB with NUL bytes, ENUM, a
-- composite and a unique index, and a table name and a column name that Access would reject
-- (`order.lines`, `unit.price`: a full stop is not allowed in Access names).
-- Load it with:  mariadb --no-defaults -u USER < scripts/sample-db.sql
-- The rows are generated from a 0..9999 number series, so every load gives the same data
-- except the CURRENT_TIMESTAMP columns left at their defaults.

SET NAMES utf8mb4;
DROP DATABASE IF EXISTS vkp_sample;
CREATE DATABASE vkp_sample CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE vkp_sample;

CREATE TABLE numbers (n INT NOT NULL PRIMARY KEY);
INSERT INTO numbers (n)
SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d
FROM (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
      UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) a
CROSS JOIN (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
      UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) b
CROSS JOIN (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
      UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) c
CROSS JOIN (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
      UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) e;

CREATE TABLE customers (
  id INT NOT NULL AUTO_INCREMENT,
  account_no BIGINT NOT NULL COMMENT 'bank-style account number, above 2^53',
  name VARCHAR(100) NOT NULL,
  email VARCHAR(120) NOT NULL,
  country CHAR(2) NOT NULL DEFAULT 'DE',
  status ENUM('active', 'suspended', 'closed') NOT NULL DEFAULT 'active',
  credit_limit DECIMAL(12, 2) NOT NULL DEFAULT 1000.00,
  notes TEXT NULL,
  created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uq_customers_email (email)
);

INSERT INTO customers (account_no, name, email, country, status, credit_limit, notes, created_at)
SELECT 9007199254740993 + n * 1000003,
       CONCAT(ELT(1 + n % 10, 'Zoë', 'Łukasz', 'Søren', 'José', '山田', 'Nguyễn', 'Ana 🍕',
                  'Émile', 'Ольга', 'Aoife'),
              ' ',
              ELT(1 + (n DIV 10) % 8, 'Müller', 'Żółć', 'Ødegård', 'García', '太郎', 'Thị',
                  'Pizza 🎉', 'Brontë')),
       CONCAT('customer', n, '@example.', ELT(1 + n % 4, 'com', 'de', 'fr', 'jp')),
       ELT(1 + n % 6, 'DE', 'FR', 'PL', 'JP', 'VN', 'IE'),
       ELT(1 + (n % 17 = 0) + (n % 31 = 0), 'active', 'suspended', 'closed'),
       ROUND(500 + (n * 37) % 9500 + ((n * 13) % 100) / 100, 2),
       IF(n % 5 = 0, NULL,
          CONCAT('Prefers delivery before noon ☀️. Line two\nwith a tab\there. Visit #', n)),
       TIMESTAMP('2021-01-01 08:00:00') + INTERVAL (n * 7919) % 100000 MINUTE
FROM numbers WHERE n < 600 ORDER BY n;

CREATE TABLE products (
  id INT NOT NULL AUTO_INCREMENT,
  sku VARCHAR(32) NOT NULL,
  title VARCHAR(200) NOT NULL,
  description TEXT NULL,
  price DECIMAL(12, 2) NOT NULL DEFAULT 0.00,
  weight_kg FLOAT NULL,
  in_stock TINYINT(1) NOT NULL DEFAULT 1,
  added_on DATE NOT NULL,
  updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uq_products_sku (sku)
);

INSERT INTO products (sku, title, description, price, weight_kg, in_stock, added_on)
SELECT CONCAT('SKU-', LPAD(n, 5, '0')),
       CONCAT(ELT(1 + n % 8, 'Espresso cup', 'Teekanne Größe L', 'Café crème', 'Bol à soupe',
                  'Ręcznik', '急須', 'Mug ☕', 'Chopping board 🔪'),
              ' #', n),
       IF(n % 7 = 0, NULL, REPEAT(CONCAT('Handmade item ', n, ', dishwasher safe. '), 1 + n % 12)),
       ROUND(1.99 + (n * 7717) % 50000 / 100, 2),
       IF(n % 9 = 0, NULL, 0.25 + (n % 40) / 8),
       n % 11 <> 0,
       DATE('2019-03-01') + INTERVAL (n * 3) DAY
FROM numbers WHERE n < 250 ORDER BY n;

CREATE TABLE product_images (
  id INT NOT NULL AUTO_INCREMENT,
  product_id INT NOT NULL,
  mime ENUM('image/png', 'image/jpeg', 'image/gif') NOT NULL DEFAULT 'image/png',
  image BLOB NOT NULL,
  uploaded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY ix_product_images_product (product_id)
);

-- PNG-like headers holding NUL bytes, so binary data must cross exactly.
INSERT INTO product_images (product_id, mime, image, uploaded_at)
SELECT n % 250,
       ELT(1 + n % 3, 'image/png', 'image/jpeg', 'image/gif'),
       CONCAT(UNHEX('89504E470D0A1A0A0000000D49484452'), UNHEX(LPAD(HEX(n), 8, '0')),
              REPEAT(UNHEX('00FF10'), n % 50)),
       TIMESTAMP('2022-06-01 12:00:00') + INTERVAL n HOUR
FROM numbers WHERE n < 300 ORDER BY n;

CREATE TABLE orders (
  id BIGINT NOT NULL AUTO_INCREMENT,
  customer_id INT NOT NULL,
  ordered_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  shipped_on DATE NULL,
  status ENUM('new', 'paid', 'shipped', 'cancelled') NOT NULL DEFAULT 'new',
  total DECIMAL(14, 2) NOT NULL DEFAULT 0.00,
  PRIMARY KEY (id),
  KEY ix_orders_customer_date (customer_id, ordered_at)
) AUTO_INCREMENT = 9007199254740993;

INSERT INTO orders (customer_id, ordered_at, shipped_on, status, total)
SELECT 1 + (n * 7) % 600,
       TIMESTAMP('2023-01-01 09:30:00') + INTERVAL (n * 4513) % 525600 MINUTE,
       IF(n % 4 = 0, NULL, DATE('2023-01-03') + INTERVAL ((n * 4513) % 525600) DIV 1440 DAY),
       IF(n % 4 = 0, ELT(1 + n % 3, 'new', 'paid', 'cancelled'), 'shipped'),
       0.00
FROM numbers WHERE n < 2000 ORDER BY n;

CREATE TABLE `order.lines` (
  order_id BIGINT NOT NULL,
  line_no SMALLINT NOT NULL,
  product_id INT NOT NULL,
  quantity INT NOT NULL DEFAULT 1,
  `unit.price` DECIMAL(12, 2) NOT NULL,
  PRIMARY KEY (order_id, line_no)
);

INSERT INTO `order.lines` (order_id, line_no, product_id, quantity, `unit.price`)
SELECT o.id, l.n + 1, 1 + (o.customer_id * 31 + l.n * 17) % 250, 1 + (o.id + l.n) % 5,
       p.price
FROM orders o
JOIN numbers l ON l.n < 1 + o.id % 4
JOIN products p ON p.id = 1 + (o.customer_id * 31 + l.n * 17) % 250;

UPDATE orders o
JOIN (SELECT order_id, SUM(quantity * `unit.price`) s FROM `order.lines` GROUP BY order_id) t
  ON t.order_id = o.id
SET o.total = t.s;

DROP TABLE numbers;
