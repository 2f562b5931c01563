// The peak meter and the clip lamp.

import { $, setText } from './dom.js';

const FLOOR_DB = -60;

export class PeakMeter {
  constructor() {
    this.bar = $('meter-bar');
    this.lamp = $('clip');
    this.text = $('peak-text');
  }

  set(dbfs, clipped) {
    const db = Number.isFinite(dbfs) ? dbfs : -Infinity;
    const level = db <= FLOOR_DB ? 0 : Math.min(1, (db - FLOOR_DB) / -FLOOR_DB);
    // A custom property through the CSSOM: the page has no style attributes.
    this.bar.style.setProperty('--level', level.toFixed(3));
    setText(this.text, Number.isFinite(db) ? `${db.toFixed(1)} dBFS` : '– dBFS');
    this.lamp.classList.toggle('on', clipped === true);
  }
}
