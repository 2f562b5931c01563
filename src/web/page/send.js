// The box that sends a line of text to a channel, as a telnet user's typed line is sent
// (Enter included).

import { api } from './api.js';
import { $, element } from './dom.js';
import { attempt } from './notice.js';

export class SendBox {
  constructor(onSent) {
    this.form = $('send-form');
    this.select = $('send-channel');
    this.text = $('send-text');
    this.macros = $('send-macros');
    this.onSent = onSent;
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.send();
    });
  }

  // The channels this user may write on; the choice survives updates.
  setChannels(channels) {
    const writable = channels.filter((c) => c.write === true).map((c) => String(c.n));
    const current = [...this.select.options].map((o) => o.value);
    if (writable.join(',') !== current.join(',')) {
      const chosen = this.select.value;
      this.select.replaceChildren(...writable.map((n) => {
        const option = element('option', '', n);
        option.value = n;
        return option;
      }));
      if (writable.includes(chosen)) this.select.value = chosen;
    }
    // A user who may write nowhere gets no panel at all, not an empty one.
    this.form.closest('section').hidden = writable.length === 0;
  }

  async send() {
    const n = Number(this.select.value);
    const text = this.text.value;
    if (!n || !text) return;
    const channel = await attempt(() => api.channelText(n, `${text}\n`, this.macros.checked));
    if (channel === undefined) return;
    this.text.value = '';
    if (Number.isInteger(channel.n)) this.onSent(channel);
  }
}
