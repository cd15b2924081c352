// The live view in a real Chromium: the page that qvsim video serves embeds the control, loads
// ovalink.js from mirado-host and shows two cameras; what the page does reaches the simulated
// server as the stream-control requests the control sends.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startPeers, launchBrowser, waitFor, establishedWith } = require('./harness');

let peers;
let browser;
let page;

const camera = (n) => `[data-camera="${n}"]`;
const painted = (n) => page.$eval(camera(n), (e) => Number(e.dataset.painted || 0));
const controlRequests = (pattern) => peers.requests().filter((l) => l.includes('/cgi-bin/qvstctr.cgi') && pattern.test(l));

before(async () => {
  peers = await startPeers({ cameras: 4 });
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(peers.pageUrl);
  await page.waitForSelector('#ovalink[data-ovalink="running"]', { timeout: 30000 });
});

after(async () => {
  if (browser) await browser.close();
  if (peers) {
    await peers.stop();
    if (process.exitCode) console.log(peers.host.output, peers.video.output);
  }
});

test('the switched-on windows show pictures, the others stay off', async () => {
  await waitFor('pictures in cameras 1 and 2', async () => (await painted(1)) >= 3 && (await painted(2)) >= 3, 30000);
  for (const [n, on] of [[1, 'true'], [2, 'true'], [3, 'false'], [4, 'false']])
    assert.equal(await page.$eval(camera(n), (e) => e.dataset.on), on, 'camera ' + n);
  // A painted picture, not an empty canvas: the simulator's pictures have many colours.
  const colours = await page.$eval(`${camera(1)} canvas`, (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  });
  assert.ok(colours > 8, 'colours on the canvas: ' + colours);
  assert.equal(await page.$eval('[data-pane="cam1"]', (e) => e.textContent.trim()), '<Monitoring CAM1>');
  assert.equal(await page.$eval('[data-pane="cam3"]', (e) => e.textContent.trim()), 'CAM3 STATUS');
  // A receiving camera shows one of the receiving images, an idle one its own.
  assert.match(await page.$eval('[data-pane="cam1"] img', (i) => i.dataset.name), /^IDB_STATE_PUMPING_[0-2]$/);
  assert.equal(await page.$eval('[data-pane="cam3"] img', (i) => i.dataset.name), 'IDB_STATE_CAM3');
});

test('a camera button switches the camera on at the server', async () => {
  await page.click('.ovl-toolbar [data-command="59170"]');  // "Cam3 On/Off"
  await waitFor('camera 3 on', async () => (await page.$eval(camera(3), (e) => e.dataset.on)) === 'true');
  await waitFor('Add of camera 3', () => controlRequests(/Action=Add&CameraId=3/).length > 0);
  await waitFor('pictures in camera 3', async () => (await painted(3)) >= 2, 30000);
});

test('the frame-rate list sets the pause at the server', async () => {
  await page.selectOption('.ovl-toolbar select[data-list="rate"]', { index: 1 });  // 15 fps on NTSC
  await waitFor('Set with PauseTime 6', () => controlRequests(/Action=Set&PauseTime=6&/).length > 0);
  assert.equal(await page.$eval('#ovalink', (e) => e.JS_GetFrameInterval()), 6);
});

test('a refused frame interval shows its message box and changes nothing', async () => {
  const result = page.evaluate(() => document.getElementById('ovalink').JS_SetFrameInterval(5));
  const box = await page.waitForSelector('[role="alertdialog"]');
  assert.match(await box.textContent(), /You can not change frame rate when server toolbar is shown\./);
  await box.$eval('[role="button"]', (b) => b.click());
  assert.equal(await result, 0);
  assert.equal(await page.$('[role="alertdialog"]'), null);
  assert.equal(await page.$eval('#ovalink', (e) => e.JS_GetFrameInterval()), 6);
});

test('the context menu carries the toolbar commands and the about box', async () => {
  await page.click('[data-camera="1"] canvas', { button: 'right' });
  const menu = await page.waitForSelector('[role="menu"]');
  const items = await menu.$$eval('[role="menuitem"]', (es) => es.map((e) => e.textContent.trim()));
  assert.ok(items.includes('Rotate cameras') && items.includes('About...'), items.join(', '));
  await page.click('[role="menuitem"][data-command="57664"]');
  const box = await page.waitForSelector('[role="alertdialog"]');
  assert.match(await box.$eval(".ovl-dlgtext", (t) => t.textContent), /\S/);
  await page.keyboard.press('Enter');  // the default button answers
  await page.waitForSelector('[role="alertdialog"]', { state: 'detached' });
  assert.equal(await page.$('[role="menu"]'), null);
});

test('rotation shows one camera at a time and stops back to the preset cameras', async () => {
  await page.selectOption('.ovl-toolbar select[data-list="dwell"]', { index: 0 });  // 1 sec
  const on = () => page.$$eval('[data-camera][data-on="true"]', (es) => es.map((e) => Number(e.dataset.camera)));
  const before = (await on()).join();  // the preset cameras and camera 3, switched on above
  assert.equal(before, '1,2,3');
  const adds = controlRequests(/Action=Add&/).length;
  const removes = controlRequests(/Action=Remove&/).length;
  assert.equal(await page.$eval('#ovalink', (e) => e.JS_RotateStart()), 0);
  const seen = new Set();
  await waitFor('rotation through cameras 1, 2 and 3', async () => {
    const now = await on();
    assert.ok(now.length <= 1, 'cameras on while rotating: ' + now);
    if (now.length === 1) seen.add(now[0]);
    return seen.has(1) && seen.has(2) && seen.has(3);
  }, 20000, 50);
  assert.ok(!seen.has(4), 'camera 4 has no slot');
  // Each step switches one camera on and the previous one off at the server.
  await waitFor('Add and Remove of the rotation steps', () =>
    controlRequests(/Action=Add&/).length >= adds + 2 && controlRequests(/Action=Remove&/).length >= removes + 2);
  assert.equal(await page.$eval('#ovalink', (e) => e.JS_CamOnOff(4, 1)), 0, 'switching is refused while rotating');
  assert.equal(await page.$eval('#ovalink', (e) => e.JS_RotateStop()), 0);
  await waitFor('the cameras of the rotation back on', async () => (await on()).join() === before);
});

test('closing the page stops the control and its stream', async () => {
  assert.ok(establishedWith(peers.videoPort) > 0, 'a stream connection while the page is open');
  await page.close();
  await peers.host.waitForOutput(/a page closed: its control stopped/);
  await waitFor('no connection to the video server', () => establishedWith(peers.videoPort) === 0);
});
