// The titles that contain a word, read with npm's mdb-reader: the peer that a JavaScript user would reach for.
// Usage: node mdb-reader-find.mjs FILE WORD   (prints 编号, a tab and the title of each match)
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, word] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const rows = reader.getTable("Article").getData({ columns: ["编号", "标题"] });
const out = [];
for (const row of rows) {
    const title = row["标题"];
    if (title != null && title.includes(word))
        out.push(`${row["编号"]}\t${title}`);
}
process.stdout.write(out.length ? out.join("\n") + "\n" : "");
