// Checks each description document given on the command line (or every swagger*.json in a
// folder given) with an independent Swagger 2.0 validator: the schema of the format and
// its rules beyond the schema (unique operation ids, path parameters that match their
// paths, references that resolve).
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import SwaggerParser from "@apidevtools/swagger-parser";

const files = process.argv.slice(2).flatMap((arg) =>
  statSync(arg).isDirectory()
    ? readdirSync(arg).filter((name) => /^swagger.*\.json$/.test(name)).sort().map((name) => join(arg, name))
    : [arg]);
if (files.length === 0) {
  console.error("no description documents to check");
  process.exit(2);
}
let failed = 0;
for (const file of files) {
  try {
    const api = await SwaggerParser.validate(file);
    console.log(`valid: ${file} (${Object.keys(api.paths).length} paths)`);
  } catch (error) {
    failed += 1;
    console.error(`INVALID: ${file}: ${error.message}`);
  }
}
process.exit(failed === 0 ? 0 : 1);
