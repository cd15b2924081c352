#!/usr/bin/env node
// kill -9: a headless mirado-host records every camera of one simulated video server and is
// killed with SIGKILL at a random moment, --rounds times over the same store; each round starts
// a new host, which reopens the pair (cutting a partial index entry) and records after what is
// there. After every kill each whole index entry must point to a whole record; at the end one
// more host runs and stops cleanly, and then every pair must hold whole entries only, more of
// them than before that last run. Prints the count of rounds, how many kills came while the host
// was recording and how many left a partial entry or a partial record behind, and what was found.
//
//   node bench/soak/kill9.js [--bin build/release/bin] [--rounds 100] [--cameras 2] [--fps 30]
//                            [--most 3000]
//
// --most: the latest moment of a kill, in ms after the host said it records (from 0).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sleep, options, Child, startVideo, checkStore, tempFolder, table } = require('./lib');

const o = options(__filename, { bin: '', rounds: 100, cameras: 2, fps: 30, most: 3000 });

// The store's totals: entries, entries pointing to whole records, partial index bytes, and the
// data bytes after the last entry's record (a record whose entry the kill prevented).
function totals(store) {
  const sum = (f) => store.pairs.reduce((n, p) => n + f(p), 0);
  return { entries: sum((p) => p.entries), good: sum((p) => p.goodRecords), partial: sum((p) => p.partialBytes),
    tail: sum((p) => p.tailBytes),
    pairs: store.pairs.length, problems: store.pairs.filter((p) => p.problem).map((p) => `${p.pair}: ${p.problem}`) };
}

(async () => {
  const home = tempFolder('qv-kill9-');
  const cameras = Array.from({ length: o.cameras }, (_, i) => i + 1);
  let video;
  const startHost = () => new Child('mirado-host', path.join(o.bin, 'mirado-host'),
    ['--headless', '--param', 'ServerURL=127.0.0.1:' + video.port, '--param', 'PreCamSet=TRUE',
      ...cameras.flatMap((c) => ['--param', `CamSrc${c}=true`]), '--record', cameras.join(',')], { QV_HOME: home });
  try {
    video = await startVideo(o.bin, { cameras: o.cameras, fps: o.fps });
    console.log(`kill9: ${o.rounds} rounds, ${o.cameras} cameras at ${o.fps} pictures/s, kill within ${o.most} ms ` +
      `of the start of recording (binaries: ${o.bin})`);
    let previous = { entries: 0 };
    let recording = 0, cutEntries = 0, tails = 0, broken = 0, notResumed = 0;
    const problems = [];
    for (let round = 1; round <= o.rounds; round++) {
      const host = startHost();
      await host.waitFor(new RegExp(`recording camera ${o.cameras}`), 30000);
      await sleep(Math.floor(Math.random() * (o.most + 1)));
      await host.kill9();
      const t = totals(checkStore(o.bin, home));
      if (t.entries > previous.entries) recording++;
      else notResumed++;
      if (t.partial) cutEntries++;
      if (t.tail) tails++;
      if (t.good !== t.entries || t.problems.length) {
        broken++;
        problems.push(`round ${round}: ${t.good} of ${t.entries} entries whole; ${t.problems.join('; ')}`);
      }
      previous = t;
      if (round % 10 === 0) console.log(`round ${round}: ${t.entries} entries in ${t.pairs} pair(s), ${t.partial} partial index bytes now`);
    }
    // The last start: the pair reopens, VerifyIdx cuts what the last kill left, recording goes on.
    const host = startHost();
    await host.waitFor(new RegExp(`recording camera ${o.cameras}`), 30000);
    await sleep(3000);
    const exit = await host.stop(30000);
    const end = totals(checkStore(o.bin, home));
    const ok = (b) => (b ? 'met' : 'NOT met');
    console.log('');
    console.log(table(['measure', 'value', 'goal', ''], [
      ['rounds (kill -9 of a recording host)', String(o.rounds), '', ''],
      ['rounds whose host added entries before its kill', String(recording), '', ''],
      ['kills that left a partial index entry', String(cutEntries), '', ''],
      ['kills that left a record without its entry', String(tails), '', ''],
      ['rounds with an entry not pointing to a whole record', String(broken), '0', ok(broken === 0)],
      ['after a clean last run: entries, pairs', `${end.entries}, ${end.pairs}`, '', ''],
      ['  entries pointing to whole records', `${end.good} of ${end.entries}`, 'all', ok(end.good === end.entries)],
      ['  partial index bytes', String(end.partial), '0', ok(end.partial === 0)],
      ['  recording resumed after the old entries', `${end.entries - previous.entries} new`, '> 0', ok(end.entries > previous.entries)],
      ['  clean stop', `exit ${exit.code}`, 'exit 0', ok(exit.code === 0)],
    ]));
    if (notResumed) console.log(`${notResumed} round(s) were killed before their host wrote an entry (a kill right after the start).`);
    if (problems.length) console.log('problems:\n  ' + problems.slice(0, 20).join('\n  '));
  } finally {
    if (video) await video.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error('kill9:', e.message);
  process.exit(1);
});
