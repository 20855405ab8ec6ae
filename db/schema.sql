-- The gateway's database: the transaction table and the generator of its identifiers.
-- scripts/db-create runs this after creating the database with default character set UTF8.

CREATE TABLE TRX_DEP (
    ID                INTEGER NOT NULL PRIMARY KEY,
    PRICE_VAL         DOUBLE PRECISION NOT NULL,
    DATE_TRX          TIMESTAMP NOT NULL,
    EMAIL             VARCHAR(60) NOT NULL,
    DESCRIPTION       VARCHAR(100),
    CHANNEL           VARCHAR(10),
    ID_TRX_CORRECTION INTEGER
);

CREATE GENERATOR GEN_TRX_DEP_ID;

COMMIT;
