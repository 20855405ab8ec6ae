'use strict';

// The correction service written the way a Node.js shop would write it: fastify in front,
// node-firebird's pool of 20 connections behind, parameterised queries kept prepared per
// connection. It answers GET /replicate/correction?Id=N as the gateway does: it reads the
// transaction, and books its reversal (negated amount, the server's local date and time,
// e-mail, description and channel copied, ID_TRX_CORRECTION set) in a transaction of its
// own, with the identifier drawn from GEN_TRX_DEP_ID.
//
// Configuration from the environment: FIREBIRD_HOST, FIREBIRD_PORT, FIREBIRD_DATABASE,
// ISC_USER, ISC_PASSWORD, and PORT (0 or unset: any free port). Once it has reached the
// database and listens it prints "listening=HOST:PORT" on standard output; SIGTERM or SIGINT
// close it.

const Fastify = require('fastify');
const Firebird = require('node-firebird');

const SELECT_SQL =
  'SELECT ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION FROM TRX_DEP WHERE ID = ?';
const GENERATOR_SQL = 'SELECT GEN_ID(GEN_TRX_DEP_ID, 1) AS NEW_ID FROM RDB$DATABASE';
const INSERT_SQL =
  'INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?)';

const pool = Firebird.pool(20, {
  host: process.env.FIREBIRD_HOST || '127.0.0.1',
  port: Number(process.env.FIREBIRD_PORT || 3050),
  database: process.env.FIREBIRD_DATABASE,
  user: process.env.ISC_USER || 'SYSDBA',
  password: process.env.ISC_PASSWORD,
  encoding: 'UTF8',
  connectTimeout: 10000,
  statementCacheSize: 8,
});

// The gateway's JSON: indented by 4, CR LF line breaks.
function body(value) {
  return JSON.stringify(value, null, 4).replace(/\n/g, '\r\n');
}

class HttpError extends Error {
  constructor(statusCode, code, message) {
    super(message);
    this.statusCode = statusCode;
    this.code = code;
  }
}

// The query parameter Id, its name in any letter case, the last one winning.
function idParameter(query) {
  let text;
  for (const [name, value] of Object.entries(query)) {
    if (name.toLowerCase() === 'id') text = Array.isArray(value) ? value[value.length - 1] : value;
  }
  if (text === undefined) throw new HttpError(400, 'MissingParameter', 'Missing value for parameter "Id"');
  const id = /^[+-]?\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isSafeInteger(id) || id < -2147483648 || id > 2147483647) {
    throw new HttpError(500, 'ConvertFromUrlError', `Cannot deserialize value "${text}" from Url format`);
  }
  return id;
}

async function correction(id) {
  await pool.withConnection(async (db) => {
    const rows = await db.queryAsync(SELECT_SQL, [id]);
    if (rows.length === 0) throw new HttpError(403, 'Exception', 'data not found');
    const row = rows[0];
    await db.withTransaction(async (transaction) => {
      const [{ NEW_ID: newId }] = await transaction.queryAsync(GENERATOR_SQL, []);
      await transaction.queryAsync(INSERT_SQL, [
        newId,
        -row.PRICE_VAL,
        new Date(),
        row.EMAIL,
        row.DESCRIPTION,
        row.CHANNEL,
        row.ID,
      ]);
    }, { isolation: Firebird.ISOLATION_READ_COMMITTED });
  });
}

const app = Fastify({ logger: false });

app.addHook('onSend', async (request, reply) => {
  reply.header('rest-version', '2');
});

app.setErrorHandler(async (error, request, reply) => {
  const statusCode = error instanceof HttpError ? error.statusCode : 500;
  const code = error instanceof HttpError ? error.code : error.name;
  reply.code(statusCode).type('application/json');
  return body({ error: { code, message: error.message } });
});

const SUCCESS = body({ value: '' });

app.get('/replicate/correction', async (request, reply) => {
  await correction(idParameter(request.query));
  reply.type('application/json');
  return SUCCESS;
});

async function stop() {
  await app.close();
  await pool.destroyAsync();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

// Fail fast: a service that cannot log in to its database should not take requests.
async function start() {
  try {
    await pool.withConnection((db) => db.queryAsync('SELECT 1 FROM RDB$DATABASE', []));
  } catch (error) {
    console.error(`correction peer: cannot reach the database: ${error.message}`);
    process.exit(1);
  }
  try {
    await app.listen({ host: '127.0.0.1', port: Number(process.env.PORT || 0) });
  } catch (error) {
    console.error(`correction peer: cannot listen: ${error.message}`);
    process.exit(1);
  }
  const { address, port } = app.server.address();
  console.log(`listening=${address}:${port}`);
}

start();
