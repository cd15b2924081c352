// dialogs/common.js: what the control's dialogs share. Each dialog module registers a renderer
//   OvalinkDialogs.kinds[kind] = (model, ui) => ({ values() { ... } })
// that fills ui.body from the control's model and calls ui.act(action, extra) for the user's
// actions; values() returns the dialog's fields as texts, sent with every action. Controls are
// native <button>, <input> and <select> elements named by their labels, so keyboards, screen
// readers and tests find the same names; property sheets are tablists of role="tab" pages.
(function () {
  'use strict';

  const D = (window.OvalinkDialogs = window.OvalinkDialogs || { kinds: {} });

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') e.className = v;
      else if (k === 'text') e.textContent = v;
      else if (k === 'value') e.value = v;
      else if (k === 'checked') e.checked = !!v;
      else e.setAttribute(k, v === true ? '' : v);
    }
    for (const c of children || []) if (c) e.appendChild(typeof c === 'string' ? document.createTextNode(c) : c);
    return e;
  }

  function button(label, onClick, attrs) {
    const b = el('button', Object.assign({ type: 'button', class: 'ovl-cbutton' }, attrs || {}), [label]);
    b.addEventListener('click', onClick);
    return b;
  }

  // A labelled text field; `name` identifies it in the answer.
  function field(label, name, value, attrs) {
    const input = el('input', Object.assign({ type: 'text', name, value: value ?? '', 'aria-label': label }, attrs || {}));
    return { row: el('label', { class: 'ovl-crow' }, [el('span', { text: label }), input]), input };
  }

  function checkbox(label, name, checked, attrs) {
    const input = el('input', Object.assign({ type: 'checkbox', name, checked, 'aria-label': label }, attrs || {}));
    return { row: el('label', { class: 'ovl-ccheck' }, [input, el('span', { text: label })]), input };
  }

  function radio(label, group, value, checked) {
    const input = el('input', { type: 'radio', name: group, value, checked, 'aria-label': label });
    return { row: el('label', { class: 'ovl-ccheck' }, [input, el('span', { text: label })]), input };
  }

  function select(label, name, options, chosen, attrs) {
    const s = el('select', Object.assign({ name, 'aria-label': label }, attrs || {}),
      options.map((o, i) => el('option', { value: String(i), text: o })));
    if (chosen >= 0 && chosen < options.length) s.selectedIndex = chosen;
    return { row: el('label', { class: 'ovl-crow' }, [el('span', { text: label }), s]), input: s };
  }

  function group(title, children) {
    return el('fieldset', { class: 'ovl-cgroup' }, [el('legend', { text: title }), ...children]);
  }

  // A condition list with "Add", "Remove" and "Edit": a list box of the descriptions.
  function conditionList(label, list, descriptions, ui) {
    const box = el('select', { size: '5', name: 'list-' + list, 'aria-label': label, class: 'ovl-clist' },
      descriptions.map((d, i) => el('option', { value: String(i), text: d })));
    const index = () => String(box.selectedIndex);
    const buttons = el('div', { class: 'ovl-cbuttons' }, [
      button('Add', () => ui.act('add', { list })),
      button('Remove', () => ui.act('remove', { list, index: index() })),
      button('Edit', () => ui.act('edit', { list, index: index() })),
    ]);
    return el('div', { class: 'ovl-cgroup' }, [el('div', { text: label }), box, buttons]);
  }

  // A property sheet: the tabs of `pages` (titles), one panel per page made by `panels[title]`,
  // and "OK", "Cancel", "Apply". The chosen page goes with every answer as "page".
  function sheet(ui, pages, current, panels) {
    const tablist = el('div', { role: 'tablist', class: 'ovl-ctabs' });
    const body = el('div', { class: 'ovl-cpanels' });
    let chosen = pages.includes(current) ? current : pages[0];
    const tabs = [];
    const show = (title) => {
      chosen = ui.memory.page = title;
      for (const t of tabs) {
        const on = t.dataset.page === title;
        t.setAttribute('aria-selected', on ? 'true' : 'false');
        t.tabIndex = on ? 0 : -1;
        t.panel.hidden = !on;
      }
    };
    pages.forEach((title, i) => {
      const tab = el('button', { type: 'button', role: 'tab', class: 'ovl-ctab', id: ui.id + '-tab' + i, 'data-page': title }, [title]);
      const panel = el('div', { role: 'tabpanel', 'aria-labelledby': tab.id, class: 'ovl-cpanel' }, [panels[title]()]);
      tab.panel = panel;
      tab.addEventListener('click', () => show(title));
      tab.addEventListener('keydown', (e) => {
        const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
        if (!step) return;
        const next = tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length];
        show(next.dataset.page);
        next.focus();
      });
      tabs.push(tab);
      tablist.appendChild(tab);
      body.appendChild(panel);
    });
    show(chosen);
    ui.body.append(tablist, body, el('div', { class: 'ovl-cbuttons ovl-cfoot' }, [
      button('OK', () => ui.act('ok')), button('Cancel', () => ui.act('cancel')), button('Apply', () => ui.act('apply')),
    ]));
    return () => chosen;
  }

  // The fields of a dialog element as texts: inputs by name (check boxes "1"/"0", radio groups
  // their checked value), selects by their chosen index.
  function collect(root) {
    const values = {};
    for (const e of root.querySelectorAll('input[name], select[name]')) {
      if (e.name.startsWith('list-')) continue;
      if (e.type === 'checkbox') values[e.name] = e.checked ? '1' : '0';
      else if (e.type === 'radio') { if (e.checked) values[e.name] = e.value; }
      else if (e.tagName === 'SELECT') values[e.name] = String(e.selectedIndex);
      else values[e.name] = e.value;
    }
    return values;
  }

  Object.assign(D, { el, button, field, checkbox, radio, select, group, conditionList, sheet, collect });
})();
