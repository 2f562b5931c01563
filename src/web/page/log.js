// The log tail: lines in sequence order, each once, the newest at the bottom.

import { $, element } from './dom.js';

const KEEP = 500;

export class LogView {
  constructor() {
    this.list = $('log');
    this.next = 0;  // highest sequence number shown
  }

  clear() {
    this.list.replaceChildren();
    this.next = 0;
  }

  // Lines from GET /api/log or a log event; older or repeated sequence numbers are ignored.
  add(lines) {
    const stick = this.list.scrollTop + this.list.clientHeight >= this.list.scrollHeight - 4;
    let added = false;
    for (const line of lines) {
      if (!line || !Number.isInteger(line.seq) || line.seq <= this.next) continue;
      this.next = line.seq;
      const li = element('li');
      li.dataset.seq = String(line.seq);
      li.append(element('span', 'time', line.time ?? ''), element('span', 'text', line.text ?? ''));
      this.list.append(li);
      added = true;
    }
    while (this.list.childElementCount > KEEP) this.list.firstElementChild.remove();
    if (added && stick) this.list.scrollTop = this.list.scrollHeight;
  }
}
