// A page from an origin the host does not allow gets no control: the WebSocket is refused and
// the element says why.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { startPeers, launchBrowser } = require('./harness');

let peers;
let browser;

after(async () => {
  if (browser) await browser.close();
  if (peers) await peers.stop();
});

test('a page from an origin that is not allowed gets no control', async () => {
  peers = await startPeers({ cameras: 2, allowVideo: false });
  browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto(peers.pageUrl);
  await page.waitForSelector('#ovalink[data-ovalink="refused"]', { timeout: 20000 });
  assert.match(await page.textContent('#ovalink'), /does not accept pages from/);
  assert.equal(await page.$('[data-camera]'), null);
  const call = await page.$eval('#ovalink', (e) => e.JS_RotateStart().then((v) => 'resolved ' + v, (err) => err.message));
  assert.match(call, /closed/, 'a method of a control that does not exist fails');
  assert.doesNotMatch(peers.host.output, /creating a control/);
  const cgi = peers.requests().filter((l) => /^\/(cgi-bin|cgi-admin|asp-get)\//.test(l));
  assert.deepEqual(cgi, [], 'no control asked the video server anything');
});
