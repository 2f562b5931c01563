// The live feed: the events WebSocket with reconnect, and polling while it is down.

const POLL_MS = 3000;
// While the socket is live: the clock and anything a lost message left stale.
const REFRESH_MS = 10000;
const RETRY_MIN_MS = 1000;
const RETRY_MAX_MS = 15000;

// handlers: { message(obj), spectrum(Uint8Array), poll(), opened(), link(bool), closed() }
export class EventFeed {
  constructor(handlers) {
    this.handlers = handlers;
    this.socket = null;
    this.retryMs = RETRY_MIN_MS;
    this.retryTimer = 0;
    this.pollTimer = 0;
    this.running = false;
  }

  start() {
    if (this.running) return;
    this.running = true;
    this.connect();
    this.startPolling();
  }

  stop() {
    this.running = false;
    clearTimeout(this.retryTimer);
    this.stopPolling();
    if (this.socket) {
      const s = this.socket;
      this.socket = null;
      s.onclose = null;
      s.close();
    }
    this.handlers.link(false);
  }

  connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    let socket;
    try {
      socket = new WebSocket(`${scheme}//${location.host}/api/events`);
    } catch (e) {
      this.scheduleRetry();
      return;
    }
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    socket.onopen = () => {
      this.retryMs = RETRY_MIN_MS;
      this.stopPolling(REFRESH_MS);
      this.handlers.link(true);
      this.handlers.opened();
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        let message;
        try {
          message = JSON.parse(event.data);
        } catch (e) {
          return;
        }
        this.handlers.message(message);
      } else {
        this.handlers.spectrum(new Uint8Array(event.data));
      }
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.handlers.link(false);
      if (!this.running) return;
      this.startPolling();
      this.handlers.closed();
      this.scheduleRetry();
    };
  }

  scheduleRetry() {
    clearTimeout(this.retryTimer);
    this.retryTimer = setTimeout(() => {
      if (this.running) this.connect();
    }, this.retryMs);
    this.retryMs = Math.min(this.retryMs * 2, RETRY_MAX_MS);
  }

  startPolling() {
    if (this.pollTimer && this.pollMs === POLL_MS) return;
    clearInterval(this.pollTimer);
    this.handlers.poll();
    this.pollMs = POLL_MS;
    this.pollTimer = setInterval(() => this.handlers.poll(), POLL_MS);
  }

  // With a period: poll slowly instead; without: not at all.
  stopPolling(slowMs = 0) {
    clearInterval(this.pollTimer);
    this.pollTimer = 0;
    this.pollMs = 0;
    if (!slowMs || !this.running) return;
    this.pollMs = slowMs;
    this.pollTimer = setInterval(() => this.handlers.poll(), slowMs);
  }
}
