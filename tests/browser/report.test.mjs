// korvan-db report --html: the page that an operator opens in a browser,
// made from a known hit history, with a chart per client and one of all
// clients together, the unusual period in red, and nothing loaded from
// elsewhere.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openWalk } from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const tool = process.env.KORVAN_DB_TOOL ?? path.join(root, 'build/tools/korvan-db');

test('the hit report renders its charts in chromium', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'korvan-report-'));
  try {
    const db = path.join(dir, 'korvan.db');
    execFileSync(tool, [db, 'create']);
    execFileSync(tool, [db, 'client', 'Brightwater']);
    execFileSync(tool, [db, 'client', 'Kestrel & Sons']);
    // Twelve weeks of steady traffic, one day far above it for Kestrel,
    // two of whose estimates a day come through korvan-api.
    const rows = [];
    const apiRows = [];
    for (let day = 0; day < 84; day += 1) {
      const date = new Date(Date.UTC(2026, 8, 7 + day)).toISOString().slice(0, 10);
      rows.push(`(1, '${date}', ${20 + (day % 7) * 3})`, `(2, '${date}', ${day === 50 ? 400 : 5 + (day % 3)})`);
      apiRows.push(`(2, '${date}', 2)`);
    }
    execFileSync('sqlite3', [db, `INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES ${rows.join(',')}`]);
    execFileSync('sqlite3', [db, `INSERT INTO kv_ApiHitDay (ClientID, Day, Hits) VALUES ${apiRows.join(',')}`]);
    const html = path.join(dir, 'report.html');
    execFileSync(tool, [db, 'report', '--by', 'week', '--from', '2026-09-07', '--to', '2026-11-29', '--html', html]);

    const browser = await launchBrowser();
    try {
      const page = await openWalk(browser, 'report');
      const requests = [];
      page.on('request', (request) => requests.push(request.url()));
      await page.goto('file://' + html);
      // A chart per client and one of all clients together, last.
      assert.equal(await page.locator('svg').count(), 3);
      assert.equal(await page.locator('svg rect.bar').count(), 3 * 12);
      assert.equal(await page.locator('svg rect.unusual').count(), 1);
      // The API's share of each: 168 of Kestrel's 897, none of Brightwater's.
      assert.equal(await page.locator('h2').nth(0).textContent(), '1 Brightwater: 2436 hits, API 0 %');
      assert.equal(await page.locator('h2').nth(1).textContent(), '2 Kestrel & Sons: 897 hits, API 19 %');
      assert.equal(await page.locator('h2').nth(2).textContent(), 'All clients: 3333 hits, API 5 %');
      assert.ok(await page.locator('h2 .api-share').nth(1).isVisible());
      assert.equal(await page.locator('table').nth(1).locator('tr').last().textContent(), 'Total897168');
      const tallest = await page.locator('svg').first().locator('rect.bar').evaluateAll(
          (bars) => Math.max(...bars.map((bar) => bar.getBoundingClientRect().height)));
      assert.ok(tallest > 100, `the tallest bar is ${tallest} px high`);
      assert.deepEqual(requests.filter((url) => !url.startsWith('file:')), []);
      await page.shot('weeks');
      await page.close_walk();
    } finally {
      await browser.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
