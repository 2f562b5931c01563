// The page's wiring: sign-in, the first state from the API, then live events.

import { api, onUnauthorized, setCsrf } from './api.js';
import { $, setText } from './dom.js';
import { attempt, clearNotice, showNotice } from './notice.js';
import { ChannelTable } from './channels.js';
import { EventFeed } from './events.js';
import { LogView } from './log.js';
import { MasterList } from './master.js';
import { PeakMeter } from './peak.js';
import { SendBox } from './send.js';
import { SpectrumView } from './spectrum.js';

const state = { user: null, status: null };

const log = new LogView();
const peak = new PeakMeter();
const spectrum = new SpectrumView($('spectrum'), $('spectrum-labels'));
const channels = new ChannelTable(() => {
  const list = channels.list();
  send.setChannels(list);
  spectrum.setPlan(state.status?.settings?.rate, list);
});
const send = new SendBox((channel) => channels.update(channel));
const master = new MasterList((m) => master.set(m));
const feed = new EventFeed({
  message: onEvent,
  spectrum: (row) => spectrum.addRow(row),
  poll,
  // The server sends the status on connect; log lines since the last one seen come from here.
  opened: () => catchUpLog(),
  link: (live) => {
    const link = $('link');
    link.classList.toggle('live', live);
    setText(link, live ? 'live' : 'polling');
  },
  closed: () => checkSession(),
});

function onEvent(message) {
  switch (message.type) {
    case 'log':
      log.add([message.line]);
      break;
    case 'channel':
      if (message.channel) channels.update(message.channel);
      break;
    case 'status':
      if (message.status) applyStatus(message.status);
      break;
    case 'peak':
      peak.set(message.dbfs, message.clipped);
      // A server that sends its clock with the peak keeps the header's clock ticking.
      if (typeof message.clock === 'string') setText($('clock'), message.clock);
      break;
    default:
      break;
  }
}

function applyStatus(status) {
  state.status = status;
  const settings = status.settings ?? {};
  setText($('callsign'), settings.callsign ?? '');
  const parts = [];
  if (Number.isFinite(settings.rate)) parts.push(`${settings.rate} Hz`);
  if (settings.mode) parts.push(settings.mode);
  if (Number.isFinite(settings.freq)) parts.push(`Freq ${settings.freq}`);
  if (Number.isFinite(settings.shift)) parts.push(`Shift ${settings.shift}`);
  if (Number.isFinite(settings.drive)) parts.push(`drive ${settings.drive} dB`);
  if (settings.card) parts.push(`card ${settings.card}`);
  setText($('settings'), parts.join(' · '));
  setText($('clock'), status.clock ?? '');
  const running = $('running');
  running.hidden = false;
  // A running station without its card says so: nothing goes on the air.
  setText(running, status.state ?? (status.running ? 'Running' : 'Stopped'));
  running.classList.toggle('on', status.running === true && (status.state ?? 'Running') === 'Running');
  $('run').disabled = status.running === true;
  $('stop').disabled = status.running !== true;
  channels.setAll(Array.isArray(status.channels) ? status.channels : []);
  master.set(status.master);
  if (status.peak) peak.set(status.peak.dbfs, status.peak.clipped);
}

// While the events socket is down: status and the log by polling.
async function poll() {
  if (!state.user) return;
  try {
    applyStatus(await api.status());
    await fetchLog();
  } catch (e) {
    if (e.status !== 401) showNotice(e.message);
  }
}

// Lines after the last one shown; a station restarted since counts from 1 again.
async function fetchLog() {
  const answer = await api.log(log.next);
  if (Number.isInteger(answer.next) && answer.next < log.next) {
    log.clear();
    log.add((await api.log(0)).lines ?? []);
    return;
  }
  log.add(answer.lines ?? []);
}

async function catchUpLog() {
  try {
    await fetchLog();
  } catch (e) {
    if (e.status !== 401) showNotice(e.message);
  }
}

async function checkSession() {
  try {
    await api.session();
  } catch (e) {
    if (e.status === 401) signedOut();
  }
}

function showSignIn() {
  $('console').hidden = true;
  $('signin').hidden = false;
  for (const id of ['logout', 'whoami', 'run', 'stop', 'running']) $(id).hidden = true;
  setText($('link'), 'offline');
  $('link').classList.remove('live');
  $('login-user').focus();
}

async function signedIn(session) {
  setCsrf(session.csrf);
  state.user = { name: session.user, admin: session.admin === true };
  document.body.classList.toggle('is-admin', state.user.admin);
  $('signin').hidden = true;
  $('console').hidden = false;
  $('logout').hidden = false;
  const who = $('whoami');
  who.hidden = false;
  setText(who, state.user.admin ? `${state.user.name} (admin)` : state.user.name);
  $('run').hidden = !state.user.admin;
  $('stop').hidden = !state.user.admin;
  master.setAdmin(state.user.admin);
  spectrum.resize();
  try {
    applyStatus(await api.status());
    log.clear();
    log.add((await api.log(0)).lines ?? []);
  } catch (e) {
    showNotice(e.message);
  }
  feed.start();
}

function signedOut() {
  feed.stop();
  state.user = null;
  state.status = null;
  setCsrf('');
  // Nothing of one user's view stays for the next one at this browser.
  channels.clear();
  log.clear();
  master.set({ enabled: false, lines: [] });
  document.body.classList.remove('is-admin');
  showSignIn();
}

onUnauthorized(() => {
  if (state.user) {
    signedOut();
    showNotice('Signed out: the session has ended');
  }
});

$('login-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  const error = $('login-error');
  setText(error, '');
  const user = $('login-user').value;
  const password = $('login-password');
  try {
    const session = await api.login(user, password.value);
    password.value = '';
    clearNotice();
    await signedIn(session);
  } catch (e) {
    password.value = '';
    setText(error, e.status === 401 ? 'Wrong user name or password' : e.message);
  }
});

$('logout').addEventListener('click', async () => {
  await attempt(() => api.logout());
  signedOut();
});

// The status event follows Run and Stop; without the socket the next poll shows it.
$('run').addEventListener('click', () => attempt(() => api.run()));
// Stop takes every channel off the air, bulletins and users with them: asked first.
export const STOP_QUESTION = 'Stop the station? Every channel goes off the air.';
$('stop').addEventListener('click', () => {
  if (window.confirm(STOP_QUESTION)) attempt(() => api.stop());
});

// A reloaded page keeps its session.
(async () => {
  try {
    await signedIn(await api.session());
  } catch (e) {
    showSignIn();
  }
})();
