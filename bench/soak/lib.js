// Pieces shared by the soak, fault and kill scripts: options with --help from the script's head
// comment, child processes with their output kept, simulated video servers, the host's resident
// memory, the store checker, a small WebSocket client that stands in for a page, and tables.
'use strict';
const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Options of the form --name value; --help prints the script's head comment and ends it.
function options(script, defaults) {
  const args = process.argv.slice(2);
  if (args.includes('--help') || args.includes('-h')) {
    const lines = fs.readFileSync(script, 'utf8').split('\n').slice(1);
    console.log(lines.slice(0, lines.findIndex((l) => !l.startsWith('//'))).map((l) => l.replace(/^\/\/ ?/, '')).join('\n'));
    process.exit(0);
  }
  const out = Object.assign({}, defaults);
  for (let i = 0; i < args.length; i++) {
    const name = args[i].replace(/^--/, '');
    if (!args[i].startsWith('--') || !(name in defaults)) {
      console.error(`${path.basename(script)}: unknown option ${args[i]} (see --help)`);
      process.exit(2);
    }
    const value = args[++i];
    if (value === undefined) {
      console.error(`${path.basename(script)}: ${args[i - 1]} needs a value`);
      process.exit(2);
    }
    out[name] = typeof defaults[name] === 'number' ? Number(value) : value;
    if (Number.isNaN(out[name])) {
      console.error(`${path.basename(script)}: ${args[i - 1]} takes a number`);
      process.exit(2);
    }
  }
  const top = path.resolve(__dirname, '..', '..');
  out.bin = path.resolve(out.bin || path.join(top, 'build', 'release', 'bin'));
  for (const program of ['mirado-host', 'qvsim', 'soak_store_check']) {
    if (!fs.existsSync(path.join(out.bin, program))) {
      console.error(`${path.basename(script)}: no ${program} in ${out.bin}: build it first ` +
        '(cmake --build build/release --target mirado-host qvsim soak_store_check) or give --bin');
      process.exit(2);
    }
  }
  return out;
}

// A child process whose output is kept; `lines` gets every complete output line.
class Child {
  constructor(name, file, args, env, onLine) {
    this.name = name;
    this.output = '';
    this.proc = spawn(file, args, { env: Object.assign({}, process.env, env), stdio: ['ignore', 'pipe', 'pipe'] });
    let partial = '';
    const take = (d) => {
      const text = d.toString();
      this.output += text;
      if (this.output.length > 1 << 20) this.output = this.output.slice(-(1 << 19));
      partial += text;
      const lines = partial.split('\n');
      partial = lines.pop();
      if (onLine) for (const l of lines) onLine(l, Date.now());
    };
    this.proc.stdout.on('data', take);
    this.proc.stderr.on('data', take);
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.exit = null;
    this.exited.then((e) => { this.exit = e; });
  }

  get pid() { return this.proc.pid; }
  get running() { return this.exit === null; }

  async waitFor(pattern, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const m = this.output.match(pattern);
      if (m) return m;
      if (!this.running) throw new Error(`${this.name} ended (${JSON.stringify(this.exit)}) before printing ${pattern}:\n${this.output}`);
      if (Date.now() > end) throw new Error(`${this.name} did not print ${pattern}:\n${this.output.slice(-2000)}`);
      await sleep(20);
    }
  }

  // SIGTERM, then SIGKILL after `graceMs`; the exit ({code, signal}).
  async stop(graceMs = 20000) {
    if (!this.running) return this.exit;
    this.proc.kill('SIGTERM');
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), graceMs);
    const e = await this.exited;
    clearTimeout(timer);
    return e;
  }

  async kill9() {
    if (this.running) this.proc.kill('SIGKILL');
    return this.exited;
  }
}

// A simulated video server; `port` 0 takes a free one. Resolves once it listens.
async function startVideo(bin, { port = 0, cameras = 6, fps = 30, extra = [], name = 'qvsim video' } = {}) {
  const video = new Child(name, path.join(bin, 'qvsim'),
    ['video', '--port', String(port), '--cameras', String(cameras), '--fps', String(fps), '--cache', '4', ...extra], {});
  const m = await video.waitFor(/listening on [^:]+:(\d+)/);
  video.port = Number(m[1]);
  return video;
}

// Resident memory of a process in KiB (VmRSS), 0 once it is gone.
function rssKiB(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
    return m ? Number(m[1]) : 0;
  } catch (e) {
    return 0;
  }
}

// The store checker's report of every pair under `folder`: {pairs: [...], status}.
function checkStore(bin, folder) {
  const { spawnSync } = require('node:child_process');
  const r = spawnSync(path.join(bin, 'soak_store_check'), [folder], { encoding: 'utf8' });
  if (r.status === 2) throw new Error('soak_store_check: ' + r.stderr);
  const pairs = r.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  return { pairs, status: r.status };
}

// A folder of its own under the temporary folder, removed by `remove`.
function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A WebSocket client over one TCP connection (RFC 6455, client side): what a page's script does
// with the host, without a browser. Calls onText(string) and onBinary(Buffer) per message and
// onClose() once; answers pings.
class PageSocket {
  constructor({ port, origin, onText, onBinary, onClose }) {
    this.onText = onText;
    this.onBinary = onBinary;
    this.onClose = onClose;
    this.chunks = [];
    this.size = 0;
    this.fragments = [];
    this.open = false;
    this.socket = net.connect(port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    this.ready = new Promise((resolve, reject) => {
      this.socket.once('error', reject);
      this.socket.once('connect', () => {
        this.socket.write(`GET /control HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
          `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\nOrigin: ${origin}\r\n\r\n`);
      });
      let head = Buffer.alloc(0);
      const onHead = (d) => {
        head = Buffer.concat([head, d]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        this.socket.off('data', onHead);
        const status = head.subarray(0, end).toString().split('\r\n')[0];
        if (!/^HTTP\/1\.1 101/.test(status)) return reject(new Error('WebSocket refused: ' + status));
        this.open = true;
        this.socket.on('data', (more) => this.take(more));
        this.socket.on('close', () => this.closed());
        this.socket.on('error', () => this.closed());
        if (head.length > end + 4) this.take(head.subarray(end + 4));
        resolve();
      };
      this.socket.on('data', onHead);
    });
  }

  closed() {
    if (!this.open) return;
    this.open = false;
    if (this.onClose) this.onClose();
  }

  take(data) {
    this.chunks.push(data);
    this.size += data.length;
    for (;;) {
      if (this.size < 2) return;
      const buf = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks, this.size);
      this.chunks = [buf];
      let length = buf[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (buf.length < 4) return;
        length = buf.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (buf.length < 10) return;
        length = Number(buf.readBigUInt64BE(2));
        at = 10;
      }
      if (buf.length < at + length) return;
      const payload = buf.subarray(at, at + length);
      this.frame(buf[0] & 0x80, buf[0] & 0x0f, payload);
      const rest = buf.subarray(at + length);
      this.chunks = rest.length ? [rest] : [];
      this.size = rest.length;
    }
  }

  frame(fin, opcode, payload) {
    if (opcode === 8) return this.socket.end();
    if (opcode === 9) return this.send(10, payload);
    if (opcode === 10) return undefined;
    if (opcode !== 0) this.kind = opcode;
    this.fragments.push(payload);
    if (!fin) return undefined;
    const message = this.fragments.length === 1 ? this.fragments[0] : Buffer.concat(this.fragments);
    this.fragments = [];
    if (this.kind === 1) this.onText(message.toString('utf8'));
    else this.onBinary(message);
    return undefined;
  }

  send(opcode, payload) {
    if (!this.open) return;
    const length = payload.length;
    const head = length < 126 ? Buffer.alloc(6) : Buffer.alloc(8);
    head[0] = 0x80 | opcode;
    if (length < 126) head[1] = 0x80 | length;
    else {
      head[1] = 0x80 | 126;
      head.writeUInt16BE(length, 2);
    }
    const mask = crypto.randomBytes(4);
    mask.copy(head, head.length - 4);
    const body = Buffer.from(payload);
    for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
    this.socket.write(Buffer.concat([head, body]));
  }

  sendJson(message) { this.send(1, Buffer.from(JSON.stringify(message))); }

  close() {
    this.send(8, Buffer.from([0x03, 0xe8]));
    this.socket.end();
  }
}

// A table with a header row, columns padded to their widest cell.
function table(header, rows) {
  const widths = header.map((h, i) => Math.max(String(h).length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => '| ' + cells.map((c, i) => String(c).padEnd(widths[i])).join(' | ') + ' |';
  return [line(header), '|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|', ...rows.map(line)].join('\n');
}

// Hundredths of a second since local midnight of a wall-clock time in ms (the capture times of
// the simulated servers are their local time).
function hundredthsOfDay(ms) {
  const d = new Date(ms);
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
}

module.exports = { sleep, options, Child, startVideo, rssKiB, checkStore, tempFolder, PageSocket, table, hundredthsOfDay };
