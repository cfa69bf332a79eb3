// Walks through the wizard in a real browser, as a visitor clicks it, on
// the demo site behind lighttpd: from a client's entry link to the
// estimate, checking on each page what the visitor sees and saving a
// screenshot of it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  baseUrl, currentYear, entryUrl, expectedRanges, latestYear, launchBrowser, openWalk, optionsOf,
  rangesOf, submit, summaryOf,
} from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function walk(name, body) {
  const page = await openWalk(browser, name);
  try {
    await body(page);
  } finally {
    await page.close_walk();
  }
}

// What each client's pages carry: Brightwater every piece of branding,
// Kestrel only the publisher's logo, Fairway nothing.
async function assertBranding(page, client, { titled = true } = {}) {
  const images = await page.$$eval('img', (imgs) => imgs.map((i) => ({
    src: new URL(i.src).pathname, loaded: i.complete && i.naturalWidth > 0 })));
  const sheets = await page.$$eval('link[rel=stylesheet]', (links) => links.map((l) => new URL(l.href).pathname));
  const title = await page.$$eval('h1', (h) => h.map((e) => e.textContent));
  const expected = {
    Brightwater: { images: ['/cgi-bin/images/Brightwater.jpg', '/cgi-bin/images/qqlogo.jpg'],
      sheets: ['/cgi-bin/css/Brightwater.css'], title: 'Brightwater Motors: Trade & Retail Values' },
    Kestrel: { images: ['/cgi-bin/images/qqlogo.jpg'], sheets: [], title: null },
    Fairway: { images: [], sheets: [], title: null },
  }[client];
  assert.deepEqual(images.map((i) => i.src), expected.images);
  assert.ok(images.every((i) => i.loaded), `every logo loads: ${JSON.stringify(images)}`);
  assert.deepEqual(sheets, expected.sheets);
  // Every page but the disclaimer carries the client's title.
  // (the estimate page's own heading aside).
  const headings = title.filter((t) => t !== 'Vehicle Values:');
  assert.deepEqual(headings, expected.title && titled ? [expected.title] : []);
  if (expected.sheets.length) {
    // The style sheet is served and applied: the buttons take its colour.
    const colour = await page.$eval('.button', (b) => getComputedStyle(b).backgroundColor);
    assert.equal(colour, 'rgb(11, 79, 108)');
  }
}

async function acceptDisclaimer(page) {
  assert.equal(await page.textContent('h2'), 'DISCLAIMER');
  await assertBranding(page, 'Brightwater', { titled: false });
  assert.match(await page.inputValue('textarea[name="Disclaimer"]'), /Brightwater Motors & its partners/);
  await page.shot('disclaimer');
  await submit(page, 'GetType', 'input[value="accept"]');
}

async function chooseType(page, client, type) {
  await assertBranding(page, client);
  assert.deepEqual(await optionsOf(page, 'Veh_Type'),
    ['PASSENGER', 'LIGHT COMMERCIAL', 'MEDIUM COMMERCIAL', 'MOTORCYCLES', 'HEAVY COMMERCIAL']);
  await page.selectOption('select[name="Veh_Type"]', { label: type });
  await page.shot('vehicle-type');
  await submit(page, 'GetMake');
}

async function chooseMakeAndYear(page, client, { makes, make, regYear, next }) {
  await assertBranding(page, client);
  assert.deepEqual(await optionsOf(page, 'make'), makes);
  // The 24 years before this one, newest first.
  const years = await optionsOf(page, 'RegYear');
  assert.deepEqual(years, Array.from({ length: 24 }, (_, i) => String(currentYear - 1 - i)));
  await page.selectOption('select[name="make"]', { label: make });
  await page.selectOption('select[name="RegYear"]', { label: String(regYear) });
  await page.shot('make-year');
  await submit(page, next);
}

async function chooseFrom(page, select, options, choice, shot, next) {
  assert.deepEqual(await optionsOf(page, select), options);
  await page.selectOption(`select[name="${select}"]`, { label: choice });
  await page.shot(shot);
  await submit(page, next);
}

async function assertEstimate(page, client, summary, expected) {
  assert.equal(await page.textContent('h1:has-text("Vehicle Values:")'), 'Vehicle Values:');
  await assertBranding(page, client);
  assert.deepEqual(await summaryOf(page), summary);
  assert.deepEqual(await rangesOf(page), expected);
  return page.shot('estimate');
}

test('a young passenger car goes through every page, with mileage and condition', () =>
  walk('young-passenger', async (page) => {
    const regYear = latestYear - 2;
    await page.goto(entryUrl('Brightwater'));
    await acceptDisclaimer(page);
    await chooseType(page, 'Brightwater', 'PASSENGER');
    // The unpublished Chery is not offered.
    await chooseMakeAndYear(page, 'Brightwater',
      { makes: ['Citroën', 'Toyota', 'Volkswagen'], make: 'Toyota', regYear, next: 'CheckIfModel' });
    await assertBranding(page, 'Brightwater');
    await chooseFrom(page, 'model', ['Corolla', 'Yaris'], 'Corolla', 'model', 'GetVariant');
    await chooseFrom(page, 'variant', ['Corolla 1.6 Prestige', 'Corolla 1.8 Hybrid XS'],
      'Corolla 1.6 Prestige', 'variant', 'CheckIfAdjustments');

    // The mileage page: the bands of a 2-year-old passenger car, AVERAGE
    // preselected, and Good as the preselected condition.
    await assertBranding(page, 'Brightwater');
    assert.deepEqual(await optionsOf(page, 'mileage'),
      ['LOW (0 - 30000)', 'AVERAGE (30001 - 60000)', 'HIGH (60001 - 90000)', 'VERY HIGH (90001 - 250000)']);
    assert.equal(await page.$eval('select[name="mileage"]', (s) => s.value), 'AVERAGE (30001 - 60000)');
    assert.equal(await page.$eval('input[name="rdcondition"]:checked', (r) => r.value), '3');
    await page.selectOption('select[name="mileage"]', { label: 'HIGH (60001 - 90000)' });
    await page.check('input[name="rdcondition"][value="4"]');
    await page.shot('mileage-condition');
    await submit(page, 'TradeRetail');

    await assertEstimate(page, 'Brightwater', {
      'Vehicle Type:': 'PASSENGER', 'Vehicle Make:': 'Toyota', 'Year:': String(regYear),
      'Vehicle Model:': 'Corolla', 'Vehicle Variant:': 'Corolla 1.6 Prestige',
      'Vehicle Kilometers:': 'HIGH (60001 - 90000)', 'Vehicle Condition:': 'VERY GOOD',
    }, expectedRanges({ type: 'A', name: 'Corolla 1.6 Prestige', regYear, band: 'HIGH (60001 - 90000)', condition: 'VG' }));
  }));

test('a motorcycle skips the model page and the mileage page', () =>
  walk('motorcycle', async (page) => {
    const regYear = latestYear - 3;
    await page.goto(entryUrl('Kestrel'));
    await chooseType(page, 'Kestrel', 'MOTORCYCLES');
    await chooseMakeAndYear(page, 'Kestrel',
      { makes: ['Ducati', 'Honda', 'Yamaha'], make: 'Yamaha', regYear, next: 'CheckIfModel' });
    // Straight to the variants of the make.
    assert.ok(page.url().endsWith('/CheckIfModel'));
    assert.equal(await page.$('select[name="model"]'), null);
    await chooseFrom(page, 'variant', ['MT-07', 'Ténéré 700', 'YZF-R1'].sort(), 'Ténéré 700', 'variant',
      'CheckIfAdjustments');
    assert.equal(await page.$('select[name="mileage"]'), null);
    // Kestrel shows the trade range only; no mileage, condition Very good.
    await assertEstimate(page, 'Kestrel', {
      'Vehicle Type:': 'MOTORCYCLES', 'Vehicle Make:': 'Yamaha', 'Year:': String(regYear),
      'Vehicle Variant:': 'Ténéré 700',
    }, { trade: expectedRanges({ type: 'C', name: 'Ténéré 700', regYear, condition: 'VG' }).trade });
  }));

test('a vehicle ten years old or more goes from the variant to the estimate', () =>
  walk('old-vehicle', async (page) => {
    const regYear = latestYear - 15;
    await page.goto(entryUrl('Kestrel'));
    await chooseType(page, 'Kestrel', 'PASSENGER');
    await chooseMakeAndYear(page, 'Kestrel',
      { makes: ['Citroën', 'Toyota', 'Volkswagen'], make: 'Volkswagen', regYear, next: 'CheckIfModel' });
    // Polo Vivo has values in the older period only, so it is not offered.
    await chooseFrom(page, 'model', ['Golf', 'Polo'], 'Golf', 'model', 'GetVariant');
    await chooseFrom(page, 'variant', ['Golf 2.0 GTI'], 'Golf 2.0 GTI', 'variant', 'CheckIfAdjustments');
    assert.equal(await page.$('select[name="mileage"]'), null);
    await assertEstimate(page, 'Kestrel', {
      'Vehicle Type:': 'PASSENGER', 'Vehicle Make:': 'Volkswagen', 'Year:': String(regYear),
      'Vehicle Model:': 'Golf', 'Vehicle Variant:': 'Golf 2.0 GTI',
    }, { trade: expectedRanges({ type: 'A', name: 'Golf 2.0 GTI', regYear, condition: 'VG' }).trade });
  }));

test('a medium commercial vehicle gets no mileage bands but a condition', () =>
  walk('medium-commercial', async (page) => {
    const regYear = latestYear - 4;
    await page.goto(entryUrl('Brightwater'));
    await acceptDisclaimer(page);
    await chooseType(page, 'Brightwater', 'MEDIUM COMMERCIAL');
    await chooseMakeAndYear(page, 'Brightwater',
      { makes: ['Fuso', 'Hino', 'Isuzu'], make: 'Isuzu', regYear, next: 'CheckIfModel' });
    await chooseFrom(page, 'model', ['N-Series'], 'N-Series', 'model', 'GetVariant');
    await chooseFrom(page, 'variant', ['NPR 400 Crew Cab', 'NQR 500 Tipper'], 'NQR 500 Tipper', 'variant',
      'CheckIfAdjustments');
    assert.equal(await page.$('select[name="mileage"]'), null);
    assert.match(await page.textContent('body'), /Kilometers not applicable to Medium and Heavy commercial vehicles\./);
    await page.check('input[name="rdcondition"][value="2"]');
    await page.shot('mileage-condition');
    await submit(page, 'TradeRetail');
    await assertEstimate(page, 'Brightwater', {
      'Vehicle Type:': 'MEDIUM COMMERCIAL', 'Vehicle Make:': 'Isuzu', 'Year:': String(regYear),
      'Vehicle Model:': 'N-Series', 'Vehicle Variant:': 'NQR 500 Tipper',
      'Vehicle Kilometers:': 'N/A', 'Vehicle Condition:': 'AVERAGE',
    }, expectedRanges({ type: 'M', name: 'NQR 500 Tipper', regYear, condition: 'AV' }));
  }));

test('names with an apostrophe, an ampersand and accented letters survive every page', () =>
  walk('special-names', async (page) => {
    const regYear = latestYear - 2;
    const variant = "C3 1.2 PureTech Shine 'Élan' & Tech";
    await page.goto(entryUrl('Kestrel'));
    await chooseType(page, 'Kestrel', 'PASSENGER');
    await chooseMakeAndYear(page, 'Kestrel',
      { makes: ['Citroën', 'Toyota', 'Volkswagen'], make: 'Citroën', regYear, next: 'CheckIfModel' });
    assert.deepEqual(await summaryOf(page), { 'Vehicle Type:': 'PASSENGER', 'Vehicle Make:': 'Citroën', 'Year:': String(regYear) });
    await chooseFrom(page, 'model', ['C3', 'Berlingo'].sort(), 'C3', 'model', 'GetVariant');
    await chooseFrom(page, 'variant', [variant, 'C3 1.4 HDi Attraction'].sort(), variant, 'variant',
      'CheckIfAdjustments');
    // The mileage page found the vehicle by those names: its code rides along.
    assert.equal(await page.inputValue('input[name="QQCode"]'), 'CIT01001');
    assert.equal(await page.inputValue('input[name="Variant"]'), variant);
    await page.selectOption('select[name="mileage"]', { label: 'LOW (0 - 30000)' });
    await page.shot('mileage-condition');
    await submit(page, 'TradeRetail');
    await assertEstimate(page, 'Kestrel', {
      'Vehicle Type:': 'PASSENGER', 'Vehicle Make:': 'Citroën', 'Year:': String(regYear),
      'Vehicle Model:': 'C3', 'Vehicle Variant:': variant,
      'Vehicle Kilometers:': 'LOW (0 - 30000)', 'Vehicle Condition:': 'GOOD',
    }, { trade: expectedRanges({ type: 'A', name: variant, regYear, band: 'LOW (0 - 30000)', condition: 'GO' }).trade });
  }));

test('a client without flags gets plain pages and an estimate without ranges', () =>
  walk('plain-client', async (page) => {
    const regYear = latestYear - 5;
    await page.goto(entryUrl('Fairway'));
    await chooseType(page, 'Fairway', 'HEAVY COMMERCIAL');
    await chooseMakeAndYear(page, 'Fairway',
      { makes: ['Mercedes-Benz', 'Scania', 'Volvo'], make: 'Scania', regYear, next: 'CheckIfModel' });
    await chooseFrom(page, 'model', ['G-Series', 'R-Series'], 'R-Series', 'model', 'GetVariant');
    await chooseFrom(page, 'variant', ['R 460 A6x4 Truck Tractor'], 'R 460 A6x4 Truck Tractor', 'variant',
      'CheckIfAdjustments');
    assert.match(await page.textContent('body'), /Kilometers not applicable/);
    await page.shot('mileage-condition');
    await submit(page, 'TradeRetail');
    await assertEstimate(page, 'Fairway', {
      'Vehicle Type:': 'HEAVY COMMERCIAL', 'Vehicle Make:': 'Scania', 'Year:': String(regYear),
      'Vehicle Model:': 'R-Series', 'Vehicle Variant:': 'R 460 A6x4 Truck Tractor',
      'Vehicle Kilometers:': 'N/A', 'Vehicle Condition:': 'GOOD',
    }, {});
  }));

test('declining the disclaimer goes back to where the visitor came from', () =>
  walk('disclaimer-decline', async (page) => {
    await page.goto(`${baseUrl}/`);
    await Promise.all([page.waitForURL((u) => u.pathname.endsWith('/form')), page.click('a:has-text("Brightwater")')]);
    await assertBranding(page, 'Brightwater', { titled: false });
    await page.shot('disclaimer');
    await Promise.all([page.waitForURL(`${baseUrl}/`), page.click('input[value="decline"]')]);
    assert.match(await page.textContent('h1'), /korvan demo/);
    await page.shot('back');
  }));
