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

-- Answers kept for requests sent with an Idempotency-Key header: a repeat of the request
-- gets the stored answer instead of a second booking. Each row is written in the same
-- transaction as the effect it answers for; the gateway deletes rows older than
-- QUELLMARK_IDEMPOTENCY_HOURS (24 by default), and creates the table itself in a database
-- made before it existed.
CREATE TABLE REST_IDEMPOTENCY (
    IDEMPOTENCY_KEY VARCHAR(255) CHARACTER SET ASCII NOT NULL PRIMARY KEY,
    FINGERPRINT     VARCHAR(1000) NOT NULL,
    STATUS_CODE     INTEGER NOT NULL,
    CONTENT_TYPE    VARCHAR(100),
    BODY            VARCHAR(8000),
    CREATED_AT      TIMESTAMP NOT NULL
);

CREATE INDEX REST_IDEMPOTENCY_CREATED ON REST_IDEMPOTENCY (CREATED_AT);

COMMIT;
