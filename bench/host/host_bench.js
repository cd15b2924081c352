#!/usr/bin/env node
// The control host under load: six cameras at 30 pictures per second (704 x 480) from qvsim
// video into one page in headless Chromium. In the same run:
//   painted / received  pictures the page painted (acknowledged) against pictures the video
//                       server sent on the stream (goal: at least 0.95)
//   host / ingest       mirado-host's CPU per received picture while feeding the page, against
//                       the same host ingesting the same stream with no page (--headless, every
//                       picture counted as painted at once) (goal: at most 1.5)
// Pictures sent are counted from the simulator's --dump folder (on /dev/shm), CPU time from
// /proc/PID/stat. Build first (the release preset gives the meaningful numbers):
//   node bench/host/host_bench.js --bin build/release/bin [--seconds 10] [--warmup 3] [--runs 3]
// The two kinds of run alternate --runs times and each figure is the median, so that other work
// on the machine weighs on both sides alike.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
if (args.includes('--help') || args.includes('-h')) {
  const lines = fs.readFileSync(__filename, 'utf8').split('\n').slice(1);
  console.log(lines.slice(0, lines.findIndex((l) => !l.startsWith('//'))).map((l) => l.replace(/^\/\/ ?/, '')).join('\n'));
  process.exit(0);
}
const top = path.resolve(__dirname, '..', '..');
process.env.QV_BIN_DIR = path.resolve(option('--bin', path.join(top, 'build', 'release', 'bin')));
const seconds = Number(option('--seconds', '10'));
const runs = Math.max(1, Number(option('--runs', '3')));
const warmup = Number(option('--warmup', '3'));
const { startPeers, launchBrowser, waitFor } = require(path.join(top, 'tests', 'e2e', 'harness.js'));
const CLK_TCK = 100;  // Linux's USER_HZ

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / CLK_TCK;  // utime + stime
}

function countFiles(dir) {
  return fs.readdirSync(dir).length;
}

const sleep = (s) => new Promise((r) => setTimeout(r, s * 1000));

function videoArgs(dump) {
  return ['--fps', '180', '--size', '4', '--cache', '8', '--dump', dump];
}

// One measured window: pictures the server sent, and the host's CPU over the same time; `sample`
// (optional) is called at both ends and its second answer returned as `extra`.
async function window(hostPid, dump, sample) {
  await sleep(warmup);
  if (sample) await sample();
  const sent0 = countFiles(dump), cpu0 = cpuSeconds(hostPid), t0 = Date.now();
  await sleep(seconds);
  const sent1 = countFiles(dump), cpu1 = cpuSeconds(hostPid), t1 = Date.now();
  const extra = sample ? await sample() : null;
  return { sent: sent1 - sent0, cpu: cpu1 - cpu0, extra, wall: (t1 - t0) / 1000 };
}

async function browserRun() {
  const dump = fs.mkdtempSync(path.join(fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir(), 'qv-bench-'));
  const peers = await startPeers({ cameras: 6, videoArgs: videoArgs(dump) });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
    await page.goto(`http://127.0.0.1:${peers.hostPort}/?server=127.0.0.1:${peers.videoPort}&cameras=1,2,3,4,5,6`);
    await page.waitForSelector('#ovalink[data-ovalink="running"]', { timeout: 30000 });
    await waitFor('pictures in all six windows', async () =>
      (await page.$$eval('[data-camera][data-on="true"][data-painted]', (es) => es.length)) === 6, 30000);
    const counts = () => page.$$eval('[data-camera]', (es) => es.reduce((n, e) =>
      [n[0] + Number(e.dataset.painted || 0), n[1] + Number(e.dataset.received || 0)], [0, 0]));
    let before;
    const w = await window(peers.host.proc.pid, dump, async () => {
      const c = await counts();
      if (!before) { before = c; return 0; }
      return c;
    });
    return Object.assign(w, { painted: w.extra[0] - before[0], delivered: w.extra[1] - before[1] });
  } finally {
    await browser.close();
    await peers.stop();
    fs.rmSync(dump, { recursive: true, force: true });
  }
}

async function ingestRun() {
  const dump = fs.mkdtempSync(path.join(fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir(), 'qv-bench-'));
  const peers = await startPeers({ cameras: 6, videoArgs: videoArgs(dump) });
  const { spawn } = require('node:child_process');
  const params = ['ServerURL=127.0.0.1:' + peers.videoPort, 'PreCamSet=TRUE', 'FuncREC=FALSE', 'FuncDO=FALSE',
    'FuncBEEP=FALSE', ...[1, 2, 3, 4, 5, 6].map((n) => `CamSrc${n}=true`)];
  const headless = spawn(path.join(process.env.QV_BIN_DIR, 'mirado-host'),
    ['--headless', ...params.flatMap((p) => ['--param', p])],
    { env: Object.assign({}, process.env, { QV_HOME: peers.home }), stdio: 'ignore' });
  try {
    return await window(headless.pid, dump);
  } finally {
    headless.kill('SIGTERM');
    await new Promise((r) => headless.on('exit', r));
    await peers.stop();
    fs.rmSync(dump, { recursive: true, force: true });
  }
}

const median = (values) => values.slice().sort((x, y) => x - y)[Math.floor(values.length / 2)];

(async () => {
  console.log(`host_bench: 6 cameras x 30 pictures/s, 704x480, ${runs} x ${seconds} s measured after ${warmup} s ` +
    `(binaries: ${process.env.QV_BIN_DIR})`);
  const perPicture = (r) => (r.sent ? (r.cpu * 1e6) / r.sent : 0);
  const ingestCpu = [], pageCpu = [], painted = [], received = [], ratios = [], pageRatios = [];
  for (let i = 0; i < runs; i++) {
    const ingest = await ingestRun();
    const page = await browserRun();
    ingestCpu.push(perPicture(ingest));
    pageCpu.push(perPicture(page));
    received.push(page.sent / page.wall);
    painted.push(page.painted / page.wall);
    ratios.push(page.sent ? page.painted / page.sent : 0);
    pageRatios.push(page.delivered ? page.painted / page.delivered : 0);
    console.log(`run ${i + 1}: ingest ${(ingest.sent / ingest.wall).toFixed(1)} pictures/s at ${perPicture(ingest).toFixed(0)} us CPU ` +
      `each; with a page ${(page.sent / page.wall).toFixed(1)} received/s, ${(page.delivered / page.wall).toFixed(1)} ` +
      `sent to the page/s, ${(page.painted / page.wall).toFixed(1)} painted/s ` +
      `at ${perPicture(page).toFixed(0)} us CPU each`);
  }
  const paintedRatio = median(ratios);
  const cpuRatio = median(ingestCpu) ? median(pageCpu) / median(ingestCpu) : 0;
  console.log(`median: ${median(received).toFixed(1)} received/s, ${median(painted).toFixed(1)} painted/s; ` +
    `CPU per picture ${median(pageCpu).toFixed(0)} us with a page, ${median(ingestCpu).toFixed(0)} us ingest alone`);
  console.log(`painted / received = ${paintedRatio.toFixed(3)} (goal >= 0.95) ${paintedRatio >= 0.95 ? 'met' : 'NOT met'}`);
  console.log(`painted / sent to the page = ${median(pageRatios).toFixed(3)} (the rest are dropped as newer ones ` +
    'arrive before the page acknowledged the last)');
  console.log(`host / ingest CPU per picture = ${cpuRatio.toFixed(2)} (goal <= 1.5) ${cpuRatio <= 1.5 ? 'met' : 'NOT met'}`);
})().catch((e) => {
  console.error('host_bench:', e.message);
  process.exit(1);
});
