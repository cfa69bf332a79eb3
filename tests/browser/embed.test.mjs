// korvan in a frame on a dealer's page, in chromium: the dealer's page is
// served from another origin (a small node server on ports of its own),
// frames a client's entry page, and the client's frame-ancestors rule
// decides whether chromium shows it. The frame's height follows the framed
// page's through js/korvan-frame.js and js/korvan-embed.js.
//
// The rule is set with korvan-db on the running site's database (its
// Dev2.udl: KORVAN_DATA_LINK, or the site that tools/serve lays out beside
// KORVAN_DB_TOOL's build) and cleared again at the end.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { baseUrl, entryUrl, launchBrowser, openWalk } from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const tool = process.env.KORVAN_DB_TOOL ?? path.join(root, 'build/tools/korvan-db');
const dataLink = process.env.KORVAN_DATA_LINK ??
  path.join(path.dirname(path.dirname(tool)), `site-${process.env.KORVAN_BUILD ?? 'first'}`, 'htdocs/cgi-bin/Dev2.udl');
const client = 'Fairway';  // a demo client without a disclaimer: the entry is the vehicle-type page
const scripts = `${baseUrl}/cgi-bin/js`;
const startHeight = 150;

const korvanDb = (...args) => execFileSync(tool, [dataLink, ...args], { encoding: 'utf8' });

// The dealer's page: the snippet of docs/embed.md around `src`; `more` is
// put after it (other frames).
const dealerPage = (src, more = '') => `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>Dealer</title></head><body><h1>Our cars</h1>
<iframe src="${src}" title="Vehicle valuation" data-korvan
        style="width: 700px; height: ${startHeight}px; border: 0"></iframe>
${more}
<script src="${scripts}/korvan-embed.js" defer></script>
</body></html>`;

// A page of a given height as korvan's pages send theirs, for the frames
// that only the height is asked of.
const tallPage = (height) => `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Tall</title>
<style>body { margin: 0 } div { height: ${height}px }</style>
<script src="${scripts}/korvan-frame.js" defer></script></head><body><div></div></body></html>`;

// One node server on two ports: the dealer's origin and another, each a
// different origin from korvan's and from each other.
let server, other, dealer, elsewhere;
function listen(handler) {
  return new Promise((resolve) => {
    const s = http.createServer(handler).listen(0, '127.0.0.1', () => resolve(s));
  });
}
function handler(request, response) {
  const url = new URL(request.url, 'http://x');
  const body = url.pathname === '/tall' ? tallPage(Number(url.searchParams.get('height')))
    : url.pathname === '/dealer' ? dealerPage(url.searchParams.get('src'), url.searchParams.get('more') ?? '')
      : null;
  response.writeHead(body ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
  response.end(body ?? 'not here');
}

let browser;
before(async () => {
  server = await listen(handler);
  other = await listen(handler);
  dealer = `http://127.0.0.1:${server.address().port}`;
  elsewhere = `http://127.0.0.1:${other.address().port}`;
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
  other?.close();
  if (existsSync(dataLink)) korvanDb('client', client, '--frame-ancestors', '', '--pages', 'classic');
});

const dealerUrl = (src, more = '') =>
  `${dealer}/dealer?src=${encodeURIComponent(src)}&more=${encodeURIComponent(more)}`;

// Opens the dealer's page and gives the page and the korvan frame's Frame
// once the frame has loaded (korvan's page, or chromium's refusal).
async function openDealer(walk, src, more) {
  const page = await openWalk(browser, walk);
  await page.goto(dealerUrl(src, more), { waitUntil: 'load' });
  const frame = await (await page.$('iframe[data-korvan]')).contentFrame();
  return { page, frame };
}

const showsKorvan = async (frame) => frame && (await frame.locator('select[name="Veh_Type"]').count()) === 1;
const frameHeight = (page, selector = 'iframe[data-korvan]') =>
  page.$eval(selector, (iframe) => iframe.getBoundingClientRect().height);

test('the entry page shows in a frame of any site while the client names none', { skip: !existsSync(dataLink) && `no site at ${dataLink}` }, async () => {
  korvanDb('client', client, '--frame-ancestors', '');
  const { page, frame } = await openDealer('embed-any', entryUrl(client));
  assert.ok(await showsKorvan(frame), 'the frame does not show the vehicle-type page');
  await page.shot('framed');
  await page.close_walk();
});

test('chromium refuses the frame on a site that the rule does not name', { skip: !existsSync(dataLink) && `no site at ${dataLink}` }, async () => {
  korvanDb('client', client, '--frame-ancestors', `'self' ${elsewhere}`);
  const { page, frame } = await openDealer('embed-refused', entryUrl(client));
  assert.equal(await showsKorvan(frame), false, 'the frame shows korvan on a site the rule leaves out');
  await page.shot('refused');
  await page.close_walk();
  // Opened on its own, the page is there as ever.
  const alone = await openWalk(browser, 'embed-refused-alone');
  await alone.goto(entryUrl(client));
  assert.equal(await alone.locator('select[name="Veh_Type"]').count(), 1);
  await alone.close_walk();
});

test('the frame shows on the site that the rule names, and grows to the page', { skip: !existsSync(dataLink) && `no site at ${dataLink}` }, async () => {
  korvanDb('client', client, '--frame-ancestors', dealer, '--pages', 'accessible');
  const { page, frame } = await openDealer('embed-named', entryUrl(client));
  assert.ok(await showsKorvan(frame), 'the frame does not show the vehicle-type page');
  // The pages that link korvan-frame.js tell their height; the frame
  // grows to it.
  if ((await frame.locator('script[src$="korvan-frame.js"]').count()) > 0) {
    const pageHeight = await frame.evaluate(() => document.documentElement.scrollHeight);
    await page.waitForFunction((want) =>
      Math.abs(document.querySelector('iframe[data-korvan]').getBoundingClientRect().height - want) <= 1, pageHeight);
  }
  await page.shot('named');
  await page.close_walk();
});

test('korvan-embed.js sets the korvan frame to the height its own page tells, bounded', async () => {
  // The korvan frame's page (on its own origin) is 900 px high; another
  // frame of the same origin, without data-korvan, tells 3000 px and must
  // change neither frame.
  const other3000 = `<iframe id="other" src="${elsewhere}/tall?height=3000" title="Other"
    style="width: 300px; height: ${startHeight}px; border: 0"></iframe>`;
  const { page } = await openDealer('embed-height', `${elsewhere}/tall?height=900`, other3000);
  await page.waitForFunction(() =>
    document.querySelector('iframe[data-korvan]').getBoundingClientRect().height > 150);
  assert.equal(await frameHeight(page), 900);
  // Both frames have told theirs by now: the other kept its own height.
  await page.waitForTimeout(300);
  assert.equal(await frameHeight(page), 900);
  assert.equal(await frameHeight(page, '#other'), startHeight);
  await page.shot('grown');

  // The page grows after load: the frame follows.
  const frame = await (await page.$('iframe[data-korvan]')).contentFrame();
  await frame.evaluate(() => { document.querySelector('div').style.height = '1400px'; });
  await page.waitForFunction(() =>
    document.querySelector('iframe[data-korvan]').getBoundingClientRect().height === 1400);

  // A message from the dealer's own window, or one that claims an
  // endless page, leaves the frame bounded.
  await page.evaluate(() => window.postMessage({ type: 'korvan:height', height: 5000 }, '*'));
  await page.waitForTimeout(200);
  assert.equal(await frameHeight(page), 1400);
  await frame.evaluate(() => { document.querySelector('div').style.height = '50000px'; });
  await page.waitForFunction(() =>
    document.querySelector('iframe[data-korvan]').getBoundingClientRect().height === 10000);
  await page.close_walk();
});

test('a message from a frame whose src is of another origin than its page is ignored', async () => {
  // The frame's src names the dealer's origin, but the page that loads
  // there is redirected nowhere: here the frame is made to hold a page of
  // another origin than its src by navigating it from inside.
  const { page } = await openDealer('embed-origin', `${dealer}/tall?height=700`);
  await page.waitForFunction(() =>
    document.querySelector('iframe[data-korvan]').getBoundingClientRect().height === 700);
  const frame = await (await page.$('iframe[data-korvan]')).contentFrame();
  await frame.evaluate((url) => { window.location.href = url; }, `${elsewhere}/tall?height=2000`);
  await page.waitForTimeout(500);
  assert.equal(await frameHeight(page), 700);
  await page.close_walk();
});
