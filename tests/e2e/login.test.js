// A server that wants a login: the control asks the page, the person types it into the login
// dialog, and the session goes on with it.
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

test('the login dialog of the page carries the login to the server', async () => {
  peers = await startPeers({ cameras: 2, videoArgs: ['--require-login', '--user', 'guest', '--user-password', 'guest'] });
  browser = await launchBrowser();
  const context = await browser.newContext({ httpCredentials: { username: 'guest', password: 'guest' } });
  const page = await context.newPage();  // the page itself is fetched with the login, the control asks its own
  await page.goto(peers.pageUrl);
  const dialog = await page.waitForSelector('[role="dialog"]', { timeout: 30000 });
  await page.fill('[role="dialog"] input[name="user"]', 'guest');
  await page.fill('[role="dialog"] input[name="password"]', 'guest');
  await dialog.$eval('[role="button"][data-answer="1"]', (b) => b.click());
  try {
    await page.waitForSelector('#ovalink[data-ovalink="running"]', { timeout: 30000 });
    await waitFor('pictures in camera 1', () => page.$eval('[data-camera="1"]', (e) => Number(e.dataset.painted || 0) >= 2), 30000);
  } catch (e) {
    // What the peers saw, for a miss that does not repeat.
    const dialogs = await page.$$eval('[role="dialog"],[role="alertdialog"]', (l) => l.map((d) => d.textContent));
    console.log('--- dialogs on the page\n' + dialogs.join('\n') + '\n--- mirado-host\n' + peers.host.output +
      '\n--- qvsim video\n' + peers.video.output + '\n--- requests\n' + peers.requests().join('\n'));
    throw e;
  }
  const cgi = peers.requests().filter((l) => l.startsWith('/cgi-bin/'));
  assert.ok(cgi.some((l) => l.endsWith('\tguest\t200')), 'requests with the typed login: ' + cgi.join(' | '));
});
