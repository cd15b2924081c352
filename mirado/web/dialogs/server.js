// dialogs/server.js: the server's property sheet: "Info", "Relay output alarm condition" (one
// condition list per output, with the output's hold time and its manual release) and "Beep Alarm
// Condition".
(function () {
  'use strict';
  const D = window.OvalinkDialogs;

  function readOnly(label, value) {
    return D.el('label', { class: 'ovl-crow' }, [D.el('span', { text: label }),
      D.el('input', { type: 'text', readonly: true, value, 'aria-label': label })]);
  }

  D.kinds.server = function (model, ui) {
    const info = model.info;
    let relay = ui.memory.relay || 0;  // the output shown, kept across updates of the sheet
    const panels = {
      Info: () => D.el('div', {}, [
        readOnly('Server Name :', info.serverName), readOnly('Server URL :', info.serverUrl),
        readOnly('Server Serial Number :', info.serial), readOnly('User ID :', info.user),
        readOnly('Password :', info.password),
        D.button('Clear password on this PC', () => ui.act('clearpassword')),
        readOnly('JPEG Encryption Key :', info.jpegKey),
        D.button('Clear JPEG encryption key on this PC', () => ui.act('clearkey')),
        readOnly('Voice Comm. Port :', info.voicePort),
        D.button('Get root permission', () => ui.act('root')),
      ]),
      'Relay output alarm condition': () => {
        const count = Math.max(1, Math.min(6, model.outputs));
        const names = Array.from({ length: count }, (_, i) => 'Relay output ' + (i + 1));
        const chooser = D.select('Relay output', 'relay', names, Math.min(relay, count - 1));
        const pages = names.map((name, i) => {
          const hold = D.field('Post-Alarm:', 'hold' + (i + 1), model.relays[i].hold);
          const page = D.el('div', { class: 'ovl-cgroup' }, [
            D.conditionList('Relay output Alarm Condition List', 'relay' + (i + 1), model.relays[i].conditions, ui),
            D.el('div', { class: 'ovl-crow' }, [hold.row, D.el('span', { text: 'sec' })]),
            D.button('Release ' + name, () => ui.act('release', { output: String(i + 1) })),
          ]);
          page.hidden = i !== chooser.input.selectedIndex;
          return page;
        });
        chooser.input.addEventListener('change', () => {
          relay = ui.memory.relay = chooser.input.selectedIndex;
          pages.forEach((p, i) => { p.hidden = i !== relay; });
        });
        // Hold times of outputs the server lacks still go back unchanged.
        const rest = model.relays.slice(count).map((r, k) => D.el('input', { type: 'hidden', name: 'hold' + (count + k + 1), value: r.hold }));
        return D.el('div', {}, [chooser.row, ...pages, ...rest]);
      },
      'Beep Alarm Condition': () => {
        const hold = D.field('Post-Alarm:', 'beephold', model.beep.hold);
        return D.el('div', {}, [D.conditionList('Beep Alarm Condition List', 'beep', model.beep.conditions, ui),
          D.el('div', { class: 'ovl-crow' }, [hold.row, D.el('span', { text: 'sec' })])]);
      },
    };
    const page = D.sheet(ui, model.pages, ui.memory.page || model.page, panels);
    return { values: () => Object.assign(D.collect(ui.body), { page: page() }) };
  };
})();
