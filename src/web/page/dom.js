// Small DOM helpers. Text from outside the page only ever goes in through textContent.

export const $ = (id) => document.getElementById(id);

export function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

export function setText(e, text) {
  const value = text === undefined || text === null ? '' : String(text);
  if (e.textContent !== value) e.textContent = value;
}
