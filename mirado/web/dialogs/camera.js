// dialogs/camera.js: a camera's property sheet: "Info", "Image Display Control", "Record
// Condition", "Motion Detection Area Selection" (with an area editor on the camera's picture),
// "PTZ weight" and "Video Settings" (the picture settings on the server, root only).
(function () {
  'use strict';
  const D = window.OvalinkDialogs;
  const POSITIONS = ['Don\'t Display', 'Upper-Left', 'Upper-Right', 'Bottom-Left', 'Bottom-Right'];
  const VIDEO = [['Color', 'color'], ['Size', 'size'], ['Quality', 'quality'], ['Hue', 'hue'], ['Contrast', 'contrast'],
    ['Saturation', 'saturation'], ['Brightness', 'brightness']];

  function readOnly(label, value) {
    return D.el('label', { class: 'ovl-crow' }, [D.el('span', { text: label }),
      D.el('input', { type: 'text', readonly: true, value: String(value), 'aria-label': label })]);
  }

  // The area editor: the camera's picture with the areas drawn; a drag adds an area (percent).
  function areaSelector(model, ui) {
    const canvas = D.el('canvas', { width: '352', height: '240', class: 'ovl-careas', 'aria-label': 'Area Selector' });
    const ctx = canvas.getContext('2d');
    const picture = ui.cameraCanvas(model.camera);
    let drag = null;
    const draw = (extra) => {
      ctx.fillStyle = '#000';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      if (picture && picture.width) ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
      ctx.strokeStyle = '#ff0000';
      for (const a of model.motion.areas.concat(extra ? [extra] : []))
        ctx.strokeRect(a.left * canvas.width / 100, a.top * canvas.height / 100,
          (a.right - a.left) * canvas.width / 100, (a.bottom - a.top) * canvas.height / 100);
    };
    const percent = (e) => {
      const r = canvas.getBoundingClientRect();
      return [Math.round(Math.min(100, Math.max(0, (e.clientX - r.left) * 100 / r.width))),
        Math.round(Math.min(100, Math.max(0, (e.clientY - r.top) * 100 / r.height)))];
    };
    const box = (a, b) => ({ left: Math.min(a[0], b[0]), top: Math.min(a[1], b[1]), right: Math.max(a[0], b[0]), bottom: Math.max(a[1], b[1]) });
    canvas.addEventListener('pointerdown', (e) => { drag = percent(e); canvas.setPointerCapture(e.pointerId); });
    canvas.addEventListener('pointermove', (e) => { if (drag) draw(box(drag, percent(e))); });
    canvas.addEventListener('pointerup', (e) => {
      if (!drag) return;
      const a = box(drag, percent(e));
      drag = null;
      if (a.right > a.left && a.bottom > a.top) ui.act('addarea', { area: [a.left, a.top, a.right, a.bottom].join(',') });
      else draw();
    });
    draw();
    return canvas;
  }

  function motionPage(model, ui) {
    const m = model.motion;
    const sensitivity = D.el('input', { type: 'range', name: 'sensitivity', min: '0', max: '100', step: '1', value: m.sensitivity,
      'aria-label': 'Detection Sensitivity:' });
    const list = D.el('select', { size: '4', name: 'list-areas', 'aria-label': 'Motion Detection Area List:', class: 'ovl-clist' },
      m.areas.map((a, i) => D.el('option', { value: String(i), text: a.name + ' (' + [a.left, a.top, a.right, a.bottom].join(', ') + ')' })));
    const edges = ['Left', 'Top', 'Right', 'Bottom'].map((e, i) => D.field(e, 'area-' + e.toLowerCase(), String([0, 0, 100, 100][i]), { type: 'number', min: '0', max: '100' }));
    return D.el('div', {}, [
      D.checkbox('Detect motion on this computer', 'local', m.local).row,
      D.el('div', { class: 'ovl-crow' }, [D.el('span', { text: 'Detection Sensitivity:' }), D.el('span', { text: 'Lowest' }), sensitivity, D.el('span', { text: 'Highest' })]),
      D.el('div', { class: 'ovl-crow' }, [D.field('Detection Interval(0~15):', 'interval', m.interval).row, D.el('span', { text: '(sec)' })]),
      D.el('div', { text: 'Motion Detection Area List:' }), list,
      D.button('Remove', () => ui.act('removearea', { index: String(list.selectedIndex) })),
      D.group('Area Selector', [areaSelector(model, ui), D.el('div', { class: 'ovl-cline' }, edges.map((e) => e.row)),
        D.button('Add area', () => ui.act('addarea', { area: edges.map((e) => e.input.value).join(',') }))]),
    ]);
  }

  D.kinds.camera = function (model, ui) {
    const r = model.record;
    const v = model.video;
    const panels = {
      Info: () => D.el('div', {}, [readOnly('Camera Name:', model.info.name), readOnly('Camera Number:', model.info.number),
        readOnly('Server Info:', model.info.server)]),
      'Image Display Control': () => D.el('div', {}, [
        D.checkbox('Horizontal Flip ( for drawing left-right switched image)', 'mirrorH', model.display.mirrorH).row,
        D.checkbox('Vertical Flip    (for drawing upside-down switched image)', 'mirrorV', model.display.mirrorV).row,
        D.group('Time Display Position', POSITIONS.map((p, i) => D.radio(p, 'time', String(i), model.display.time === i).row)),
      ]),
      'Record Condition': () => D.el('div', {}, [
        D.conditionList('Record Condition List', 'record', r.conditions, ui),
        D.el('div', { class: 'ovl-crow' }, [D.field('Pre-Alarm:', 'pre', r.pre).row, D.el('span', { text: '(frames)' })]),
        D.el('div', { class: 'ovl-crow' }, [D.field('Post-Alarm:', 'post', r.post).row, D.el('span', { text: '(frames)' })]),
        D.select('Maximum Recording Speed:', 'speed', r.speeds, r.speed).row,
      ]),
      'Motion Detection Area Selection': () => motionPage(model, ui),
      'PTZ weight': () => D.ptzPad(model.ptz, ui),
      'Video Settings': () => D.el('div', {}, v.available ? [
        readOnly('Video Standard:', v.standard), D.field('Camera Name', 'camName', v.camName).row,
        ...VIDEO.map(([label, key]) => D.field(label, key, v[key], { inputmode: 'numeric' }).row),
        D.button('Get root permission', () => ui.act('root')),
      ] : [readOnly('Video Standard:', v.standard), D.el('p', { text: 'The server did not give the camera settings.' })]),
    };
    const page = D.sheet(ui, model.pages, ui.memory.page || model.page, panels);
    return { values: () => Object.assign(D.collect(ui.body), { page: page() }) };
  };
})();
