// dialogs/condition.js: the "Condition" dialog: description, the mode buttons, the schedule
// (days of the week, time span, date span) and the event (motion areas, inputs open or closed).
// The mode buttons enable the parts they use.
(function () {
  'use strict';
  const D = window.OvalinkDialogs;
  const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
  const MODES = [['always', 'Always'], ['schedule', 'Schedule Only'], ['event', 'Event Only'], ['both', 'Schedule and Event']];

  D.kinds.condition = function (model, ui) {
    const description = D.field('Description', 'description', model.description);
    const modes = MODES.map(([value, label]) => D.radio(label, 'mode', value, model.mode === value));
    const useWeekdays = D.checkbox('Day of week', 'useWeekdays', model.useWeekdays);
    const days = DAYS.map((d, i) => D.checkbox(d, 'wd' + i, model.weekdays[i]));
    const useTime = D.checkbox('Time', 'useTime', model.useTime);
    const startTime = D.field('Start time', 'startTime', model.startTime, { type: 'time' });
    const endTime = D.field('End time', 'endTime', model.endTime, { type: 'time' });
    const useDate = D.checkbox('Date', 'useDate', model.useDate);
    const startDate = D.field('Start date (MM/dd)', 'startDate', model.startDate, { pattern: '\\d\\d/\\d\\d' });
    const endDate = D.field('End date (MM/dd)', 'endDate', model.endDate, { pattern: '\\d\\d/\\d\\d' });
    const motion = model.motion.map((on, i) => D.checkbox('Motion On ' + (i + 1), 'm' + (i + 1), on));
    const open = model.open.map((on, i) => D.checkbox('Open State ' + (i + 1), 'o' + (i + 1), on));
    const closed = model.closed.map((on, i) => D.checkbox('Close State ' + (i + 1), 'c' + (i + 1), on));
    const schedule = D.group('Schedule', [useWeekdays.row, D.el('div', { class: 'ovl-cline' }, days.map((d) => d.row)),
      useTime.row, startTime.row, endTime.row, useDate.row, startDate.row, endDate.row]);
    const event = D.group('Event', [
      D.group('Motion State', motion.map((m) => m.row)),
      D.group('Sensor state', [D.el('div', { class: 'ovl-cline' }, open.map((o) => o.row)),
        D.el('div', { class: 'ovl-cline' }, closed.map((c) => c.row))]),
    ]);
    const enable = () => {
      const mode = (modes.find((m) => m.input.checked) || modes[0]).input.value;
      schedule.disabled = mode !== 'schedule' && mode !== 'both';
      event.disabled = mode !== 'event' && mode !== 'both';
    };
    for (const m of modes) m.input.addEventListener('change', enable);
    enable();
    ui.body.append(description.row, D.el('div', { class: 'ovl-cline', role: 'radiogroup', 'aria-label': 'Mode' },
      modes.map((m) => m.row)), schedule, event,
    D.el('div', { class: 'ovl-cbuttons' }, [D.button('OK', () => ui.act('ok')), D.button('Cancel', () => ui.act('cancel'))]));
  };
})();
