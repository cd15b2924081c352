// Shared pieces of the browser tests: free ports, the peers (qvsim video and mirado-host) as
// child processes with their output kept, Debian's Chromium through playwright-core, and waits
// that poll a condition with a generous limit (a limit only ends a test that is stuck; no test
// measures speed).
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SKIP = 77;  // ctest's SKIP_RETURN_CODE for these tests

// Without the browser the tests are skipped, except where QV_REQUIRE_BROWSER is set (CI): there
// a missing browser fails them.
function missing(what) {
  if (process.env.QV_REQUIRE_BROWSER) {
    console.error(what + ' (QV_REQUIRE_BROWSER is set: the browser tests must run)');
    process.exit(1);
  }
  console.log(what);
  process.exit(SKIP);
}

function requirePlaywright() {
  try {
    return require('playwright-core');
  } catch (e) {
    return missing('playwright-core is not installed: run scripts/setup (npm ci in tests/e2e)');
  }
}

const CHROMIUM = process.env.QV_CHROMIUM || '/usr/bin/chromium';
const BIN = process.env.QV_BIN_DIR;
if (!BIN) {
  console.error('QV_BIN_DIR is not set: run the browser tests through ctest');
  process.exit(2);
}
if (!fs.existsSync(CHROMIUM)) missing('no Chromium at ' + CHROMIUM + ': install the chromium package');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitFor(what, check, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error('gave up waiting for ' + what + (last instanceof Error ? ': ' + last.message : ''));
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// A child process whose output is kept for waits and for the report of a failed test.
class Peer {
  constructor(name, file, args, env) {
    this.name = name;
    this.output = '';
    this.proc = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    for (const s of [this.proc.stdout, this.proc.stderr]) s.on('data', (d) => { this.output += d.toString(); });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
  }

  waitForOutput(pattern, timeoutMs = 20000) {
    return waitFor(this.name + ' to print ' + pattern, () => pattern.test(this.output), timeoutMs);
  }

  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return this.exited;
    this.proc.kill('SIGTERM');
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 15000);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}

// Starts qvsim video with its page pointing at a control host, and the host. `allowVideo`
// false starts the host without the video server's origin.
async function startPeers({ cameras = 4, videoArgs = [], hostArgs = [], allowVideo = true } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
  const env = Object.assign({}, process.env, { QV_HOME: home });
  const videoPort = await freePort();
  const hostPort = await freePort();
  const requestLog = path.join(home, 'requests.log');
  const video = new Peer('qvsim video', path.join(BIN, 'qvsim'),
    ['video', '--port', String(videoPort), '--cameras', String(cameras), '--request-log', requestLog,
      '--host-url', 'http://127.0.0.1:' + hostPort, ...videoArgs], env);
  const videoOrigin = 'http://127.0.0.1:' + videoPort;
  const host = new Peer('mirado-host', path.join(BIN, 'mirado-host'),
    ['--port', String(hostPort), ...(allowVideo ? ['--allow-origin', videoOrigin] : []), ...hostArgs], env);
  await video.waitForOutput(/listening on/);
  await host.waitForOutput(/listening on/);
  return {
    home, video, host, videoPort, hostPort, videoOrigin,
    pageUrl: videoOrigin + '/',
    requests: () => (fs.existsSync(requestLog) ? fs.readFileSync(requestLog, 'utf8').split('\n').filter(Boolean) : []),
    async stop() {
      await host.stop();
      await video.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

async function launchBrowser() {
  const { chromium } = requirePlaywright();
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu'],
  });
}

// Connections in state ESTABLISHED with `port` at either end, from /proc/net/tcp.
function establishedWith(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  return fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1).filter((line) => {
    const f = line.trim().split(/\s+/);
    return f.length > 3 && f[3] === '01' && (f[1].endsWith(':' + hex) || f[2].endsWith(':' + hex));
  }).length;
}

module.exports = { SKIP, startPeers, launchBrowser, waitFor, establishedWith, requirePlaywright };
