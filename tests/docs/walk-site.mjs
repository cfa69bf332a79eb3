// Walks the site that docs/deploy.md builds, in Debian's chromium, over
// HTTP and over HTTPS: Acme's entry link through every page to the
// estimate, as a visitor clicks it. On every page the style sheet and the
// logos must come by the page's own scheme from the site's name, load and
// apply; over HTTPS no request may be blocked as mixed content.
//
//   node --test tests/docs/walk-site.mjs
//
// tests/docs/deploy-docs runs it once per road, with the site live on
// ports 80 and 443 of this machine. KORVAN_ROAD names the road in the
// screenshots' names (KORVAN_SCREENSHOTS, default build/screenshots/docs).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { expectedRanges, latestYear, launchBrowser, optionsOf, rangesOf, submit } from '../browser/support.mjs';

const host = 'korvan.example.com';
const client = 'Acme';
const road = process.env.KORVAN_ROAD ?? 'site';
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const screenshots = process.env.KORVAN_SCREENSHOTS ?? path.join(root, 'build/screenshots/docs');

let browser;
before(async () => {
  // The site's name is this machine, whatever the resolver says.
  browser = await launchBrowser({ args: [`--host-resolver-rules=MAP ${host} 127.0.0.1`] });
});
after(async () => { await browser?.close(); });

// A page that records what a visitor's browser would complain about: every
// request, the ones that failed (a blocked one among them) and the
// console's errors (where chromium reports mixed content).
async function openPage() {
  // The certificate is the self-signed one of the document's step 5.
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1100, height: 760 } });
  const page = await context.newPage();
  page.seen = { requests: [], failed: [], console: [] };
  // The browser's own ask for /favicon.ico, which the site does not have,
  // is no fault of the pages.
  const ours = (url) => new URL(url).pathname !== '/favicon.ico';
  page.on('request', (r) => { if (ours(r.url())) page.seen.requests.push(r.url()); });
  page.on('requestfailed', (r) => page.seen.failed.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400 && ours(r.url())) page.seen.failed.push(`${r.url()}: ${r.status()}`); });
  // A failed load shows on the console too, without its address: the
  // handlers above have it.
  page.on('console', (m) => {
    if ((m.type() === 'error' && !/^Failed to load resource/.test(m.text())) || /mixed content/i.test(m.text())) {
      page.seen.console.push(m.text());
    }
  });
  page.on('pageerror', (e) => page.seen.console.push(String(e)));
  return { page, close: () => context.close() };
}

// The client's branding on this page: the style sheet and both logos
// linked from the site's name by the page's scheme, loaded and applied.
async function assertBranding(page, scheme) {
  const base = `${scheme}://${host}/cgi-bin/`;
  const sheets = await page.$$eval('link[rel=stylesheet]', (links) => links.map((l) => l.href));
  assert.deepEqual(sheets, [`${base}css/${client}.css`]);
  const images = await page.$$eval('img', (imgs) => imgs.map((i) => ({ src: i.src, loaded: i.complete && i.naturalWidth > 0 })));
  assert.deepEqual(images.map((i) => i.src), [`${base}images/${client}.jpg`, `${base}images/qqlogo.jpg`]);
  assert.ok(images.every((i) => i.loaded), `every logo loads: ${JSON.stringify(images)}`);
  // demo/site/css/Brightwater.css, installed as Acme's: its button colour.
  assert.equal(await page.$eval('.button', (b) => getComputedStyle(b).backgroundColor), 'rgb(11, 79, 108)');
}

async function choose(page, scheme, select, label, next) {
  await assertBranding(page, scheme);
  assert.ok((await optionsOf(page, select)).includes(label), `${select} offers ${label}`);
  await page.selectOption(`select[name="${select}"]`, { label });
  await submit(page, next);
}

// The two walks run side by side, each in a browser context of its own.
describe('the site over http and https', { concurrency: true }, () => {
for (const scheme of ['http', 'https']) {
  test(`over ${scheme}, Acme's entry link leads to the estimate with the client's branding`, async () => {
    const { page, close } = await openPage();
    try {
      const regYear = latestYear - 2;
      const response = await page.goto(`${scheme}://${host}/cgi-bin/korvan.exe/form?Company=${client}`);
      assert.equal(response.status(), 200);
      assert.equal(await page.textContent('h2'), 'DISCLAIMER');
      await assertBranding(page, scheme);
      await submit(page, 'GetType', 'input[value="accept"]');
      await choose(page, scheme, 'Veh_Type', 'PASSENGER', 'GetMake');
      await page.selectOption('select[name="RegYear"]', { label: String(regYear) });
      await choose(page, scheme, 'make', 'Toyota', 'CheckIfModel');
      await choose(page, scheme, 'model', 'Corolla', 'GetVariant');
      await choose(page, scheme, 'variant', 'Corolla 1.6 Prestige', 'CheckIfAdjustments');
      // The preselected band and condition: AVERAGE and Good.
      await assertBranding(page, scheme);
      await submit(page, 'TradeRetail');

      await assertBranding(page, scheme);
      assert.deepEqual(await rangesOf(page), expectedRanges({
        type: 'A', name: 'Corolla 1.6 Prestige', regYear, band: 'AVERAGE (30001 - 60000)', condition: 'GO' }));
      mkdirSync(screenshots, { recursive: true });
      await page.screenshot({ path: path.join(screenshots, `${road}-${scheme}-estimate.png`), fullPage: true });

      assert.deepEqual(page.seen.failed, [], 'no request failed or was blocked');
      assert.deepEqual(page.seen.console, [], 'no error on the console (mixed content included)');
      const elsewhere = page.seen.requests.filter((url) => !url.startsWith(`${scheme}://${host}/`));
      assert.deepEqual(elsewhere, [], `every request went to ${scheme}://${host}/`);
    } finally {
      await close();
    }
  });
}
});
