// Reads one Jet 4 file with two readers that share no code: mdbtools' command-line tools and npm's mdb-reader.
// They must name the same user tables, the same columns in the same order and the same rows, and mdbtools must
// print no warning on any of them. A file that only one of them reads right is a file Lunaveil should not write.
//
//   node crosscheck.mjs --modules DIR [--empty-text-is-null] FILE.mdb
//
// DIR is the node_modules folder that install-readers.sh filled from package-lock.json. --empty-text-is-null
// accepts mdbtools reporting an empty text as NULL, which it does for every empty text.
// Exit status: 0 when they agree, 1 with each difference on stderr, 2 when the check cannot run.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

function cannotRun(message) {
    console.error(`crosscheck: ${message}\nusage: node crosscheck.mjs --modules DIR [--empty-text-is-null] FILE.mdb`);
    process.exit(2);
}

const args = process.argv.slice(2);
let modules = null;
let emptyTextIsNull = false;
let file = null;
for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--modules') modules = args[++i];
    else if (args[i] === '--empty-text-is-null') emptyTextIsNull = true;
    else if (args[i].startsWith('--')) cannotRun(`unknown option ${args[i]}`);
    else if (file === null) file = args[i];
    else cannotRun('one file at a time');
}
if (!modules) cannotRun('--modules is missing');
if (!file) cannotRun('no file given');
if (!fs.existsSync(file)) cannotRun(`no file ${file}`);

// ES modules ignore NODE_PATH, so the package is resolved from the given folder and imported by its path.
let MDBReader;
try {
    const entry = createRequire(path.join(path.resolve(modules), 'resolve-from-here.js')).resolve('mdb-reader');
    MDBReader = (await import(pathToFileURL(entry).href)).default;
} catch (e) {
    cannotRun(`mdb-reader is not installed in ${modules} (run install-readers.sh): ${e.message}`);
}

const differences = [];
const differ = text => differences.push(text);

// One mdbtools command. mdbtools reports format trouble on stderr and still exits 0, so any stderr text counts.
function mdbtools(command, commandArgs) {
    const r = spawnSync(command, commandArgs, { encoding: 'utf8', maxBuffer: 1 << 30 });
    if (r.error && r.error.code === 'ENOENT') cannotRun(`${command} not found (Debian package mdbtools)`);
    const shown = `${command} ${commandArgs.join(' ')}`;
    if (r.error) differ(`${shown} failed: ${r.error.message}`);
    else if (r.status !== 0) differ(`${shown} exits with status ${r.status}`);
    if (r.stderr && r.stderr.trim()) differ(`${shown} warns: ${r.stderr.trim().slice(0, 400)}`);
    return r.stdout || '';
}

let reader;
try {
    reader = new MDBReader(fs.readFileSync(file));
} catch (e) {
    differ(`mdb-reader cannot open the file: ${e.message}`);
}

const version = mdbtools('mdb-ver', [file]).trim();
if (version !== 'JET4') differ(`mdbtools reads the version as ${JSON.stringify(version)}, not JET4`);

const sorted = list => [...list].sort();
const tablesMdbtools = sorted(mdbtools('mdb-tables', ['-1', file]).split('\n').filter(Boolean));
const tablesReader = reader ? sorted(reader.getTableNames()) : [];
if (JSON.stringify(tablesMdbtools) !== JSON.stringify(tablesReader))
    differ(`tables: mdbtools ${JSON.stringify(tablesMdbtools)}, mdb-reader ${JSON.stringify(tablesReader)}`);

// The column names mdb-schema gives a table, in order: its CREATE TABLE lists each as a tab, [name], tabs, type.
function columnsOfSchema(table) {
    const names = [];
    for (const line of mdbtools('mdb-schema', ['-T', table, '--no-indexes', '--no-relations', file]).split('\n')) {
        const m = /^\t\[(.*)\]\t/.exec(line);
        if (m) names.push(m[1]);
    }
    return names;
}

// Types whose values the two readers print in forms too different to compare as text (mdbtools formats dates by
// strftime with a two-digit year, and prints binary data raw): for these only NULL against non-NULL is compared.
const presenceOnly = new Set(['datetime', 'binary', 'ole', 'complex', 'datetimeextended']);
const textual = new Set(['text', 'memo']);

function sameValue(type, fromReader, fromMdbtools) {
    if (fromReader === undefined) fromReader = null;
    if (fromMdbtools === undefined) fromMdbtools = null;
    if (emptyTextIsNull && textual.has(type) && fromReader === '' && fromMdbtools === null) return true;
    if (fromReader === null || fromMdbtools === null) return fromReader === fromMdbtools;
    if (presenceOnly.has(type)) return true;
    if (typeof fromReader === 'boolean') return Number(fromReader) === Number(fromMdbtools);
    if (typeof fromReader === 'number' || typeof fromReader === 'bigint')
        return Number(fromReader) === Number(fromMdbtools);
    return String(fromReader) === String(fromMdbtools);
}

const show = v => (v === undefined ? 'NULL' : JSON.stringify(v, (k, x) => (typeof x === 'bigint' ? String(x) : x)))
    .slice(0, 80);
const tablesBoth = tablesReader.filter(t => tablesMdbtools.includes(t));
let rowsRead = 0;
for (const name of tablesBoth) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const namesReader = columns.map(c => c.name);
    const namesMdbtools = columnsOfSchema(name);
    if (JSON.stringify(namesReader) !== JSON.stringify(namesMdbtools))
        differ(`${name}: columns: mdbtools ${JSON.stringify(namesMdbtools)}, mdb-reader ${JSON.stringify(namesReader)}`);

    const rowsReader = table.getData();
    if (table.rowCount !== rowsReader.length)
        differ(`${name}: mdb-reader counts ${table.rowCount} rows but reads ${rowsReader.length}`);
    const rowsMdbtools = [];
    for (const line of mdbtools('mdb-json', [file, name]).split('\n')) {
        if (!line) continue;
        try {
            rowsMdbtools.push(JSON.parse(line));
        } catch (e) {
            differ(`${name}: mdb-json writes a line that is no JSON: ${line.slice(0, 80)}`);
        }
    }
    if (rowsMdbtools.length !== rowsReader.length)
        differ(`${name}: mdbtools reads ${rowsMdbtools.length} rows, mdb-reader ${rowsReader.length}`);
    rowsRead += rowsReader.length;

    let shown = 0;
    const rows = Math.min(rowsMdbtools.length, rowsReader.length);
    for (let i = 0; i < rows; ++i) {
        for (const c of columns) {
            const a = rowsReader[i][c.name];
            const b = rowsMdbtools[i][c.name];
            if (sameValue(c.type, a, b)) continue;
            if (shown++ < 10) differ(`${name} row ${i + 1} [${c.name}]: mdbtools ${show(b)}, mdb-reader ${show(a)}`);
        }
    }
    if (shown > 10) differ(`${name}: ${shown - 10} more values differ`);
}

// The whole schema once more, as a user would print it: a warning here means a structure mdbtools doubts.
mdbtools('mdb-schema', [file]);

if (differences.length) {
    for (const d of differences) console.error(`${file}: ${d}`);
    console.error(`crosscheck: the readers disagree on ${file} (${differences.length} differences)`);
    process.exit(1);
}
console.log(`crosscheck: ${file}: ${tablesBoth.length} tables, ${rowsRead} rows, both readers agree`);
