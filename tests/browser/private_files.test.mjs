// The web server hands out the program's style sheets and images, never
// the files the program reads itself: the data link file, the database and
// the disclaimer texts, however the path is written.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { baseUrl } from './support.mjs';

const privatePaths = [
  '/cgi-bin/Dev2.udl',
  '/cgi-bin/Dev2%2Eudl',
  '/cgi-bin/./Dev2.udl',
  '/cgi-bin/css/../Dev2.udl',
  '/cgi-bin/css/..%2FDev2.udl',
  '/cgi-bin/data/korvan.db',
  '/cgi-bin/data/korvan.db-wal',
  '/cgi-bin/data/',
  '/cgi-bin/Disclaimer/Brightwater.txt',
  '/cgi-bin/Disclaimer%2FBrightwater.txt',
  '/cgi-bin/',
];

test('private files of the program are never served', async () => {
  for (const path of privatePaths) {
    const response = await fetch(baseUrl + path);
    const body = await response.text();
    assert.notEqual(response.status, 200, `${path} answered ${response.status}`);
    for (const secret of ['Provider=', 'SQLite format', 'not an offer to buy'])
      assert.ok(!body.includes(secret), `${path} shows ${secret}`);
  }
});

test('style sheets and images are served', async () => {
  for (const path of ['/cgi-bin/css/Brightwater.css', '/cgi-bin/images/qqlogo.jpg']) {
    const response = await fetch(baseUrl + path);
    assert.equal(response.status, 200, path);
  }
});
