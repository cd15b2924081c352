#!/usr/bin/env node
// Faults: one headless mirado-host records every camera of one simulated video server while
// the server injects one fault into the first stream (qvsim video --fault: close-mid-picture,
// stall, garbage, bad-part-header, oversize), and once more while the server is killed with
// SIGKILL and started again on its port after --down seconds. For each, after the stream is
// back and a few seconds more, the host is stopped and its store checked. One table row per run:
//   stream gap        the largest gap between two recorded pictures of a camera (capture times)
//   after back        when the stream came back, counted from the moment the stream could
//                     connect again: restart, the new server listening; the other faults (the
//                     server stays up), the end of the stream's fixed 10 s wait before it
//                     connects again after a failure, which for the stall follows the host's
//                     10 s receive time-out - goal: within 10 s
//   missing           pictures missing from the recording, against each camera's usual spacing
//   pool              free frame buffers of the session (of 40), from the host's progress line
//                     every second: the most seen while no picture came (goal: all 40 back), and
//                     the level seen most often while pictures came before the fault and after
//                     it (the stream holds the buffer it reads and often one taken ahead; goal:
//                     the same after as before)
//   recording         cameras still being saved at the end, and the pairs the run wrote
//                     (goal: every camera saving, one pair, entries after the gap)
//   store             every entry points to a whole record and no index ends in a partial
//                     entry, so VerifyIdx has nothing to cut on the next start
//
//   node bench/soak/faults.js [--bin build/release/bin] [--cameras 2] [--fps 20] [--after 100]
//                             [--down 12] [--settle 8] [--only KIND]
//
// --after: the picture of the first stream that the fault replaces; --only: one of the kinds
// above or "restart".
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sleep, options, Child, startVideo, checkStore, tempFolder, table, hundredthsOfDay } = require('./lib');

const o = options(__filename, { bin: '', cameras: 2, fps: 20, after: 100, down: 12, settle: 8, only: '' });
const KINDS = ['close-mid-picture', 'stall', 'garbage', 'bad-part-header', 'oversize', 'restart'];
const RECEIVE_TIMEOUT_S = 10;  // the host's wait for the next byte of a picture
const RETRY_WAIT_S = 10;       // the stream's wait after a failure before it connects again

// The headless host's progress lines: "mirado-host: pictures cam1=.. pool=37 saving=1,2".
function progress(line, at) {
  const m = line.match(/^mirado-host: pictures(.*)$/);
  if (!m) return null;
  const counts = [...m[1].matchAll(/cam(\d)=(\d+)/g)].reduce((n, x) => n + Number(x[2]), 0);
  const pool = m[1].match(/pool=(\d+)/);
  const saving = m[1].match(/saving=([\d,]+)/);
  return { at, counts, pool: pool ? Number(pool[1]) : null, saving: saving ? saving[1] : '' };
}

// Waits until the pictures stop and come back (or `limitMs` passes): the indexes of the first
// progress line without new pictures and of the first one with new pictures again.
async function throughTheGap(lines, limitMs) {
  const end = Date.now() + limitMs;
  let stopped = -1;
  for (let seen = 1; ; ) {
    for (; seen < lines.length; seen++) {
      const growing = lines[seen].counts > lines[seen - 1].counts;
      if (stopped < 0 && !growing) stopped = seen;
      if (stopped >= 0 && growing) return { stopped, back: seen };
    }
    if (Date.now() > end) return { stopped: stopped < 0 ? lines.length : stopped, back: lines.length };
    await sleep(200);
  }
}

// The pool level of progress lines while pictures come: the value seen most often (the stream
// holds the buffer it reads and often one taken ahead).
function streaming(lines) {
  const seen = new Map();
  for (let i = 1; i < lines.length; i++)
    if (lines[i].counts > lines[i - 1].counts) seen.set(lines[i].pool, (seen.get(lines[i].pool) || 0) + 1);
  return [...seen.entries()].reduce((a, e) => (a === null || e[1] > a[1] ? e : a), null)?.[0] ?? null;
}

async function run(kind) {
  const home = tempFolder('qv-fault-');
  const lines = [];
  let video, host;
  try {
    const faultArgs = kind === 'restart' ? [] : ['--fault', kind, '--fault-after', String(o.after), '--fault-count', '1'];
    video = await startVideo(o.bin, { cameras: o.cameras, fps: o.fps, extra: faultArgs });
    const cameras = Array.from({ length: o.cameras }, (_, i) => i + 1);
    const params = ['ServerURL=127.0.0.1:' + video.port, 'PreCamSet=TRUE', ...cameras.map((c) => `CamSrc${c}=true`)];
    host = new Child('mirado-host', path.join(o.bin, 'mirado-host'),
      ['--headless', ...params.flatMap((p) => ['--param', p]), '--record', cameras.join(','), '--progress', '1'],
      { QV_HOME: home },
      (line, at) => { const p = progress(line, at); if (p) lines.push(p); });
    await host.waitFor(new RegExp(`recording camera ${o.cameras}`));
    let backAt = null, noticeS = 0;
    if (kind === 'restart') {
      await sleep(8000);
      await video.kill9();
      await sleep(o.down * 1000);
      video = await startVideo(o.bin, { port: video.port, cameras: o.cameras, fps: o.fps });
      backAt = Date.now();
    } else {
      noticeS = (kind === 'stall' ? RECEIVE_TIMEOUT_S : 0) + RETRY_WAIT_S;
    }
    const gap = await throughTheGap(lines, 90000);
    await sleep(o.settle * 1000);
    const last = lines[lines.length - 1];
    const poolBefore = streaming(lines.slice(0, gap.stopped));
    const poolAfter = streaming(lines.slice(gap.back - 1));
    const idleLines = lines.slice(gap.stopped, gap.back);
    const poolIdle = idleLines.length ? Math.max(...idleLines.map((l) => l.pool)) : null;
    const output = host.output;
    const exit = await host.stop(30000);
    const store = checkStore(o.bin, home);
    const cams = store.pairs.flatMap((p) => Object.values(p.cameras));
    const gapCam = cams.reduce((a, c) => (c.gap > (a ? a.gap : -1) ? c : a), null);
    const gapS = gapCam ? gapCam.gap / 100 : NaN;
    let afterBack = gapS - noticeS;
    if (backAt !== null && gapCam) afterBack = (gapCam.gapFrom + gapCam.gap - hundredthsOfDay(backAt)) / 100;
    const entries = store.pairs.reduce((n, p) => n + p.entries, 0);
    const good = store.pairs.reduce((n, p) => n + p.goodRecords, 0);
    const partial = store.pairs.reduce((n, p) => n + p.partialBytes, 0);
    const recordedAfter = gapCam && cams.every((c) => c.last > gapCam.gapFrom + gapCam.gap - 1);
    const savingAll = last && last.saving.split(',').filter(Boolean).length === o.cameras;
    const verify = /Verify IDX/.test(output);
    const goals = {
      reconnect: afterBack <= 10,
      pool: poolIdle === 40 && poolBefore !== null && poolAfter === poolBefore,
      recording: savingAll && store.pairs.length === 1 && recordedAfter,
      store: good === entries && partial === 0 && !verify && exit.code === 0,
    };
    return [kind, gapS.toFixed(2), `${afterBack.toFixed(2)}${goals.reconnect ? '' : ' (!)'}`,
      String(cams.reduce((n, c) => n + c.missing, 0)),
      `${poolIdle}; ${poolBefore} -> ${poolAfter}${goals.pool ? '' : ' (!)'}`,
      `saving ${last ? last.saving || 'none' : '?'}, ${store.pairs.length} pair${recordedAfter ? ', goes on' : ', STOPPED'}${goals.recording ? '' : ' (!)'}`,
      `${good}/${entries} whole, ${partial} partial bytes${verify ? ', VerifyIdx cut' : ''}, exit ${exit.code}${goals.store ? '' : ' (!)'}`,
      Object.values(goals).every(Boolean) ? 'met' : 'NOT met'];
  } finally {
    if (host) await host.stop();
    if (video) await video.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

(async () => {
  const kinds = o.only ? [o.only] : KINDS;
  if (kinds.some((k) => !KINDS.includes(k))) throw new Error('--only takes one of ' + KINDS.join(', '));
  console.log(`faults: ${o.cameras} cameras at ${o.fps} pictures/s, fault at picture ${o.after} of the first stream, ` +
    `server down ${o.down} s for the restart (binaries: ${o.bin})`);
  const rows = [];
  for (const kind of kinds) {
    const row = await run(kind);
    console.log(`${kind}: ${row.slice(1).join(' | ')}`);
    rows.push(row);
  }
  console.log('');
  console.log(table(['fault', 'stream gap (s)', 'after back (s)', 'missing', 'pool: idle; streaming', 'recording', 'store', 'goals'], rows));
  console.log('(!) marks a goal not met: reconnect within 10 s of the server being back (for a fault the server ' +
    'survives, of the end of the stream\'s 10 s wait after the failure), the pool level kept, every camera saving ' +
    'into the same pair after the gap, only whole entries.');
})().catch((e) => {
  console.error('faults:', e.message);
  process.exit(1);
});
