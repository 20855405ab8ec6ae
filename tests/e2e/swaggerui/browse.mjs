// Opens the API page in headless Chromium with every request outside loopback blocked:
// the page, its three files and the description document must all come from the gateway,
// render this system's operations, and cause no failed request and no console error.
// Usage: node browse.mjs <server program> <screenshot file>
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const [serverProgram, screenshot] = process.argv.slice(2);
const isLoopback = (host) => host === "localhost" || host === "[::1]" || host.startsWith("127.");

function startServer() {
  const server = spawn(serverProgram, [], { stdio: ["pipe", "pipe", "inherit"] });
  const port = new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once("line", (line) => resolve(Number(line)));
    server.once("exit", (code) => reject(new Error(`server ended early (${code})`)));
  });
  return { server, port };
}

async function run() {
  const { server, port: portPromise } = startServer();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  const problems = [];
  try {
    const port = await portPromise;
    const page = await browser.newPage();
    await page.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.protocol === "data:" || isLoopback(url.hostname)) return route.continue();
      problems.push(`request outside loopback: ${url.href}`);
      return route.abort();
    });
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console error: ${message.text()}`);
    });
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("requestfailed", (request) => problems.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
    page.on("response", (response) => {
      if (response.status() >= 400) problems.push(`status ${response.status()}: ${response.url()}`);
    });

    // A loopback address by number other than 127.0.0.1, as a browser on another machine
    // sees the gateway: the page must not reach for any site outside it then either.
    await page.goto(`http://127.0.0.2:${port}/replicate/swaggerui`, { waitUntil: "networkidle" });
    for (const operationId of ["IReplicateService.correction", "ListTRX_DEP", "CreateTRX_DEP", "RetrieveTRX_DEP",
      "UpdateTRX_DEP", "MergeTRX_DEP", "DeleteTRX_DEP", "ICustomOpenApiService.SwaggerDocument"]) {
      await page.getByText(operationId, { exact: true }).first().waitFor({ timeout: 15000 });
    }
    await page.getByText("TRX_DEP", { exact: true }).first().waitFor();
    await page.getByText("Server API", { exact: false }).first().waitFor();
    mkdirSync(dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot, fullPage: true });
  } finally {
    await browser.close();
    server.stdin.end();
    await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once("exit", resolve)));
  }
  if (problems.length > 0) throw new Error(problems.join("\n"));
  console.log(`page rendered; screenshot in ${screenshot}`);
}

run().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
