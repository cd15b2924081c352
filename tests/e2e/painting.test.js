// Painting a camera's pictures by the window's rules, in a real Chromium: a 704 x 240 field is
// shown with every line doubled, mirrored when the page asks, with the capture time drawn at its
// position on an opaque box.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { startPeers, launchBrowser, waitFor } = require('./harness');

let peers;
let browser;

after(async () => {
  if (browser) await browser.close();
  if (peers) await peers.stop();
});

test('a 704 x 240 field is painted line-doubled, mirrored, with its time text', async () => {
  peers = await startPeers({ cameras: 2, videoArgs: ['--size', '3', '--fps', '10'] });  // 704 x 240
  browser = await launchBrowser();
  const page = await browser.newPage();
  // The host's demo page: the control declared with the program id in `classid`, the server
  // given as host:port, and the painting params.
  await page.goto(`http://127.0.0.1:${peers.hostPort}/?server=127.0.0.1:${peers.videoPort}&cameras=1` +
    '&param=HFlip1=TRUE&param=TimeDisplay1=TopRight');
  const canvas = '[data-camera="1"] canvas';
  await waitFor('a picture in camera 1', () => page.$eval('[data-camera="1"]', (e) => Number(e.dataset.painted || 0) >= 2), 30000);

  const result = await page.$eval(canvas, (c) => {
    const ctx = c.getContext('2d');
    const rows = ctx.getImageData(0, 40, c.width, 400).data;
    const row = (y) => rows.subarray(y * c.width * 4, (y + 1) * c.width * 4);
    let doubled = true;
    for (let y = 0; y < 400; y += 2) {  // rows 40+2k and 41+2k are one line of the field
      const a = row(y), b = row(y + 1);
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) { doubled = false; break; }
    }
    // The time box at the top right (x = 704 - 129): white background behind dark text.
    const box = ctx.getImageData(704 - 129, 0, 120, 13).data;
    let white = 0, dark = 0;
    for (let i = 0; i < box.length; i += 4) {
      if (box[i] > 240 && box[i + 1] > 240 && box[i + 2] > 240) white++;
      if (box[i] < 80 && box[i + 1] < 80 && box[i + 2] < 80) dark++;
    }
    return { width: c.width, height: c.height, doubled, white, dark, pixels: box.length / 4 };
  });
  assert.equal(result.width, 704);
  assert.equal(result.height, 480);
  assert.ok(result.doubled, 'every line drawn twice');
  assert.ok(result.white > result.pixels / 2, 'opaque white time box: ' + JSON.stringify(result));
  assert.ok(result.dark > 20, 'time text drawn: ' + JSON.stringify(result));

  // Mirrored left to right: the simulator writes "CAM 1" at the left edge of its picture, so the
  // bright text pixels of the top rows sit in the right half of the painted picture.
  const brightness = await page.$eval(canvas, (c) => {
    const d = c.getContext('2d').getImageData(0, 30, c.width, 60).data;
    let left = 0, right = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] + d[i + 1] + d[i + 2] < 600) continue;
      if ((i / 4) % c.width < c.width / 2) left++; else right++;
    }
    return { left, right };
  });
  assert.ok(brightness.right > brightness.left * 4, 'mirrored: ' + JSON.stringify(brightness));
});
