#!/usr/bin/env node
// Soak: one mirado-host with N simulated video servers of 6 cameras each, one control per
// server, driven the way a page drives it (a WebSocket per control that creates it, switches
// every camera on, records them with JS_Record, acknowledges each picture as painted at once and
// answers every question with its default). Runs M minutes and samples the host's resident
// memory every 10 s. Goal: growth under 5 % from the first minute to the end, the host alive
// (and stopping cleanly when asked), every camera still delivering in the last sample, every
// recorded pair whole.
//
//   node bench/soak/soak.js [--bin build/release/bin] [--servers 16] [--minutes 10]
//                           [--fps 30] [--record 1] [--sample 10]
//
// --fps is per server (shared by its 6 cameras); --record 0 leaves recording off. Needs
// mirado-host, qvsim and soak_store_check in --bin (the release preset gives meaningful numbers).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sleep, options, Child, startVideo, rssKiB, checkStore, tempFolder, PageSocket, table } = require('./lib');

const o = options(__filename, { bin: '', servers: 16, minutes: 10, fps: 30, record: 1, sample: 10 });
const CAMERAS = 6;

// One page's control of one server: counts acknowledged pictures per camera.
class Page {
  constructor(index, hostPort, videoPort) {
    this.index = index;
    this.counts = new Array(CAMERAS + 1).fill(0);
    this.questions = [];
    this.pool = null;
    this.phase = '';
    this.closed = false;
    this.nextId = 1;
    this.results = new Map();
    this.socket = new PageSocket({
      port: hostPort,
      origin: `http://127.0.0.1:${hostPort}`,
      onText: (t) => this.text(JSON.parse(t)),
      onBinary: (b) => {
        if (b[0] !== 1) return;
        this.counts[b[1]]++;
        this.socket.sendJson({ type: 'ack', camera: b[1] });
      },
      onClose: () => { this.closed = true; },
    });
    this.videoPort = videoPort;
  }

  text(m) {
    if (m.type === 'state') {
      this.phase = m.frame.phase;
      this.pool = m.frame.freeFrameBuffers;
    } else if (['message', 'login', 'streamkey', 'saveas', 'dialog'].includes(m.type)) {
      this.questions.push(m.type + ': ' + (m.text || m.title || m.caption || ''));
      this.socket.sendJson({ type: 'answer', id: m.id, dismissed: true });
    } else if (m.type === 'result' && this.results.has(m.id)) {
      this.results.get(m.id)(m);
      this.results.delete(m.id);
    } else if (m.type === 'created' && !m.ok) {
      this.questions.push('not created: ' + m.text);
    }
  }

  call(method, args) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.results.set(id, resolve);
      this.socket.sendJson({ type: 'call', id, method, args });
    });
  }

  async start() {
    await this.socket.ready;
    const params = [['ServerURL', `127.0.0.1:${this.videoPort}`], ['ServerID', String(this.index)], ['PreCamSet', 'TRUE']];
    for (let c = 1; c <= CAMERAS; c++) params.push([`CamSrc${c}`, 'true']);
    this.socket.sendJson({ type: 'create', url: `http://127.0.0.1:${this.videoPort}/`, width: 960, height: 480, params });
    const end = Date.now() + 30000;
    while (this.phase !== 'running') {
      if (Date.now() > end || this.phase === 'failed' || this.closed) throw new Error(`control ${this.index}: ${this.phase || 'no state'} ${this.questions.join('; ')}`);
      await sleep(50);
    }
    if (o.record) for (let c = 1; c <= CAMERAS; c++) await this.call('JS_Record', [c]);
  }
}

const mib = (kib) => (kib / 1024).toFixed(1);

(async () => {
  const home = tempFolder('qv-soak-');
  const videos = [];
  let host;
  const pages = [];
  try {
    console.log(`soak: ${o.servers} servers x ${CAMERAS} cameras at ${o.fps} pictures/s each, ${o.minutes} min, ` +
      `recording ${o.record ? 'on' : 'off'}, memory every ${o.sample} s (binaries: ${o.bin})`);
    for (let i = 0; i < o.servers; i++) {
      const serial = `00:1E:2F:3A:4B:${(0x10 + i).toString(16).toUpperCase()}`;
      videos.push(await startVideo(o.bin, { cameras: CAMERAS, fps: o.fps, name: `qvsim video ${i}`,
        extra: ['--serial', serial, '--server-name', `Soak${i}`, '--server-id', String(i)] }));
    }
    host = new Child('mirado-host', path.join(o.bin, 'mirado-host'), ['--port', '0'], { QV_HOME: home });
    const hostPort = Number((await host.waitFor(/listening on http:\/\/[^:]+:(\d+)/))[1]);
    for (let i = 0; i < o.servers; i++) {
      const page = new Page(i, hostPort, videos[i].port);
      pages.push(page);
      await page.start();
    }
    const t0 = Date.now();
    const samples = [];
    let last = pages.map((p) => p.counts.slice());
    const total = o.minutes * 60 * 1000;
    for (let t = o.sample * 1000; t <= total; t += o.sample * 1000) {
      await sleep(Math.max(0, t0 + t - Date.now()));
      const now = pages.map((p) => p.counts.slice());
      let pictures = 0, silent = 0;
      pages.forEach((p, i) => {
        for (let c = 1; c <= CAMERAS; c++) {
          const d = now[i][c] - last[i][c];
          pictures += d;
          if (d === 0) silent++;
        }
      });
      last = now;
      const pools = pages.map((p) => p.pool).filter((v) => v !== null);
      const s = { t: Math.round((Date.now() - t0) / 1000), rss: rssKiB(host.pid), rate: pictures / o.sample, silent,
        minPool: pools.length ? Math.min(...pools) : '-', alive: host.running };
      samples.push(s);
      console.log(`t=${String(s.t).padStart(4)} s  rss ${mib(s.rss)} MiB  ${s.rate.toFixed(0)} pictures/s  ` +
        `silent cameras ${s.silent}  lowest pool ${s.minPool}${s.alive ? '' : '  HOST GONE'}`);
      if (!s.alive) break;
    }
    const base = samples.find((s) => s.t >= 60) || samples[0];
    const end = samples[samples.length - 1];
    const peak = Math.max(...samples.filter((s) => s.t >= base.t).map((s) => s.rss));
    const growth = base.rss ? (end.rss - base.rss) / base.rss : 0;
    const questions = pages.flatMap((p) => p.questions.map((q) => `control ${p.index}: ${q}`));
    for (const p of pages) p.socket.close();
    await sleep(500);
    const exit = await host.stop(60000);
    const store = o.record ? checkStore(o.bin, home) : { pairs: [], status: 0 };
    const entries = store.pairs.reduce((n, p) => n + p.entries, 0);
    const good = store.pairs.reduce((n, p) => n + p.goodRecords, 0);
    const partial = store.pairs.filter((p) => p.partialBytes).length;
    const ok = (b) => (b ? 'met' : 'NOT met');
    console.log('');
    console.log(table(['measure', 'value', 'goal', ''], [
      ['resident memory at ' + base.t + ' s', mib(base.rss) + ' MiB', '', ''],
      ['resident memory at the end', mib(end.rss) + ' MiB (peak ' + mib(peak) + ')', '', ''],
      ['growth after the first minute', (growth * 100).toFixed(2) + ' %', '< 5 %', ok(growth < 0.05)],
      ['host alive through the run', end.alive ? 'yes' : 'no', 'yes', ok(end.alive)],
      ['clean stop', `exit ${exit.code}${exit.signal ? ' ' + exit.signal : ''}`, 'exit 0', ok(exit.code === 0)],
      ['cameras silent in the last sample', `${end.silent} of ${o.servers * CAMERAS}`, '0', ok(end.silent === 0)],
      ['pictures/s in the last sample', end.rate.toFixed(0), '', ''],
      ['recorded pairs, entries', `${store.pairs.length}, ${entries}`, '', ''],
      ['entries pointing to whole records', `${good} of ${entries}`, 'all', ok(good === entries)],
      ['pairs with a partial entry', String(partial), '0', ok(partial === 0)],
    ]));
    if (questions.length) console.log('questions the controls asked:\n  ' + questions.slice(0, 20).join('\n  '));
  } finally {
    if (host) await host.stop();
    for (const v of videos) await v.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error('soak:', e.message);
  process.exit(1);
});
