// dialogs/ptz.js: the "PTZ weight" pad: the keypad (arrows, the outer ring for far moves), zoom,
// focus, autopan and power, and the weight slider. Each press goes to the head at once.
(function () {
  'use strict';
  const D = window.OvalinkDialogs;

  const ARROWS = {
    'upper left': '\u2196', up: '\u2191', 'upper right': '\u2197', left: '\u2190', centre: '\u25cf', right: '\u2192',
    'lower left': '\u2199', down: '\u2193', 'lower right': '\u2198', 'far up': '\u21c8', 'far left': '\u21c7',
    'far right': '\u21c9', 'far down': '\u21ca',
  };
  // Grid cells of the keypad (5 x 5 with the outer ring), by button name.
  const PLACES = {
    'far up': [1, 3], 'upper left': [2, 2], up: [2, 3], 'upper right': [2, 4], 'far left': [3, 1], left: [3, 2],
    centre: [3, 3], right: [3, 4], 'far right': [3, 5], 'lower left': [4, 2], down: [4, 3], 'lower right': [4, 4],
    'far down': [5, 3],
  };
  const GROUPS = [['Zoom', ['IN', 'OUT']], ['Focus', ['NEAR', 'FAR']], ['Autopan', ['START', 'END']], ['Device Power', ['ON', 'OFF']]];

  // The pad: keypad, groups and slider; used alone and on the camera sheet's "PTZ weight" page.
  D.ptzPad = function (model, ui) {
    const press = (name) => ui.act('press', { button: name });
    const keypad = D.el('div', { class: 'ovl-ckeypad' });
    for (const name of model.buttons) {
      const place = PLACES[name];
      if (!place) continue;
      const b = D.button(ARROWS[name], () => press(name), { 'aria-label': name, title: name });
      b.style.gridRow = String(place[0]);
      b.style.gridColumn = String(place[1]);
      keypad.appendChild(b);
    }
    const groups = GROUPS.map(([title, labels]) => D.group(title, labels.map((label) =>
      D.button(label, () => press(title + ' ' + label), { 'aria-label': title + ' ' + label }))));
    const slider = D.el('input', { type: 'range', name: 'weight', 'aria-label': 'PTZ weight', min: String(model.min),
      max: String(model.max), step: '1', value: String(model.weight) });
    const sliderRow = D.el('div', { class: 'ovl-crow' }, [D.el('span', { text: 'MIN' }), slider, D.el('span', { text: 'MAX' })]);
    return D.el('div', { class: 'ovl-cptz' }, [keypad, D.el('div', { class: 'ovl-cptzgroups' }, groups),
      D.el('p', { text: 'You can change PTZ weight (sensitivity) here.' }), sliderRow]);
  };

  D.kinds.ptz = function (model, ui) {
    ui.body.append(D.el('div', { class: 'ovl-cnote', text: model.name }), D.ptzPad(model, ui),
      D.el('div', { class: 'ovl-cbuttons' }, [D.button('OK', () => ui.act('ok')), D.button('Cancel', () => ui.act('cancel'))]));
  };
})();
