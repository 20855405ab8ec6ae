// Opens the API page of the built gateway, run headless on port 2001 over a database of its
// own, in headless Chromium with every request outside loopback blocked: the page, its
// three files and the description document must all come from the gateway and render this
// system's operations, and "Try it out" on the correction must show the gateway's real
// answers, with no failed request and no console error.
// Usage: node browse.mjs <gateway program> <source folder> <screenshot file>
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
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

async function browse(page) {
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
      if (message.type() === "error" && !refusalNote) problems.push(`console error: ${message.text()}`);
    });
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("requestfailed", (request) => problems.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
    page.on("response", (response) => {
      if (response.status() >= 400 && !isRefusal(response.status(), response.url())) {
        problems.push(`status ${response.status()}: ${response.url()}`);
      }
    });
    await browse(page);
  } finally {
    await browser?.close();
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
