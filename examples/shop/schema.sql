-- The sample shop: products in categories, and the orders placed for them.
-- Plain SQL that SQLite and PostgreSQL both take: order numbers come from
-- order_counter, not from a column type that numbers rows by itself.
CREATE TABLE category (
  id    INTEGER PRIMARY KEY,
  name  VARCHAR(40) NOT NULL
);
CREATE TABLE product (
  id          INTEGER PRIMARY KEY,
  category    INTEGER NOT NULL REFERENCES category(id),
  name        VARCHAR(60) NOT NULL,
  description TEXT,
  price       NUMERIC(8,2) NOT NULL,
  stock       INTEGER NOT NULL CHECK (stock >= 0)
);
CREATE TABLE orders (
  id        INTEGER PRIMARY KEY,
  customer  VARCHAR(80) NOT NULL,
  email     VARCHAR(80) NOT NULL,
  placed    DATE NOT NULL
);
CREATE TABLE order_line (
  order_id  INTEGER NOT NULL REFERENCES orders(id),
  product   INTEGER NOT NULL REFERENCES product(id),
  quantity  INTEGER NOT NULL CHECK (quantity > 0),
  PRIMARY KEY (order_id, product)
);
-- The number of the last order placed. Updating its one row is the order
-- lock: order.tnx does it first, so orders are placed one after the other.
CREATE TABLE order_counter (
  last_id   INTEGER NOT NULL
);
INSERT INTO order_counter VALUES (0);
-- The number of the last basket handed out (baskets are kept in sessions).
CREATE TABLE basket_counter (
  last_id   INTEGER NOT NULL
);
INSERT INTO basket_counter VALUES (0);
INSERT INTO category VALUES (1, 'Tea'), (2, 'Coffee'), (3, 'Accessories');
INSERT INTO product VALUES
  (1, 1, 'Assam Breakfast', 'A strong black tea from the Brahmaputra valley.', 6.50, 40),
  (2, 1, 'Darjeeling First Flush', 'Light and flowery, picked in spring.', 11.90, 12),
  (3, 1, 'Sencha', 'Steamed green tea from Shizuoka.', 8.20, 25),
  (4, 1, 'Earl Grey', 'Black tea with bergamot oil.', 5.90, 60),
  (5, 2, 'Yirgacheffe', 'Washed Ethiopian coffee, citrus and jasmine.', 9.80, 18),
  (6, 2, 'Sumatra Mandheling', 'Earthy and heavy-bodied.', 8.90, 22),
  (7, 2, 'Espresso Blend', 'Brazil and India, roasted dark.', 7.50, 35),
  (8, 3, 'Teapot 1 l', 'Cast iron, enamelled inside.', 34.00, 5),
  (9, 3, 'Hand Grinder', 'Ceramic burrs, adjustable.', 42.50, 7),
  (10, 3, 'Tea Strainer', 'Stainless steel, fits most cups.', 3.20, 80);
