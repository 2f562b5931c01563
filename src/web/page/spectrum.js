// The transmit monitor: the latest spectrum row as a trace over a waterfall of past rows,
// with each channel marked at its tone over the width its mode takes. The channel numbers
// are elements over the canvas, each shown only where it has room: close tones on a
// narrow screen would otherwise print their numbers over one another.

import { modeWidthHz } from './modes.js';

const SPECTRUM_SHARE = 0.38;  // of the canvas height; the waterfall takes the rest
const MIN_BAND_HZ = 500;
const AXIS_PX = 16;
const LABEL_GAP_PX = 3;  // between two numbers, in CSS pixels

// Dark blue through cyan and yellow to red and white, by byte value.
function makePalette() {
  const stops = [[0, 0, 0, 0], [60, 0, 0, 120], [120, 0, 160, 200], [170, 240, 230, 0], [220, 230, 30, 0], [255, 255, 255, 255]];
  const palette = new Uint8ClampedArray(256 * 3);
  for (let v = 0; v < 256; v++) {
    let i = 0;
    while (i < stops.length - 2 && v > stops[i + 1][0]) i++;
    const [a, ar, ag, ab] = stops[i];
    const [b, br, bg, bb] = stops[i + 1];
    const t = b === a ? 0 : (v - a) / (b - a);
    palette[v * 3] = ar + (br - ar) * t;
    palette[v * 3 + 1] = ag + (bg - ag) * t;
    palette[v * 3 + 2] = ab + (bb - ab) * t;
  }
  return palette;
}

export class SpectrumView {
  constructor(canvas, labels) {
    this.canvas = canvas;
    this.labels = labels;
    this.labelKey = '';
    this.context = canvas.getContext('2d');
    this.palette = makePalette();
    this.rate = 0;
    this.channels = [];
    this.row = null;
    this.band = { low: 0, high: 1 };
    this.history = document.createElement('canvas');
    this.resize();
    new ResizeObserver(() => this.resize()).observe(canvas);
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (width === this.canvas.width && height === this.canvas.height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.scale = ratio;
    const old = this.history;
    this.history = document.createElement('canvas');
    this.history.width = width;
    this.history.height = Math.max(1, height - this.spectrumHeight());
    if (old.width > 0 && old.height > 0) {
      this.history.getContext('2d').drawImage(old, 0, 0, this.history.width, old.height);
    }
    this.draw();
    this.placeLabels();
  }

  spectrumHeight() {
    return Math.round(this.canvas.height * SPECTRUM_SHARE);
  }

  // The band shown: every channel's width with room around, at least MIN_BAND_HZ, inside 0..rate/2.
  setPlan(rate, channels) {
    this.rate = Number.isFinite(rate) && rate > 0 ? rate : 0;
    this.channels = channels.filter((c) => Number.isFinite(c.frequency));
    const nyquist = this.rate / 2;
    if (nyquist <= 0) {
      this.band = { low: 0, high: 1 };
      this.draw();
      return;
    }
    let low = Infinity;
    let high = -Infinity;
    for (const c of this.channels) {
      const half = modeWidthHz(c.mode) / 2;
      low = Math.min(low, c.frequency - half);
      high = Math.max(high, c.frequency + half);
    }
    if (!Number.isFinite(low)) {
      low = 0;
      high = nyquist;
    } else {
      const margin = Math.max(50, (high - low) * 0.05);
      low = Math.max(0, low - margin);
      high = Math.min(nyquist, high + margin);
      if (high - low < MIN_BAND_HZ) {
        const centre = (low + high) / 2;
        low = Math.min(Math.max(0, centre - MIN_BAND_HZ / 2), Math.max(0, nyquist - MIN_BAND_HZ));
        high = Math.min(nyquist, low + MIN_BAND_HZ);
      }
    }
    this.band = { low, high };
    this.draw();
    this.placeLabels();
  }

  // One number per channel at its tone, inside the canvas. Channels on the air claim their
  // room first, then the others in channel order; a number that would touch one already
  // placed is left out (its marker still shows).
  placeLabels() {
    if (!this.labels) return;
    const scale = this.scale || 1;
    const width = this.canvas.width / scale;
    const shown = this.channels.map((c) => [c.n, c.frequency, c.mode, c.txOn === true]);
    const key = JSON.stringify([width, this.band, shown]);
    if (key === this.labelKey) return;
    this.labelKey = key;
    if (this.labels.children.length !== this.channels.length) {
      this.labels.replaceChildren(...this.channels.map(() => document.createElement('span')));
    }
    const spans = [...this.labels.children];
    this.channels.forEach((c, i) => {
      const span = spans[i];
      span.textContent = String(c.n);
      span.dataset.n = String(c.n);
      span.classList.toggle('on', c.txOn === true);
      span.hidden = !this.rate;
    });
    if (!this.rate) return;
    const widths = spans.map((s) => s.getBoundingClientRect().width);
    // Not laid out yet (the console still hidden): measured again at the next call.
    if (widths.some((w) => w === 0)) this.labelKey = '';
    const order = this.channels.map((c, i) => i)
      .sort((a, b) => Number(this.channels[b].txOn === true) - Number(this.channels[a].txOn === true)
        || this.channels[a].n - this.channels[b].n);
    const placed = [];
    for (const i of order) {
      const w = widths[i];
      const centre = this.xOf(this.channels[i].frequency) / scale;
      const left = Math.min(Math.max(0, centre - w / 2), Math.max(0, width - w));
      const right = left + w;
      const free = w <= width
        && placed.every(([l, r]) => right + LABEL_GAP_PX <= l || left >= r + LABEL_GAP_PX);
      spans[i].hidden = !free;
      if (!free) continue;
      spans[i].style.left = `${left}px`;
      placed.push([left, right]);
    }
  }

  xOf(hz) {
    const { low, high } = this.band;
    return ((hz - low) / (high - low)) * (this.canvas.width - 1);
  }

  // Byte values per pixel column of the band: the strongest bin under each column.
  columns(row) {
    const width = this.canvas.width;
    const out = new Uint8Array(width);
    const bins = row.length;
    const nyquist = this.rate / 2;
    if (bins < 2 || nyquist <= 0) return out;
    const { low, high } = this.band;
    const perPixel = (high - low) / Math.max(1, width - 1);
    for (let x = 0; x < width; x++) {
      const hz = low + x * perPixel;
      let first = Math.round(((hz - perPixel / 2) / nyquist) * (bins - 1));
      let last = Math.round(((hz + perPixel / 2) / nyquist) * (bins - 1));
      first = Math.max(0, Math.min(bins - 1, first));
      last = Math.max(first, Math.min(bins - 1, last));
      let v = 0;
      for (let i = first; i <= last; i++) v = Math.max(v, row[i]);
      out[x] = v;
    }
    return out;
  }

  addRow(row) {
    if (!this.rate) return;
    this.row = this.columns(row);
    const history = this.history.getContext('2d');
    const rowHeight = Math.max(1, Math.round(2 * (this.scale || 1)));
    history.drawImage(this.history, 0, rowHeight);
    const line = history.createImageData(this.history.width, rowHeight);
    for (let y = 0; y < rowHeight; y++) {
      for (let x = 0; x < line.width; x++) {
        const v = this.row[x] ?? 0;
        const i = (y * line.width + x) * 4;
        line.data[i] = this.palette[v * 3];
        line.data[i + 1] = this.palette[v * 3 + 1];
        line.data[i + 2] = this.palette[v * 3 + 2];
        line.data[i + 3] = 255;
      }
    }
    history.putImageData(line, 0, 0);
    this.draw();
  }

  draw() {
    const g = this.context;
    const { width, height } = this.canvas;
    const top = this.spectrumHeight();
    const scale = this.scale || 1;
    g.fillStyle = '#05080c';
    g.fillRect(0, 0, width, top);
    g.drawImage(this.history, 0, top);

    const plotBottom = top - AXIS_PX * scale;
    // Markers: the room each channel's mode takes and its tone (the numbers are elements).
    g.font = `${11 * scale}px system-ui, sans-serif`;
    g.textAlign = 'center';
    for (const c of this.channels) {
      const x = this.xOf(c.frequency);
      const half = (modeWidthHz(c.mode) / 2 / (this.band.high - this.band.low)) * (width - 1);
      g.fillStyle = c.txOn ? 'rgba(80,180,255,0.22)' : 'rgba(150,150,150,0.12)';
      g.fillRect(x - half, 0, 2 * half, plotBottom);
      g.fillStyle = c.txOn ? '#7cc4ff' : '#6b7580';
      g.fillRect(Math.round(x), 0, Math.max(1, scale), plotBottom);
      g.fillRect(Math.round(x), top, Math.max(1, scale), 4 * scale);
    }

    // The trace, 0..255 over the plot's height.
    if (this.row) {
      g.strokeStyle = '#9fe0a9';
      g.lineWidth = Math.max(1, scale);
      g.beginPath();
      const plotTop = 16 * scale;
      const span = plotBottom - plotTop;
      for (let x = 0; x < this.row.length; x++) {
        const y = plotBottom - (this.row[x] / 255) * span;
        if (x === 0) g.moveTo(x, y);
        else g.lineTo(x, y);
      }
      g.stroke();
    }

    // The frequency axis.
    g.fillStyle = '#8b949e';
    g.textBaseline = 'bottom';
    const { low, high } = this.band;
    if (this.rate) {
      const step = niceStep((high - low) / 6);
      for (let hz = Math.ceil(low / step) * step; hz <= high; hz += step) {
        const x = this.xOf(hz);
        g.fillRect(Math.round(x), plotBottom, Math.max(1, scale), 3 * scale);
        g.fillText(`${hz}`, Math.min(Math.max(x, 20 * scale), width - 20 * scale), top - 1);
      }
    }
  }
}

function niceStep(raw) {
  const power = 10 ** Math.floor(Math.log10(Math.max(raw, 1)));
  for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
  return 10 * power;
}
