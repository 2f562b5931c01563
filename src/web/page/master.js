// The master list: its lines, the Enable switch, and for admins add, delete and reload.

import { api } from './api.js';
import { $, element } from './dom.js';
import { attempt, showNotice } from './notice.js';

export class MasterList {
  constructor(onMaster) {
    this.list = $('master-lines');
    this.enabled = $('master-enabled');
    this.form = $('master-add');
    this.input = $('master-line');
    this.onMaster = onMaster;
    this.admin = false;
    this.lines = [];
    this.enabled.addEventListener('change', async () => {
      const wanted = this.enabled.checked;
      const result = await attempt(() => api.masterEnable(wanted));
      if (result === undefined) this.enabled.checked = !wanted;
      else this.take(result);
    });
    this.form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const line = this.input.value;
      if (!line.trim()) return;
      const result = await attempt(() => api.masterAdd(line));
      if (result === undefined) return;
      this.input.value = '';
      this.take(result);
    });
    $('master-reload').addEventListener('click', async () => {
      this.take(await attempt(() => api.masterReload()));
    });
  }

  // An answer that carries the new master object shows it at once; {} waits for the status event.
  take(result) {
    if (result && Array.isArray(result.lines)) this.onMaster(result);
  }

  // While the station runs the list shows the lines still to come, so the index shown may
  // be old: the line is looked up afresh just before the delete, nearest where it was shown.
  async remove(shownAt, line) {
    const status = await attempt(() => api.status());
    if (!status || !status.master) return;
    const lines = Array.isArray(status.master.lines) ? status.master.lines : [];
    let at = -1;
    lines.forEach((l, i) => {
      if (l === line && (at < 0 || Math.abs(i - shownAt) < Math.abs(at - shownAt))) at = i;
    });
    if (at < 0) {
      this.set(status.master);
      showNotice('That line is no longer in the master list');
      return;
    }
    this.take(await attempt(() => api.masterDelete(at, line)));
  }

  setAdmin(admin) {
    this.admin = admin;
    this.enabled.disabled = !admin;
    // The master list is the admins' alone: nobody else gets a greyed copy of it.
    this.enabled.closest('section').hidden = !admin;
    this.render();
  }

  set(master) {
    if (!master) return;
    this.enabled.checked = master.enabled === true;
    const lines = Array.isArray(master.lines) ? master.lines.map(String) : [];
    if (lines.length === this.lines.length && lines.every((l, i) => l === this.lines[i])) return;
    this.lines = lines;
    this.render();
  }

  render() {
    const items = this.lines.map((line, k) => {
      const li = element('li');
      li.dataset.index = String(k);
      li.append(element('span', 'line', line));
      if (this.admin) {
        const remove = element('button', 'delete', 'Delete');
        remove.type = 'button';
        remove.setAttribute('aria-label', `Delete master line ${k}`);
        remove.addEventListener('click', () => this.remove(k, line));
        li.append(remove);
      }
      return li;
    });
    this.list.replaceChildren(...items);
  }
}
