// The control's device dialogs in a real Chromium: the PTZ pad moves the head through the
// simulated server, the mask dialog keeps relays for root, the Disk Manager edits two folder
// drives, a recording condition survives a reload, and a matching beep condition sounds tones.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPeers, launchBrowser, waitFor } = require('./harness');

let peers;
let browser;
let page;

// A dialog of the control by its title, once the control has drawn it and waits for the user.
const dialog = (title) => page.locator(`[role="dialog"][aria-label="${title}"]:not([aria-busy])`);
const call = (method, ...args) => page.evaluate(([m, a]) => document.getElementById('ovalink')[m](...a), [method, args]);
const ptzRequests = () => peers.requests().filter((l) => l.startsWith('/cgi-bin/qvptzctr.cgi'));

// Waits for the message box showing `text` and answers it with `button` (1 OK, 6 Yes).
async function answerMessage(text, button = 1) {
  const box = page.locator('[role="alertdialog"]', { hasText: text });
  await box.waitFor({ timeout: 30000 });
  const shown = await box.locator('.ovl-dlgtext').textContent();
  await box.locator(`[role="button"][data-answer="${button}"]`).click();
  await box.waitFor({ state: 'detached' });
  return shown;
}

async function openPage() {
  await page.goto(peers.pageUrl);
  await page.waitForSelector('#ovalink[data-ovalink="running"]', { timeout: 30000 });
}

before(async () => {
  peers = await startPeers({ cameras: 2, videoArgs: ['--ptz-cameras', '0x1', '--outputs', '2'] });
  // Two folder drives: C (the default disk on the first start) and D.
  for (const letter of ['C', 'D']) fs.mkdirSync(path.join(peers.home, 'drives', letter), { recursive: true });
  fs.writeFileSync(path.join(peers.home, 'drives.ini'),
    `[drives]\nC = ${path.join(peers.home, 'drives', 'C')}\nD = ${path.join(peers.home, 'drives', 'D')}\n`);
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await openPage();
});

after(async () => {
  if (browser) await browser.close();
  if (peers) {
    if (process.exitCode) console.log(peers.host.output, '\n--- requests\n' + peers.requests().join('\n'));
    await peers.stop();
  }
});

test('the PTZ pad at slider 5 sends far up with weight 15, and a camera without a head has no pad', async () => {
  const opened = call('JS_OpenCameraPTZ', 1);
  const pad = dialog('PTZ weight');
  await pad.waitFor({ timeout: 30000 });
  assert.equal(await pad.getByRole('slider', { name: 'PTZ weight' }).inputValue(), '5');
  await pad.getByRole('button', { name: 'far up', exact: true }).click();
  await waitFor('the far-up command', () => ptzRequests().length === 1);
  assert.match(ptzRequests()[0], /^\/cgi-bin\/qvptzctr\.cgi\?ServerId=0&PtzId=1&PtzCmd=8&Weight=15&QvCgiVer=0x0001\t/);
  await dialog('PTZ weight').getByRole('button', { name: 'Zoom IN' }).click();
  await waitFor('the zoom command', () => ptzRequests().length === 2);
  assert.match(ptzRequests()[1], /PtzCmd=I&Weight=5&/);
  await dialog('PTZ weight').getByRole('button', { name: 'OK' }).click();
  assert.equal(await opened, 1);
  assert.equal(await page.locator('[role="dialog"][aria-label="PTZ weight"]').count(), 0);

  const none = call('JS_OpenCameraPTZ', 2);
  assert.equal(await answerMessage('There is no PTZ device.'), 'There is no PTZ device.');
  assert.equal(await none, 0);
});

test('the mask dialog refuses relay control without root', async () => {
  await page.click('.ovl-toolbar [data-command="59178"]');  // "Beep/DO mask control"
  const mask = dialog('Beep/Relay output mask control');
  await mask.waitFor({ timeout: 30000 });
  await mask.getByRole('radio', { name: 'Control DO 1 Enable' }).check();
  await mask.getByRole('button', { name: 'OK' }).click();
  await answerMessage('If you want to use do function, log in as root');
  const again = dialog('Beep/Relay output mask control');
  await again.waitFor();
  assert.equal(await again.getByRole('radio', { name: 'Control DO 1 Disable' }).isChecked(), true);
  await again.getByRole('button', { name: 'Cancel' }).click();
  await page.locator('[role="dialog"][aria-label="Beep/Relay output mask control"]').waitFor({ state: 'detached' });
  assert.equal(peers.requests().filter((l) => l.startsWith('/cgi-bin/qvdoctr.cgi')).length, 0);
});

test('the Disk Manager moves, orders and applies two folder drives', async () => {
  const disk = () => dialog('Disk Manager');
  const enabledRoots = () => disk().locator('table[aria-label="Enabled Drives"] input[type="radio"]')
    .evaluateAll((l) => l.map((r) => r.value));
  let opened = call('JS_OpenDiskManager');
  await disk().waitFor({ timeout: 30000 });
  assert.deepEqual(await enabledRoots(), ['C:\\']);
  // A quota of 0 MB is refused and set back to the minimum.
  const quota = disk().getByRole('spinbutton', { name: 'Quota Size D:\\' });
  await quota.fill('0');
  await quota.dispatchEvent('change');
  assert.match(await answerMessage("Invalid Value : '0'"), /^Invalid Value : '0'\nThe range is from 1 MB to \d+$/);
  await disk().getByRole('radio', { name: 'D:\\' }).check();
  await disk().getByRole('button', { name: '=>' }).click();
  await waitFor('D enabled', async () => (await enabledRoots()).length === 2);
  assert.deepEqual(await enabledRoots(), ['C:\\', 'D:\\']);
  await disk().locator('table[aria-label="Enabled Drives"]').getByRole('radio', { name: 'C:\\' }).check();
  await disk().getByRole('button', { name: 'Down' }).click();
  await waitFor('C after D', async () => (await enabledRoots())[0] === 'D:\\');
  await disk().locator('table[aria-label="Enabled Drives"]').getByRole('radio', { name: 'C:\\' }).check();
  await disk().getByRole('button', { name: '<=' }).click();
  await waitFor('C back among the installed drives', async () => (await enabledRoots()).length === 1);
  assert.deepEqual(await enabledRoots(), ['D:\\']);
  await disk().getByRole('button', { name: 'OK' }).click();
  assert.match(await answerMessage('Disk configuration has been changed.'), /All FJP files recorded before will be deleted/);
  assert.equal(await opened, 1);

  // Cancel keeps what was applied.
  opened = call('JS_OpenDiskManager');
  await disk().waitFor({ timeout: 30000 });
  assert.deepEqual(await enabledRoots(), ['D:\\']);
  await disk().getByRole('radio', { name: 'C:\\' }).check();
  await disk().getByRole('button', { name: '=>' }).click();
  await waitFor('C enabled', async () => (await enabledRoots()).length === 2);
  await disk().getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await opened, 0);
  opened = call('JS_OpenDiskManager');
  await disk().waitFor({ timeout: 30000 });
  assert.deepEqual(await enabledRoots(), ['D:\\']);
  await disk().getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await opened, 0);
});

test('a condition added on the record page is listed and survives a reload', async () => {
  const sheet = () => dialog('Camera 1 settings');
  let opened = call('JS_OpenCameraCfg', 1);
  await sheet().waitFor({ timeout: 30000 });
  await sheet().getByRole('tab', { name: 'Record Condition' }).click();
  await sheet().getByRole('button', { name: 'Add' }).click();
  const condition = dialog('Condition');
  await condition.waitFor();
  await condition.getByRole('radio', { name: 'Schedule Only' }).check();
  await condition.getByRole('checkbox', { name: 'Day of week' }).check();
  await condition.getByRole('checkbox', { name: 'Mon', exact: true }).check();
  await condition.getByRole('checkbox', { name: 'Fri', exact: true }).check();
  await condition.getByRole('button', { name: 'OK' }).click();
  const list = () => sheet().getByRole('listbox', { name: 'Record Condition List' });
  await waitFor('the new condition in the list', async () => (await list().locator('option').allTextContents()).length === 1);
  assert.deepEqual(await list().locator('option').allTextContents(), ['[Mon,Fri][][][][]']);
  await sheet().getByRole('button', { name: 'OK' }).click();
  assert.equal(await opened, 1);

  // The old page's control lets go of the server's store before the page comes again.
  const stops = () => (peers.host.output.match(/its control stopped/g) || []).length;
  const before = stops();
  await page.goto('about:blank');
  await waitFor('the old control to stop', () => stops() > before, 30000);
  await openPage();
  opened = call('JS_OpenCameraCfg', 1);
  await sheet().waitFor({ timeout: 30000 });
  await sheet().getByRole('tab', { name: 'Record Condition' }).click();
  assert.deepEqual(await list().locator('option').allTextContents(), ['[Mon,Fri][][][][]']);
  await sheet().getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await opened, 0);
});

test('a beep condition that holds sounds the alarm tones', async () => {
  let opened = call('JS_OpenServerCfg');
  const sheet = () => dialog('Server settings');
  await sheet().waitFor({ timeout: 30000 });
  await sheet().getByRole('tab', { name: 'Beep Alarm Condition' }).click();
  await sheet().getByRole('button', { name: 'Add' }).click();
  await dialog('Condition').waitFor();
  await dialog('Condition').getByRole('button', { name: 'OK' }).click();  // "Always"
  await waitFor('the condition', async () =>
    (await sheet().getByRole('listbox', { name: 'Beep Alarm Condition List' }).locator('option').allTextContents()).length === 1);
  await sheet().getByRole('button', { name: 'OK' }).click();
  assert.equal(await opened, 1);
  opened = call('JS_OpenBeepDoMaskCtrl');
  await dialog('Beep/Relay output mask control').waitFor({ timeout: 30000 });
  await dialog('Beep/Relay output mask control').getByRole('radio', { name: 'Control Beep Enable' }).check();
  await dialog('Beep/Relay output mask control').getByRole('button', { name: 'OK' }).click();
  assert.equal(await opened, 1);
  await waitFor('alarm tones', () => page.$eval('#ovalink', (e) => Number(e.dataset.tones || 0) >= 2), 30000);
  assert.equal(await page.$eval('[data-pane="beep"]', (e) => e.textContent.trim()), '<BEEP ACT!>');
});
