// dialogs/disk.js: the "Disk Manager": the installed drives with their proposed quotas, the
// enabled disks in order of use (the current disk first), "=>", "<=", "Up", "Down" and
// "Circulation". A row is chosen with its radio button; a quota is typed in whole MB.
(function () {
  'use strict';
  const D = window.OvalinkDialogs;

  function table(caption, columns, rows) {
    return D.el('table', { class: 'ovl-ctable', 'aria-label': caption }, [
      D.el('caption', { text: caption }),
      D.el('thead', {}, [D.el('tr', {}, columns.map((c) => D.el('th', { text: c })))]),
      D.el('tbody', {}, rows),
    ]);
  }

  D.kinds.disk = function (model, ui) {
    const chosen = (group) => {
      const r = ui.body.querySelector('input[name="' + group + '"]:checked');
      return r ? r.value : '';
    };
    const installed = model.installed.map((d, i) => {
      const pick = D.radio(d.root, 'installed', d.root, i === 0);
      let quota = D.el('td', { text: d.quota });
      if (d.editable) {
        const spin = D.el('input', { type: 'number', name: 'quota-' + d.root, 'aria-label': 'Quota Size ' + d.root,
          min: '1', max: String(d.maxMb), step: '1', value: String(d.quotaMb) });
        spin.addEventListener('change', () => ui.act('quota', { root: d.root, text: spin.value }));
        quota = D.el('td', {}, [spin, ' MB']);
      }
      return D.el('tr', {}, [D.el('td', {}, [pick.row]), D.el('td', { text: d.type }), D.el('td', { text: d.driveSize }),
        D.el('td', { text: d.freeSize }), quota]);
    });
    const enabled = model.enabled.map((d, i) => D.el('tr', { title: d.warning || null }, [
      D.el('td', { class: 'ovl-ccurrent', text: i === 0 ? 'Current ->' : '' }),
      D.el('td', {}, [D.radio(d.root, 'enabled', d.root, i === 0).row]),
      D.el('td', { text: d.type }), D.el('td', { text: d.warning || d.quota })]));
    const circulation = D.checkbox('Circulation', 'circulation', model.circulation);
    ui.body.append(
      table('Installed Drives', ['Drive', 'Type', 'Drive Size', 'Free Size', 'Quota Size'], installed),
      D.el('div', { class: 'ovl-cbuttons' }, [
        D.button('=>', () => ui.act('enable', { root: chosen('installed') })),
        D.button('<=', () => ui.act('disable', { root: chosen('enabled') })),
        D.button('Up', () => ui.act('up', { root: chosen('enabled') })),
        D.button('Down', () => ui.act('down', { root: chosen('enabled') })),
      ]),
      table('Enabled Drives', ['', 'Drive', 'Type', 'Quata'], enabled),
      circulation.row,
      D.el('div', { class: 'ovl-cbuttons' }, [D.button('OK', () => ui.act('ok')), D.button('Cancel', () => ui.act('cancel'))]));
    return {
      // The radio groups choose rows; only the circulation box is a value of the dialog.
      values: () => ({ circulation: circulation.input.checked ? '1' : '0' }),
    };
  };
})();
