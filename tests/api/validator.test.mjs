// tools/validate-api against hand-written answers (validator-cases.jsonl):
// each good one passes, each bad one fails for the reason the case gives,
// and a run that checks nothing, or a faulty document, fails the run.
//
//   node --test tests/api/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const validator = join(root, 'tools', 'validate-api');
const documentFile = join(root, 'docs', 'openapi.yaml');
const work = mkdtempSync(join(tmpdir(), 'korvan-validate-api-'));
after(() => rmSync(work, { recursive: true, force: true }));

// A case's body may be written as the JSON it stands for: the program's
// bodies are compact and end with a line feed.
const cases = readFileSync(join(root, 'tests', 'api', 'validator-cases.jsonl'), 'utf8')
  .split('\n').filter((line) => line.trim()).map((line) => JSON.parse(line))
  .map((c) => ({
    ...c,
    record: typeof c.record.body === 'object' ? { ...c.record, body: `${JSON.stringify(c.record.body)}\n` } : c.record,
  }));

let fileCount = 0;
function writeFile(text) {
  const file = join(work, `file-${fileCount += 1}`);
  writeFileSync(file, text);
  return file;
}

function run(documentPath, responsesPath) {
  const result = spawnSync(validator, [documentPath, responsesPath], { encoding: 'utf8' });
  const lines = result.stdout.split('\n').filter(Boolean);
  return { status: result.status, lines, last: lines.at(-1), stderr: result.stderr };
}

// The fault lines of a run, by the line number of the answer they are about.
function faultsByLine(responsesPath, lines) {
  const faults = new Map();
  for (const line of lines) {
    const m = line.startsWith(`${responsesPath}:`) && /^:(\d+): (.*)$/.exec(line.slice(responsesPath.length));
    if (!m) continue;
    const n = Number(m[1]);
    faults.set(n, [...(faults.get(n) ?? []), m[2]]);
  }
  return faults;
}

test('each good answer passes, each bad one fails for its reason', () => {
  const responses = writeFile(cases.map((c) => JSON.stringify(c.record)).join('\n') + '\n');
  const { status, lines, last, stderr } = run(documentFile, responses);
  assert.equal(stderr, '', 'the document itself is sound');
  const faults = faultsByLine(responses, lines);
  cases.forEach((c, index) => {
    const found = faults.get(index + 1) ?? [];
    if (c.expect === 'pass') {
      assert.deepEqual(found, [], `passes: ${c.why}`);
    } else {
      assert.ok(found.some((f) => f.includes(c.because)),
        `fails (${c.why}) with "${c.because}"; got: ${JSON.stringify(found)}`);
    }
  });
  const passing = cases.filter((c) => c.expect === 'pass').length;
  assert.equal(last, `${passing} passed, ${cases.length - passing} failed`);
  assert.equal(status, 1);
});

test('a file of good answers alone passes', () => {
  const good = cases.filter((c) => c.expect === 'pass');
  const responses = writeFile(good.map((c) => JSON.stringify(c.record)).join('\n') + '\n');
  const { status, lines } = run(documentFile, responses);
  assert.deepEqual(lines, [`${good.length} passed, 0 failed`]);
  assert.equal(status, 0);
});

const goodLine = JSON.stringify(cases.find((c) => c.expect === 'pass').record);
const documentText = readFileSync(documentFile, 'utf8');

// The document with a fault put in: each text replaced wherever it stands;
// each change must take.
function faultyDocument(...changes) {
  let text = documentText;
  for (const [from, to] of changes) {
    assert.ok(text.includes(from), `the document holds ${from}`);
    text = text.replaceAll(from, to);
  }
  return writeFile(text);
}

for (const { name, document, responses, status, last } of [
  { name: 'a missing file of answers', responses: () => join(work, 'none.jsonl'), status: 2 },
  { name: 'an empty file of answers', responses: () => writeFile(''), status: 1, last: '0 passed, 0 failed' },
  { name: 'blank lines only', responses: () => writeFile('\n \n\n'), status: 1, last: '0 passed, 0 failed' },
  { name: 'a line that is not JSON beside a good one', responses: () => writeFile(`${goodLine}\n{"method":"GET",\n`),
    status: 1, last: '1 passed, 1 failed' },
  { name: 'a reference to a schema the document lacks',
    document: () => faultyDocument(['$ref: "#/components/schemas/TypeList"', '$ref: "#/components/schemas/TypeLists"']),
    status: 2 },
  { name: 'a parameter in no valid place', document: () => faultyDocument(['name: make\n      in: query', 'name: make\n      in: body']), status: 2 },
  { name: 'a misspelt schema keyword',
    document: () => faultyDocument(['uniqueItems: true', 'uniqueItem: true']), status: 2 },
  { name: 'an example that its schema refuses',
    document: () => faultyDocument(['- { code: CIT, name: Citroën }', '- { code: CIT, title: Citroën }']), status: 2 },
  { name: 'a document without the response for unlisted paths',
    document: () => faultyDocument(['responses/NotFound"', 'responses/Missing"'], ['    NotFound:\n', '    Missing:\n']),
    status: 2 },
]) {
  test(`fails the run: ${name}`, () => {
    const result = run(document ? document() : documentFile, responses ? responses() : writeFile(`${goodLine}\n`));
    assert.equal(result.status, status, result.lines.join('\n') + result.stderr);
    if (last) assert.equal(result.last, last);
  });
}
