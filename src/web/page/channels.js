// The channel rows: one per channel the user may view, updated in place from status and
// channel events; the TX ON switch and the next entry write through the API. A file on
// the air shows beside the entry that follows it.

import { api } from './api.js';
import { $, element, setText } from './dom.js';
import { attempt } from './notice.js';

const STATUSES = new Set(['off', 'idle', 'data', 'id']);
const COLUMNS = ['Ch', 'Mode', 'Hz', 'Status', 'TX ON', 'Sending', 'Next', 'Queue', 'Remote', 'On the air'];

// The newest characters of an echo that fit its box whole: a character cut at the box's
// edge reads as another one (half an "m" is an "n").
function fitEcho(box, span, text) {
  span.textContent = text;
  const room = box.getBoundingClientRect().width + 0.1;  // a tenth of a pixel is rounding, not a cut
  const width = span.getBoundingClientRect().width;
  if (room <= 0.1 || width <= room) return;
  // A monospace font: start from the count that fits, then take off what still overflows.
  let count = Math.floor(room / (width / text.length));
  span.textContent = text.slice(text.length - count);
  while (count > 0 && span.getBoundingClientRect().width > room) {
    count -= 1;
    span.textContent = text.slice(text.length - count);
  }
}

export class ChannelTable {
  constructor(onChange) {
    this.body = $('channel-rows');
    this.rows = new Map();
    this.channels = new Map();
    this.onChange = onChange;
    // A box that changes width (a turned phone, a resized window) shows as much as fits anew.
    this.boxes = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const row = this.rows.get(Number(entry.target.dataset.n));
        if (row) fitEcho(row.onAirBox, row.onAir, row.onAirBox.title);
      }
    });
  }

  // The whole list from a status: rows for channels no longer visible go.
  setAll(list) {
    const seen = new Set();
    for (const channel of list) {
      if (!Number.isInteger(channel.n)) continue;
      seen.add(channel.n);
      this.update(channel, false);
    }
    for (const n of [...this.rows.keys()]) {
      if (seen.has(n)) continue;
      this.rows.get(n).tr.remove();
      this.rows.delete(n);
      this.channels.delete(n);
    }
    this.onChange();
  }

  clear() {
    this.body.replaceChildren();
    this.rows.clear();
    this.channels.clear();
  }

  update(channel, notify = true) {
    if (!Number.isInteger(channel.n)) return;
    this.channels.set(channel.n, channel);
    let row = this.rows.get(channel.n);
    if (!row) row = this.createRow(channel.n);
    this.fill(row, channel);
    if (notify) this.onChange();
  }

  list() {
    return [...this.channels.values()].sort((a, b) => a.n - b.n);
  }

  createRow(n) {
    const tr = element('tr');
    tr.id = `ch-${n}`;
    tr.dataset.n = String(n);
    const cells = COLUMNS.map((label) => {
      const td = element('td');
      td.dataset.label = label;
      tr.append(td);
      return td;
    });
    const [num, mode, freq, statusCell, txCell, sending, currentCell, queued, remote, onAir] = cells;
    num.className = 'num';
    num.textContent = String(n);
    freq.className = 'num freq';
    mode.className = 'mode';
    queued.className = 'num queued';
    remote.className = 'remote';
    sending.className = 'sending';
    onAir.className = 'onair';
    const status = element('span', 'status');
    statusCell.append(status);
    // The newest characters stay in sight: a long echo loses its start (fitEcho).
    const onAirBox = element('div', 'onair-box');
    onAirBox.dataset.n = String(n);
    const onAirText = element('span', 'onair-text');
    onAirBox.append(onAirText);
    onAir.append(onAirBox);
    this.boxes.observe(onAirBox);

    const tx = element('input', 'switch txon');
    tx.type = 'checkbox';
    tx.setAttribute('aria-label', `TX ON channel ${n}`);
    tx.addEventListener('change', () => this.switchChannel(n, tx));
    txCell.append(tx);

    const current = element('input', 'current-entry');
    current.setAttribute('aria-label', `Next entry channel ${n}`);
    current.maxLength = 255;
    current.addEventListener('change', () => this.setCurrent(n, current));
    currentCell.append(current);

    const row = { tr, mode, freq, status, tx, sending, current, queued, remote, onAirBox, onAir: onAirText };
    // Rows stay in channel order whatever order they arrive in.
    const next = [...this.rows.entries()].filter(([k]) => k > n).sort((a, b) => a[0] - b[0])[0];
    this.body.insertBefore(tr, next ? next[1].tr : null);
    this.rows.set(n, row);
    return row;
  }

  fill(row, channel) {
    const state = STATUSES.has(channel.status) ? channel.status : 'off';
    // The mode with the channel's level and RSID, as the window's plan row shows them.
    const level = Number.isFinite(channel.level) ? `, ${channel.level} dB` : '';
    setText(row.mode, `${channel.mode ?? ''}${level}${channel.rsid === true ? ', RSID' : ''}`);
    setText(row.freq, channel.frequency);
    setText(row.status, state);
    row.status.className = `status ${state}`;
    row.tr.dataset.status = state;
    const write = channel.write === true;
    row.tr.classList.toggle('readonly', !write);
    if (!row.tx.dataset.busy) row.tx.checked = channel.txOn === true;
    row.tx.disabled = !write;
    if (document.activeElement !== row.current) row.current.value = channel.current ?? '';
    row.current.readOnly = !write;
    setText(row.sending, channel.sending ?? '');
    row.current.title = channel.failed ? `Not sent: ${channel.failed}` : '';
    row.current.classList.toggle('failed', Boolean(channel.failed));
    setText(row.queued, channel.queued ?? 0);
    setText(row.remote, channel.remote ?? '');
    // One line per row: control characters of the echo (line ends, tabs) show as spaces.
    // The whole echo is the box's tip; the box shows its newest characters that fit.
    const echo = String(channel.onAir ?? '').replace(/[\u0000-\u001f\u007f]/g, ' ');
    if (row.onAirBox.title !== echo) {
      row.onAirBox.title = echo;
      fitEcho(row.onAirBox, row.onAir, echo);
    }
  }

  async switchChannel(n, box) {
    const on = box.checked;
    box.dataset.busy = '1';
    const channel = await attempt(() => (on ? api.channelOn(n) : api.channelOff(n)));
    delete box.dataset.busy;
    if (channel && Number.isInteger(channel.n)) this.update(channel);
    else box.checked = this.channels.get(n)?.txOn === true;
  }

  async setCurrent(n, input) {
    const entry = input.value.trim();
    if (!entry) return;
    const channel = await attempt(() => api.channelCurrent(n, entry));
    input.blur();
    if (channel && Number.isInteger(channel.n)) this.update(channel);
    else input.value = this.channels.get(n)?.current ?? '';
  }
}
