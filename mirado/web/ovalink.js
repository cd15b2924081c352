// ovalink.js: the browser side of the live-view control. A page declares the control as
//   <object data="OVALINK.OvalinkCtrl.1" width=640 height=480><param name=ServerURL value=NULL>...</object>
// (or with the program id in a classid or type attribute) and loads this script from the control
// host. Each such element becomes a <div> (same id, class and style) that draws the control's
// main frame from the host's state snapshots, paints the pictures on one <canvas> per camera
// window, shows message boxes and dialogs, and carries the scripting methods JS_SendPtzCmd ...
// JS_SaveAs and AboutBox, each returning a Promise of the method's integer result.
//
// Stable DOM for page authors and tests: camera windows are [data-camera="N"][data-on="true|false"]
// holding a <canvas>; status panes are [data-pane="cam1".."cam6"|"beep"|"do"]; message boxes are
// [role="alertdialog"] holding the text and one [role="button"] per answer. The element's
// data-ovalink attribute reads "connecting", "starting", "running", "failed", "refused" or "closed".
// The control's own dialogs (PTZ pad, mask, root login, Disk Manager, settings sheets, Condition)
// are drawn inside the element by the modules under dialogs/: each is a [role="dialog"] whose
// aria-label is its title and whose data-kind names it; it carries aria-busy while the control
// carries out the user's last action. Alarm tones are played with Web Audio and counted in the
// element's data-tones attribute.
(function () {
  'use strict';

  const PROGRAM_ID = 'ovalink.ovalinkctrl.1';
  const METHODS = {
    JS_SendPtzCmd: 'isi', JS_CamOnOff: 'ii', JS_InitPtzDevice: 'i', JS_OpenDiskManager: '',
    JS_OpenServerCfg: '', JS_OpenBeepDoMaskCtrl: '', JS_OpenPlayer: '', JS_OpenCameraCfg: 'i',
    JS_Record: 'i', JS_Snapshot: 'i', JS_OpenInfoDlg: '', JS_OpenCameraPTZ: 'i', JS_OpenCameraAux: 'i',
    JS_VoiceConnect: '', JS_RotateCamera: '', JS_GetCurSpkVol: '', JS_SetCurSpkVol: '', JS_GetMaxSpkVol: '',
    JS_GetCurMicVol: '', JS_SetCurMicVol: '', JS_GetMaxMicVol: '', JS_GetDwellTime: '', JS_SetDwellTime: '',
    JS_GetFrameInterval: '', JS_SetFrameInterval: 'i', JS_OpenPlayerExt: 's', JS_RotateStart: '',
    JS_RotateStop: '', JS_SaveAs: 'i', AboutBox: '',
  };
  const CMD_ABOUT = 57664;
  const TOOLBAR_HEIGHT = 28;
  const STATUS_HEIGHT = 18;
  const ACK_GATHER_MS = 8;  // see Control.ack

  const script = document.currentScript;
  const hostBase = new URL('./', script ? script.src : location.href);
  const socketUrl = hostBase.href.replace(/^http/, 'ws') + 'control';
  const DIALOG_MODULES = ['common', 'ptz', 'mask', 'disk', 'condition', 'server', 'camera'];
  let dialogsLoaded = null;
  let dialogCount = 0;

  // The dialog modules, loaded once in order (classic scripts: no CORS needed from the host).
  function loadDialogs() {
    if (dialogsLoaded) return dialogsLoaded;
    dialogsLoaded = Promise.all(DIALOG_MODULES.map((name) => new Promise((resolve) => {
      const s = document.createElement('script');
      s.src = new URL('dialogs/' + name + '.js', hostBase).href;
      s.async = false;
      s.onload = resolve;
      s.onerror = () => { console.warn('ovalink: dialogs/' + name + '.js did not load'); resolve(); };
      document.head.appendChild(s);
    })));
    return dialogsLoaded;
  }

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === 'class') e.className = v;
      else if (k === 'text') e.textContent = v;
      else e.setAttribute(k, v);
    }
    for (const c of children || []) e.appendChild(c);
    return e;
  }

  // Updates that touch the document only when a value changed: the state arrives many times a
  // second (rate texts, status animation) and most of it stays the same.
  function setText(e, text) {
    if (e.textContent !== text) e.textContent = text;
  }
  function setData(e, key, value) {
    if (e.dataset[key] !== value) e.dataset[key] = value;
  }
  function setBox(e, x, y, width, height) {
    const box = [x, y, width, height].join();
    if (e.dataset.box === box) return;
    e.dataset.box = box;
    Object.assign(e.style, { left: x + 'px', top: y + 'px', width: width + 'px', height: height + 'px' });
  }
  function setHidden(e, hidden) {
    if (e.hidden !== hidden) e.hidden = hidden;
  }

  function icon(name) {
    return el('img', { class: 'ovl-icon', alt: '', src: new URL('icons/' + name + '.svg', hostBase).href });
  }

  function loadStyles() {
    if (document.querySelector('link[data-ovalink-styles]')) return;
    const link = el('link', { rel: 'stylesheet', href: new URL('ovalink.css', hostBase).href });
    link.dataset.ovalinkStyles = '';
    document.head.appendChild(link);
  }

  function isControlElement(e) {
    return ['data', 'classid', 'type'].some((a) => (e.getAttribute(a) || '').toLowerCase().includes(PROGRAM_ID));
  }

  function cssSize(value, fallback) {
    if (!value) return fallback;
    return /^\d+$/.test(value.trim()) ? value.trim() + 'px' : value.trim();
  }

  // ---- the audio of the alarm: tones played with Web Audio ----
  let audio = null;
  function playTone(frequency, duration) {
    try {
      audio = audio || new (window.AudioContext || window.webkitAudioContext)();
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      osc.type = 'square';
      osc.frequency.value = frequency;
      gain.gain.value = 0.1;
      osc.connect(gain).connect(audio.destination);
      osc.start();
      osc.stop(audio.currentTime + duration / 1000);
    } catch (e) { /* no audio on this page: the status pane still shows the alarm */ }
  }

  // ---- one control ----
  class Control {
    constructor(root, params) {
      this.root = root;
      this.params = params;
      this.calls = new Map();
      this.nextCall = 1;
      this.waiting = [];      // messages queued before the control exists
      this.created = false;
      this.cameras = new Map();
      this.dialogs = new Map();
      this.kindDialogs = new Map();  // the control's own dialogs, by kind
      this.tones = [];
      this.build();
      this.connect();
    }

    build() {
      this.root.classList.add('ovl-frame');
      this.root.dataset.ovalink = 'connecting';
      this.root.replaceChildren();
      this.toolbar = el('div', { class: 'ovl-toolbar', role: 'toolbar' });
      this.session = el('div', { class: 'ovl-session' });
      this.statusbar = el('div', { class: 'ovl-statusbar' });
      this.root.append(this.toolbar, this.session, this.statusbar);
      this.root.addEventListener('contextmenu', (e) => this.contextMenu(e));
      this.root.addEventListener('pointerdown', () => { if (audio) audio.resume(); });
      this.resizer = new ResizeObserver(() => this.sendSize());
      this.resizer.observe(this.root);
    }

    size() {
      return { width: Math.max(0, Math.round(this.root.clientWidth)), height: Math.max(0, Math.round(this.root.clientHeight)) };
    }

    sendSize() {
      const s = this.size();
      if (!this.created || (this.lastSize && s.width === this.lastSize.width && s.height === this.lastSize.height)) return;
      this.lastSize = s;
      this.send({ type: 'resize', width: s.width, height: s.height });
    }

    connect() {
      let opened = false;
      this.ws = new WebSocket(socketUrl);
      this.ws.binaryType = 'arraybuffer';
      this.ws.onopen = () => {
        opened = true;
        this.root.dataset.ovalink = 'starting';
        const s = this.size();
        this.lastSize = s;
        this.ws.send(JSON.stringify({ type: 'create', url: location.href, params: this.params, width: s.width, height: s.height }));
      };
      this.ws.onmessage = (e) => {
        if (typeof e.data === 'string') this.onText(JSON.parse(e.data));
        else this.onPicture(e.data);
      };
      this.ws.onclose = () => {
        this.gone = this.gone || 'the control host closed the connection';
        if (!opened) this.showNotice('refused', 'The control host at ' + hostBase.origin +
          ' is not running or does not accept pages from ' + location.origin + '.');
        else if (this.root.dataset.ovalink !== 'failed') this.showNotice('closed', 'The control host closed the connection.');
        for (const { reject } of this.calls.values()) reject(new Error('the control is gone'));
        this.calls.clear();
        for (const id of [...this.dialogs.keys()]) this.closeDialog(id);
        for (const kind of [...this.kindDialogs.keys()]) this.endControlDialog(kind);
      };
    }

    showNotice(state, text) {
      this.root.dataset.ovalink = state;
      this.root.replaceChildren(el('div', { class: 'ovl-notice', text }));
    }

    send(message) {
      if (this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(message));
    }

    call(name, args) {
      const kinds = METHODS[name];
      const values = [...kinds].map((k, i) => (k === 'i' ? Math.trunc(Number(args[i])) || 0 : String(args[i] ?? '')));
      return new Promise((resolve, reject) => {
        if (this.gone) return reject(new Error(this.gone));
        const id = this.nextCall++;
        this.calls.set(id, { resolve, reject });
        const message = { type: 'call', id, method: name, args: values };
        if (this.created) this.send(message);
        else this.waiting.push(message);
      });
    }

    onText(m) {
      switch (m.type) {
        case 'created':
          if (!m.ok) {  // no server address: the control stays empty, as the page shows nothing
            this.gone = m.text;
            this.root.dataset.ovalink = 'failed';
            this.root.replaceChildren();
            for (const { reject } of this.calls.values()) reject(new Error(m.text));
            this.calls.clear();
            return;
          }
          this.created = true;
          for (const w of this.waiting.splice(0)) this.send(w);
          this.sendSize();
          return;
        case 'state': return this.render(m.frame);
        case 'result': {
          const c = this.calls.get(m.id);
          if (!c) return;
          this.calls.delete(m.id);
          if ('error' in m) c.reject(new Error(m.error)); else c.resolve(m.value);
          return;
        }
        case 'tone':
          this.root.dataset.tones = String((Number(this.root.dataset.tones) || 0) + 1);
          return playTone(m.frequency, m.duration);
        case 'dialog': return this.controlDialog(m);
        case 'closedialog': return this.endControlDialog(m.kind);
        case 'message': return this.messageBox(m);
        case 'login': return this.formDialog(m, 'Login', [['user', 'User ID', 'text', m.user || ''], ['password', 'Password', 'password', '']],
          m.offerRemember ? 'Remember this login' : null);
        case 'streamkey': return this.formDialog(m, 'Stream key', [['key', 'Stream key of ' + (m.serverName || 'the server'), 'password', '']], 'Save the key');
        case 'saveas': return this.formDialog(m, 'Save As', [['path', 'File name', 'text', m.initialName || '']], null);
        case 'cancel': return this.closeDialog(m.id);
        case 'error': console.warn('ovalink: the host refused a message:', m.text); return;
        default: return;
      }
    }

    // ---- drawing the main frame from a state snapshot ----
    render(f) {
      this.frame = f;
      setData(this.root, 'ovalink', f.phase);
      if (this.background !== f.background) this.root.style.background = this.background = f.background;
      this.root.classList.toggle('ovl-border', !!f.border);
      setHidden(this.toolbar, !f.serverToolbarVisible);
      this.renderToolbar(f);
      const s = f.session;
      setBox(this.session, s.x, s.y, s.width, s.height);
      for (const c of f.cameras) this.renderCamera(c, f);
      for (const [n, w] of this.cameras) if (!f.cameras.some((c) => c.camera === n)) { w.root.remove(); this.cameras.delete(n); }
      setHidden(this.statusbar, !f.statusBarVisible);
      if (this.statusbar.style.top !== (s.y + s.height) + 'px') this.statusbar.style.top = (s.y + s.height) + 'px';
      this.renderPanes(f.panes);
    }

    button(b, onClick) {
      const e = el('button', { type: 'button', class: 'ovl-button', title: b.tooltip, 'aria-label': b.tooltip, 'data-command': String(b.id) });
      e.appendChild(icon('cmd-' + b.id));
      e.addEventListener('click', onClick);
      return e;
    }

    updateButton(e, b) {
      setHidden(e, !b.visible);
      if (e.disabled !== !b.enabled) e.disabled = !b.enabled;
      const pressed = b.checked ? 'true' : 'false';
      if (e.getAttribute('aria-pressed') !== pressed) e.setAttribute('aria-pressed', pressed);
      if (e.title !== b.tooltip) e.title = b.tooltip;
    }

    renderButtons(container, buttons, camera) {
      const key = buttons.map((b) => b.id).join(',');
      if (container.dataset.buttons !== key) {
        container.dataset.buttons = key;
        container.replaceChildren(...buttons.map((b) => this.button(b, () =>
          this.send(camera ? { type: 'command', command: b.id, camera } : { type: 'command', command: b.id }))));
      }
      buttons.forEach((b, i) => this.updateButton(container.children[i], b));
    }

    renderToolbar(f) {
      if (!this.buttonBox) {
        this.buttonBox = el('span', { class: 'ovl-buttons' });
        this.rateList = el('select', { class: 'ovl-list', 'data-list': 'rate', title: 'Frame rate' });
        this.dwellList = el('select', { class: 'ovl-list', 'data-list': 'dwell', title: 'Dwell time' });
        for (const [list, name] of [[this.rateList, 'rate'], [this.dwellList, 'dwell']])
          list.addEventListener('change', () => this.send({ type: 'select', list: name, index: list.selectedIndex }));
        this.toolbar.append(this.buttonBox, this.rateList, this.dwellList);
      }
      this.renderButtons(this.buttonBox, f.toolbar, 0);
      this.fillList(this.rateList, f.frameRates, f.frameRateChoice);
      this.fillList(this.dwellList, f.dwellTimes, f.dwellChoice);
      const rotate = f.toolbar.find((b) => b.id === 59176);
      setHidden(this.dwellList, !rotate || !rotate.visible);
      setHidden(this.rateList, !f.frameRates.length);
    }

    fillList(list, texts, choice) {
      if (list.dataset.texts !== texts.join('|')) {
        list.dataset.texts = texts.join('|');
        list.replaceChildren(...texts.map((t) => el('option', { text: t })));
      }
      if (list.selectedIndex !== choice && document.activeElement !== list) list.selectedIndex = choice;
    }

    renderPanes(panes) {
      const key = panes.map((p) => p.name).join(',');
      if (this.statusbar.dataset.panes !== key) {
        this.statusbar.dataset.panes = key;
        this.statusbar.replaceChildren(...panes.map((p) =>
          el('span', { class: 'ovl-pane', 'data-pane': p.name }, [icon('IDB_STATE_CAM1'), el('span', { class: 'ovl-pane-text' })])));
      }
      panes.forEach((p, i) => {
        const pane = this.statusbar.children[i];
        const img = pane.firstChild;
        setHidden(img, !p.icon);
        if (p.icon && img.dataset.name !== p.icon) { img.dataset.name = p.icon; img.src = new URL('icons/' + p.icon + '.svg', hostBase).href; }
        setText(pane.lastChild, p.text);
        if (pane.title !== p.text) pane.title = p.text;
      });
    }

    renderCamera(c, f) {
      let w = this.cameras.get(c.camera);
      if (!w) {
        const canvas = el('canvas', { class: 'ovl-canvas', width: '352', height: '240' });
        const picture = el('div', { class: 'ovl-picture' }, [canvas]);
        const tools = el('div', { class: 'ovl-camtools', role: 'toolbar' });
        const status = el('div', { class: 'ovl-camstatus' },
          [el('span', { class: 'ovl-camname' }), el('span', { class: 'ovl-camrate' }), el('span', { class: 'ovl-camsize' })]);
        const root = el('div', { class: 'ovl-camera', 'data-camera': String(c.camera), 'data-on': 'false' }, [tools, picture, status]);
        w = { root, canvas, tools, status, picture, painting: false };
        root.addEventListener('click', (e) => { if (!e.target.closest('button')) this.send({ type: 'click', camera: c.camera, double: false }); });
        root.addEventListener('dblclick', (e) => { if (!e.target.closest('button')) this.send({ type: 'click', camera: c.camera, double: true }); });
        this.cameras.set(c.camera, w);
        this.session.appendChild(root);
      }
      setData(w.root, 'on', c.on ? 'true' : 'false');
      setData(w.root, 'recording', c.recording ? 'true' : 'false');
      setHidden(w.root, !c.on);
      if (w.root.title !== c.title) {
        w.root.title = c.title;
        w.root.setAttribute('aria-label', c.title);
      }
      setBox(w.root, c.x, c.y, c.width, c.height);
      setHidden(w.tools, !c.toolbarVisible);
      this.renderButtons(w.tools, c.buttons, c.camera);
      setHidden(w.status, !c.statusVisible);
      const [name, rate, size] = w.status.children;
      setText(name, c.statusName);
      setText(rate, c.statusRate);
      setText(size, c.statusSize);
    }

    // ---- pictures: [1][camera][info length, 2 bytes LE][info JSON][JPEG] ----
    async onPicture(buffer) {
      const bytes = new Uint8Array(buffer);
      if (bytes.length < 4 || bytes[0] !== 1) return;
      const camera = bytes[1];
      const infoLength = bytes[2] | (bytes[3] << 8);
      const info = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + infoLength)));
      const jpeg = new Blob([bytes.subarray(4 + infoLength)], { type: 'image/jpeg' });
      const w = this.cameras.get(camera);
      if (w) w.root.dataset.received = String((Number(w.root.dataset.received) || 0) + 1);
      try {
        if (w) await this.paint(w, info, jpeg);
      } catch (e) {
        console.warn('ovalink: camera', camera, 'picture not painted:', e.message);
      }
      this.ack(camera);
    }

    // Painted: the camera may send its next picture. The acknowledgements of the pictures
    // painted within a few milliseconds go out as one message, so that six cameras cost the
    // host fewer wake-ups; a camera's next picture is rarely due that soon.
    ack(camera) {
      this.acks = (this.acks || new Set()).add(camera);
      if (this.ackTimer) return;
      this.ackTimer = setTimeout(() => {
        const cameras = [...this.acks];
        this.acks.clear();
        this.ackTimer = null;
        this.send({ type: 'ack', cameras });
      }, ACK_GATHER_MS);
    }

    async paint(w, info, jpeg) {
      const width = info.width || info.jpegWidth;
      const height = info.height || info.jpegHeight;
      // One field of a full frame (every even line shown twice) is a canvas of half the height
      // that the page stretches back to the window: the same picture for half the work.
      const rows = info.oneField ? Math.max(1, height >> 1) : height;
      const bitmap = await createImageBitmap(jpeg);
      const canvas = w.canvas;
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== rows) canvas.height = rows;
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingEnabled = false;  // line doubling, halving and fields copy pixels, never blend them
      const sy = rows / height;          // picture rows to canvas rows
      ctx.setTransform(info.mirrorH ? -1 : 1, 0, 0, info.mirrorV ? -sy : sy, info.mirrorH ? width : 0, info.mirrorV ? rows : 0);
      ctx.drawImage(bitmap, 0, 0, width, height);
      bitmap.close();
      if (info.timePosition && info.timeText) {
        ctx.setTransform(1, 0, 0, sy, 0, 0);  // the text sits in picture coordinates, after mirroring
        ctx.font = '8pt "MS Sans Serif", Arial, sans-serif';
        ctx.textBaseline = 'top';
        const textWidth = Math.ceil(ctx.measureText(info.timeText).width);
        ctx.fillStyle = '#ffffff';  // opaque background
        ctx.fillRect(info.timeX, info.timeY, textWidth, 13);
        ctx.fillStyle = '#000000';
        ctx.fillText(info.timeText, info.timeX, info.timeY);
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      w.root.dataset.painted = String((Number(w.root.dataset.painted) || 0) + 1);
    }

    // ---- context menu ----
    contextMenu(e) {
      if (!this.frame || !this.frame.menuEnabled) return;
      e.preventDefault();
      this.closeMenu();
      const items = this.frame.toolbar.filter((b) => b.visible).map((b) => [b.id, b.tooltip, b.enabled, b.checked]);
      items.push([CMD_ABOUT, 'About...', true, false]);
      const menu = el('div', { class: 'ovl-menu', role: 'menu' });
      for (const [id, text, enabled, checked] of items) {
        const item = el('div', { class: 'ovl-menuitem', role: 'menuitem', 'data-command': String(id), text: (checked ? '\u2713 ' : '') + text });
        if (!enabled) item.setAttribute('aria-disabled', 'true');
        else item.addEventListener('click', () => { this.closeMenu(); this.send({ type: 'command', command: id }); });
        menu.appendChild(item);
      }
      menu.style.left = e.clientX + 'px';
      menu.style.top = e.clientY + 'px';
      document.body.appendChild(menu);
      this.menu = menu;
      setTimeout(() => document.addEventListener('click', () => this.closeMenu(), { once: true }), 0);
    }

    closeMenu() {
      if (this.menu) { this.menu.remove(); this.menu = null; }
    }

    // ---- the control's own dialogs: drawn from the control's model, answered with actions ----
    async controlDialog(m) {
      await loadDialogs();
      const render = window.OvalinkDialogs && window.OvalinkDialogs.kinds[m.kind];
      if (!render) return this.send({ type: 'answer', id: m.id, dismissed: true });
      let d = this.kindDialogs.get(m.kind);
      if (!d) d = this.openControlDialog(m);
      d.id = m.id;
      d.form.removeAttribute('aria-busy');
      const focused = d.body.contains(document.activeElement) ? document.activeElement.getAttribute('aria-label') : null;
      d.body.replaceChildren();
      const ui = {
        id: d.uid, body: d.body, memory: d.memory,
        act: (action, extra) => this.dialogAct(d, action, extra),
        cameraCanvas: (n) => (this.cameras.get(n) ? this.cameras.get(n).canvas : null),
      };
      d.view = render(m.model, ui) || {};
      const again = focused && [...d.body.querySelectorAll('[aria-label]')].find((e) => e.getAttribute('aria-label') === focused && e.offsetParent);
      const first = d.body.querySelector('input:not([type="hidden"]):not([readonly]), select, button');
      if (again) again.focus(); else if (!d.body.contains(document.activeElement) && first) first.focus();
    }

    openControlDialog(m) {
      const caption = el('div', { class: 'ovl-dlgcaption', text: m.title });
      const body = el('div', { class: 'ovl-cbody' });
      const form = el('form', { class: 'ovl-dialog ovl-cdialog', role: 'dialog', 'aria-label': m.title, 'data-kind': m.kind }, [caption, body]);
      form.addEventListener('submit', (e) => e.preventDefault());
      const overlay = el('div', { class: 'ovl-coverlay' }, [form]);
      const d = { overlay, form, body, id: null, memory: {}, view: {}, uid: 'ovl-dlg' + (++dialogCount) };
      overlay.addEventListener('keydown', (e) => {
        if (e.key !== 'Escape') return;
        e.stopPropagation();
        if (d.id !== null) this.send({ type: 'answer', id: d.id, dismissed: true });
        d.id = null;
      });
      this.root.appendChild(overlay);
      this.kindDialogs.set(m.kind, d);
      return d;
    }

    // One action of the user: sent with the dialog's fields; further actions wait for the
    // control's next model.
    dialogAct(d, action, extra) {
      if (d.id === null) return;
      const values = Object.assign(d.view.values ? d.view.values() : window.OvalinkDialogs.collect(d.body), extra || {});
      this.send({ type: 'answer', id: d.id, action, values });
      d.id = null;
      d.form.setAttribute('aria-busy', 'true');
    }

    endControlDialog(kind) {
      const d = this.kindDialogs.get(kind);
      if (!d) return;
      d.overlay.remove();
      this.kindDialogs.delete(kind);
    }

    // ---- message boxes and dialogs ----
    showDialog(id, dialog, onEscape) {
      const overlay = el('div', { class: 'ovl-overlay' }, [dialog]);
      overlay.addEventListener('keydown', (e) => { if (e.key === 'Escape') onEscape(); });
      document.body.appendChild(overlay);
      this.dialogs.set(id, overlay);
      const focus = dialog.querySelector('input, [role="button"]');
      if (focus) focus.focus();
    }

    closeDialog(id) {
      const d = this.dialogs.get(id);
      if (d) { d.remove(); this.dialogs.delete(id); }
    }

    answer(id, fields) {
      this.closeDialog(id);
      this.send(Object.assign({ type: 'answer', id }, fields));
    }

    messageBox(m) {
      const buttons = m.buttons.map((b) => {
        const e = el('div', { class: 'ovl-dlgbutton', role: 'button', tabindex: '0', 'data-answer': String(b.answer), text: b.label });
        e.addEventListener('click', () => this.answer(m.id, { button: b.answer }));
        e.addEventListener('keydown', (k) => { if (k.key === 'Enter' || k.key === ' ') this.answer(m.id, { button: b.answer }); });
        return e;
      });
      const dialog = el('div', { class: 'ovl-dialog', role: 'alertdialog', 'aria-label': m.caption || 'Message', 'data-icon': m.icon }, [
        el('div', { class: 'ovl-dlgcaption', text: m.caption || '' }),
        el('div', { class: 'ovl-dlgtext', text: m.text }),
        el('div', { class: 'ovl-dlgbuttons' }, buttons),
      ]);
      this.showDialog(m.id, dialog, () => this.answer(m.id, { dismissed: true }));
      const def = buttons.find((b) => Number(b.dataset.answer) === m.default);
      if (def) def.focus();
    }

    formDialog(m, title, fields, flagText) {
      const inputs = {};
      const rows = fields.map(([name, label, type, value]) => {
        inputs[name] = el('input', { type, name, value, 'aria-label': label });
        return el('label', { class: 'ovl-dlgrow' }, [el('span', { text: label }), inputs[name]]);
      });
      let flag = null;
      if (flagText) {
        flag = el('input', { type: 'checkbox', name: 'flag' });
        rows.push(el('label', { class: 'ovl-dlgrow' }, [flag, el('span', { text: flagText })]));
      }
      const submit = () => {
        const values = {};
        for (const [name] of fields) values[name] = inputs[name].value;
        if (flag) values.flag = flag.checked;
        this.answer(m.id, values);
      };
      const ok = el('div', { class: 'ovl-dlgbutton', role: 'button', tabindex: '0', 'data-answer': '1', text: 'OK' });
      const cancel = el('div', { class: 'ovl-dlgbutton', role: 'button', tabindex: '0', 'data-answer': '2', text: 'Cancel' });
      ok.addEventListener('click', submit);
      cancel.addEventListener('click', () => this.answer(m.id, { dismissed: true }));
      const form = el('form', { class: 'ovl-dialog', role: 'dialog', 'aria-label': m.caption || title }, [
        el('div', { class: 'ovl-dlgcaption', text: m.caption || title }), ...rows, el('div', { class: 'ovl-dlgbuttons' }, [ok, cancel]),
      ]);
      form.addEventListener('submit', (e) => { e.preventDefault(); submit(); });
      form.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); submit(); } });
      this.showDialog(m.id, form, () => this.answer(m.id, { dismissed: true }));
    }
  }

  // ---- finding and upgrading the page's control elements ----
  function upgrade(object) {
    if (object.ovalink) return;
    const params = [];
    for (const p of object.querySelectorAll('param')) {
      const name = p.getAttribute('name');
      if (name) params.push([name, p.getAttribute('value') ?? '']);
    }
    const root = document.createElement('div');
    for (const a of ['id', 'class', 'style', 'title', 'name']) if (object.hasAttribute(a)) root.setAttribute(a, object.getAttribute(a));
    root.style.width = cssSize(object.getAttribute('width'), root.style.width || '640px');
    root.style.height = cssSize(object.getAttribute('height'), root.style.height || '480px');
    object.replaceWith(root);
    const control = new Control(root, params);
    for (const target of [root, object]) {
      target.ovalink = control;
      for (const name of Object.keys(METHODS)) target[name] = (...args) => control.call(name, args);
    }
  }

  function upgradeAll(scope) {
    for (const o of scope.querySelectorAll('object')) if (isControlElement(o)) upgrade(o);
  }

  function start() {
    loadStyles();
    loadDialogs();
    upgradeAll(document);
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        if (n.nodeType !== 1) continue;
        if (n.tagName === 'OBJECT' && isControlElement(n)) upgrade(n);
        else upgradeAll(n);
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
