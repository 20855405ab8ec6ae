// Opens the API page of the built gateway, run headless on port 2001 over a database of its
// own, in headless Chromium with every request outside loopback blocked: the page, its
// three files and the description document must all come from the gateway and render this
// system's operations, and "Try it out" on the correction must show the gateway's real
// answers, with no failed request and no console error. Opened with a query that names
// another description (`url`, `configUrl`) on a second loopback server, the page still shows
// only the gateway's, that server hears nothing, and the page's Content-Security-Policy
// keeps even a script's own fetch from reaching it.
// Usage: node browse.mjs <gateway program> <source folder> <screenshot file>
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const [gatewayProgram, sourceFolder, screenshot] = process.argv.slice(2);
const isLoopback = (host) => host === "localhost" || host === "[::1]" || host.startsWith("127.");
const started = "Server started at http://localhost:2001/replicate/";
const existingId = 1;
const missingId = 987654;

// A database with one transaction, whose identifier is the sequence's first.
function createDatabase(folder) {
  const database = join(folder, "db_.fdb");
  execFileSync(join(sourceFolder, "scripts/db-create"), [database], { stdio: ["ignore", "ignore", "inherit"] });
  execFileSync(join(sourceFolder, "scripts/db-seed"), [database, "1"], { stdio: ["ignore", "ignore", "inherit"] });
}

// The gateway as an operator runs it on a server: no display, in the database's folder.
function startGateway(folder) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const gateway = spawn(gatewayProgram, [], { cwd: folder, env, stdio: ["ignore", "pipe", "inherit"] });
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the gateway did not start within 30 s")), 30000);
    createInterface({ input: gateway.stdout }).on("line", (line) => {
      if (line !== started) return;
      clearTimeout(timer);
      resolve();
    });
    gateway.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the gateway ended early (${code})`));
    });
  });
  return { gateway, ready };
}

async function stopGateway(gateway) {
  if (gateway.exitCode !== null || gateway.signalCode !== null) return;
  const exited = new Promise((resolve) => gateway.once("exit", resolve));
  gateway.kill("SIGTERM");
  await exited;
}

// Runs the correction from its operation on the page and returns the status the page shows.
async function tryCorrection(page, operation, id) {
  await operation.locator('tr[data-param-name="Id"] input').fill(String(id));
  const answered = page.waitForResponse((response) => new URL(response.url()).pathname === "/replicate/correction");
  await operation.locator("button.execute").click();
  const response = await answered;
  const shown = operation.locator(".live-responses-table tbody .response-col_status").first();
  await shown.waitFor();
  return { sent: response.status(), shown: (await shown.innerText()).trim(), body: await response.text() };
}

// A second server on loopback that would serve another API's description and configuration;
// it notes every request it gets.
async function startElsewhere() {
  const heard = [];
  const server = createServer((request, response) => {
    heard.push(request.url);
    response.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
    response.end(request.url.startsWith("/config")
      ? JSON.stringify({ url: `http://127.0.0.3:${server.address().port}/api.json` })
      : JSON.stringify({ swagger: "2.0", info: { title: "Elsewhere", version: "1" }, paths: { "/spoofed": {
        get: { operationId: "SpoofedOperation", responses: { 200: { description: "ok" } } } } } }));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.3", resolve));
  return { server, heard, base: `http://127.0.0.3:${server.address().port}` };
}

async function showsOnlyTheGateway(page, query) {
  await page.goto(`http://127.0.0.2:2001/replicate/swaggerui?${query}`, { waitUntil: "networkidle" });
  await page.getByText("IReplicateService.correction", { exact: true }).first().waitFor({ timeout: 15000 });
  if (await page.getByText("SpoofedOperation").count() > 0) throw new Error(`?${query} shows another API`);
}

async function browse(page, elsewhere) {
  for (const query of [`url=${elsewhere.base}/api.json`, `configUrl=${elsewhere.base}/config.json`,
    `authmode=jwt&url=${encodeURIComponent(`${elsewhere.base}/api.json`)}&configUrl=${elsewhere.base}/config.json`]) {
    await showsOnlyTheGateway(page, query);
  }
  // Even a script of the page's own cannot fetch from elsewhere: the policy stops it (and
  // the browser says so on the console, which is expected here alone).
  elsewhere.expectBlocked = true;
  const fetched = await page.evaluate((url) => fetch(url).then(() => "fetched", () => "blocked"), `${elsewhere.base}/x`);
  elsewhere.expectBlocked = false;
  if (fetched !== "blocked") throw new Error("the page's policy let a fetch leave the gateway");
  if (elsewhere.heard.length > 0) throw new Error(`the other server was asked for ${elsewhere.heard.join(", ")}`);

  // A loopback address by number other than 127.0.0.1, as a browser on another machine sees
  // the gateway: the page must not reach for any site outside it then either.
  await page.goto("http://127.0.0.2:2001/replicate/swaggerui", { waitUntil: "networkidle" });
  for (const operationId of ["IReplicateService.correction", "ListTRX_DEP", "CreateTRX_DEP", "RetrieveTRX_DEP",
    "UpdateTRX_DEP", "MergeTRX_DEP", "DeleteTRX_DEP", "ICustomOpenApiService.SwaggerDocument"]) {
    await page.getByText(operationId, { exact: true }).first().waitFor({ timeout: 15000 });
  }
  await page.getByText("TRX_DEP", { exact: true }).first().waitFor();
  await page.getByText("Server API", { exact: false }).first().waitFor();

  const operation = page.locator(".opblock", { has: page.getByText("IReplicateService.correction", { exact: true }) });
  await operation.locator(".opblock-summary").click();
  await operation.locator("button.try-out__btn").click();

  const missing = await tryCorrection(page, operation, missingId);
  if (missing.sent !== 403 || !missing.shown.startsWith("403")) {
    throw new Error(`a missing id: sent ${missing.sent}, shown "${missing.shown}"`);
  }
  await operation.getByText("data not found").first().waitFor();

  const existing = await tryCorrection(page, operation, existingId);
  if (existing.sent !== 200 || !existing.shown.startsWith("200")) {
    throw new Error(`an existing id: sent ${existing.sent}, shown "${existing.shown}": ${existing.body}`);
  }
  mkdirSync(dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot, fullPage: true });
}

async function run() {
  const folder = mkdtempSync(join(tmpdir(), "qm-swaggerui-"));
  createDatabase(folder);
  const { gateway, ready } = startGateway(folder);
  const elsewhere = await startElsewhere();
  const problems = [];
  let browser;
  try {
    await ready;
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"],
    });
    const page = await browser.newPage();
    await page.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.protocol === "data:" || isLoopback(url.hostname)) return route.continue();
      problems.push(`request outside loopback: ${url.href}`);
      return route.abort();
    });
    // The correction of a missing id is refused on purpose, and the browser notes every
    // refused request on the console; every other answer must succeed.
    const isRefusal = (status, url) => status === 403 && url.endsWith(`/replicate/correction?Id=${missingId}`);
    page.on("console", (message) => {
      const refusalNote = message.text().includes("status of 403") && isRefusal(403, message.location().url);
      const blockedNote = elsewhere.expectBlocked && message.text().includes("Content Security Policy");
      if (message.type() === "error" && !refusalNote && !blockedNote) problems.push(`console error: ${message.text()}`);
    });
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("requestfailed", (request) => {
      if (!elsewhere.expectBlocked) problems.push(`failed: ${request.url()} ${request.failure()?.errorText}`);
    });
    page.on("response", (response) => {
      if (response.status() >= 400 && !isRefusal(response.status(), response.url())) {
        problems.push(`status ${response.status()}: ${response.url()}`);
      }
    });
    await browse(page, elsewhere);
  } finally {
    await browser?.close();
    elsewhere.server.close();
    await stopGateway(gateway);
    rmSync(folder, { recursive: true, force: true });
  }
  if (problems.length > 0) throw new Error(problems.join("\n"));
  console.log(`page rendered, correction tried; screenshot in ${screenshot}`);
}

run().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
