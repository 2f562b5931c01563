// The HTTP API: JSON in and out, the session's CSRF token on every state-changing request.

let csrfToken = '';
let unauthorizedHandler = () => {};

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function setCsrf(token) {
  csrfToken = typeof token === 'string' ? token : '';
}

// Called on any 401 after sign-in: the session expired or was signed out elsewhere.
export function onUnauthorized(handler) {
  unauthorizedHandler = handler;
}

async function request(method, path, body) {
  const headers = { Accept: 'application/json' };
  if (method !== 'GET') headers['X-CSRF-Token'] = csrfToken;
  const init = { method, headers, credentials: 'same-origin', cache: 'no-store' };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (e) {
    throw new ApiError(0, 'The station does not answer');
  }
  let data = null;
  try {
    data = await response.json();
  } catch (e) {
    data = null;
  }
  if (!response.ok) {
    const message = data && typeof data.error === 'string' ? data.error : `HTTP ${response.status}`;
    if (response.status === 401 && path !== '/api/login' && path !== '/api/session') unauthorizedHandler();
    throw new ApiError(response.status, message);
  }
  return data ?? {};
}

export const api = {
  login: (user, password) => request('POST', '/api/login', { user, password }),
  session: () => request('GET', '/api/session'),
  logout: () => request('POST', '/api/logout'),
  status: () => request('GET', '/api/status'),
  log: (since) => request('GET', `/api/log?since=${encodeURIComponent(since)}`),
  channelOn: (n) => request('POST', `/api/channels/${n}/on`),
  channelOff: (n) => request('POST', `/api/channels/${n}/off`),
  channelText: (n, text, macros) => request('POST', `/api/channels/${n}/text`, { text, macros }),
  channelCurrent: (n, entry) => request('PUT', `/api/channels/${n}/current`, { entry }),
  run: () => request('POST', '/api/run'),
  stop: () => request('POST', '/api/stop'),
  masterEnable: (enabled) => request('POST', '/api/master/enable', { enabled }),
  masterAdd: (line) => request('POST', '/api/master/lines', { line }),
  // The line's text goes along so that a server may refuse a K that no longer names it.
  masterDelete: (k, line) => request('DELETE', `/api/master/lines/${k}`, { line }),
  masterReload: () => request('POST', '/api/master/reload'),
};
