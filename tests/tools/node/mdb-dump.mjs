// Prints what mdb-reader sees in an .mdb file as one JSON document:
// { "tables": [ { "name", "columns": [ {name, type, size, nullable, autoLong, precision, scale} ],
//                 "rows": [ { column: value } ] } ] }
// Binary values are printed as {"hex": "..."}, dates as ISO texts, so the tests compare texts.
// Usage: node mdb-dump.mjs FILE [--system] [--no-rows]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const args = process.argv.slice(2);
const file = args.find((a) => !a.startsWith("--"));
const withSystem = args.includes("--system");
const withRows = !args.includes("--no-rows");

function encode(value) {
  if (value === null || value === undefined) return null;
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return { hex: Buffer.from(value).toString("hex") };
  if (value instanceof Date) return value.toISOString();
  if (typeof value === "bigint") return value.toString();
  return value;
}

const reader = new MDBReader(readFileSync(file));
const out = { tables: [] };
for (const name of reader.getTableNames({ normalTables: true, systemTables: withSystem })) {
  const table = reader.getTable(name);
  const columns = table.getColumns().map((c) => ({
    name: c.name, type: c.type, size: c.size, nullable: c.nullable ?? null,
    autoLong: c.autoLong ?? false, precision: c.precision ?? null, scale: c.scale ?? null,
  }));
  const entry = { name, rowCount: table.rowCount, columns };
  if (withRows) {
    entry.rows = table.getData().map((row) => Object.fromEntries(Object.entries(row).map(([k, v]) => [k, encode(v)])));
  }
  out.tables.push(entry);
}
process.stdout.write(JSON.stringify(out) + "\n");
