// One line at the top of the page for what went wrong (a refused request, a lost station).

import { $ } from './dom.js';

let timer = 0;

export function showNotice(text) {
  const box = $('notice');
  box.textContent = String(text);
  box.hidden = false;
  clearTimeout(timer);
  timer = setTimeout(() => { box.hidden = true; }, 8000);
}

export function clearNotice() {
  clearTimeout(timer);
  $('notice').hidden = true;
}

// Runs a request; a refusal becomes the notice instead of an unhandled rejection.
export async function attempt(action) {
  try {
    return await action();
  } catch (e) {
    showNotice(e && e.message ? e.message : String(e));
    return undefined;
  }
}
