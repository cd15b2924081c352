// A server that wants a login: the control asks the page, the person types it into the login
// dialog, and the session goes on with it. The control asks exactly once: a second question (or
// any message box) after the answer means the typed login did not reach the server as typed.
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

// The texts of the dialogs and message boxes open on the page.
const openDialogs = (page) => page.$$eval('[role="dialog"],[role="alertdialog"]', (l) => l.map((d) => d.textContent));

test('the login dialog of the page carries the login to the server', async () => {
  peers = await startPeers({ cameras: 2, videoArgs: ['--require-login', '--user', 'guest', '--user-password', 'guest'] });
  browser = await launchBrowser();
  const context = await browser.newContext({ httpCredentials: { username: 'guest', password: 'guest' } });
  const page = await context.newPage();  // the page itself is fetched with the login, the control asks its own
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.type() + ': ' + m.text()));
  try {
    await page.goto(peers.pageUrl);
    const login = await page.waitForSelector('[role="dialog"]:has(input[name="password"])', { timeout: 30000 });
    await (await login.$('input[name="user"]')).fill('guest');
    await (await login.$('input[name="password"]')).fill('guest');
    await login.$eval('[role="button"][data-answer="1"]', (b) => b.click());
    // From here on no question may come: each look at the page checks that none is open.
    await waitFor('the control running with pictures in camera 1', async () => {
      const open = await openDialogs(page);
      if (open.length) return { asked: open };
      const running = await page.$('#ovalink[data-ovalink="running"]');
      const painted = await page.$eval('[data-camera="1"]', (e) => Number(e.dataset.painted || 0)).catch(() => 0);
      return running && painted >= 2 ? { asked: [] } : null;
    }, 30000).then((r) => assert.deepEqual(r.asked, [], 'the control asked again after the login was answered'));
  } catch (e) {
    const cameras = await page.$$eval('[data-camera]', (l) => l.map((e) => JSON.stringify(e.dataset))).catch(() => []);
    const phase = await page.$eval('#ovalink', (e) => e.dataset.ovalink).catch(() => '?');
    console.log('--- control ' + phase + '\n' + cameras.join('\n') +
      '\n--- page console\n' + consoleLines.join('\n') +
      '\n--- dialogs on the page\n' + (await openDialogs(page).catch(() => [])).join('\n') +
      '\n--- mirado-host\n' + peers.host.output + '\n--- qvsim video\n' + peers.video.output +
      '\n--- requests\n' + peers.requests().join('\n'));
    throw e;
  }
  const cgi = peers.requests().filter((l) => l.startsWith('/cgi-bin/'));
  assert.ok(cgi.some((l) => l.endsWith('\tguest\t200')), 'requests with the typed login: ' + cgi.join(' | '));
  // One question: the anonymous system query was refused once, and the typed login never.
  assert.equal(cgi.filter((l) => l.endsWith('\t401')).length, 1, 'refused requests: ' + cgi.join(' | '));
});
