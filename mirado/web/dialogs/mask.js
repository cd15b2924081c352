// dialogs/mask.js: the "Beep/Relay output mask control" dialog and the root login ("Are you root?").
(function () {
  'use strict';
  const D = window.OvalinkDialogs;

  function pair(what, name, on) {
    return D.el('div', { class: 'ovl-crow' }, [
      D.radio('Control ' + what + ' Enable', name, '1', on).row,
      D.radio('Control ' + what + ' Disable', name, '0', !on).row,
    ]);
  }

  D.kinds.mask = function (model, ui) {
    const rows = [pair('Beep', 'beep', model.beep)];
    model.relays.forEach((on, i) => rows.push(pair('DO ' + (i + 1), 'do' + (i + 1), on)));
    ui.body.append(D.group('Beep/Relay output', rows),
      D.el('div', { class: 'ovl-cnote', text: model.root ? 'Logged in as root.' : 'Relay outputs need the root login.' }),
      D.el('div', { class: 'ovl-cbuttons' }, [
        D.button('Get root permission', () => ui.act('root')),
        D.button('OK', () => ui.act('ok')),
        D.button('Cancel', () => ui.act('cancel')),
      ]));
  };

  D.kinds.root = function (model, ui) {
    const password = D.field('Enter root password:', 'password', '', { type: 'password', autocomplete: 'off' });
    password.input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); ui.act('submit'); } });
    ui.body.append(password.row,
      D.el('div', { class: 'ovl-cnote', text: model.root ? 'Logged in as root.' : '' }),
      D.el('div', { class: 'ovl-cbuttons' }, [
        D.button('Submit password', () => ui.act('submit')),
        D.button('OK', () => ui.act('ok')),
        D.button('Cancel', () => ui.act('cancel')),
      ]));
  };
})();
