// The interface behaves like a desktop program, not a web page: no browser context
// menu outside text fields, and no dragging of its images and links.

const TEXT_INPUT_TYPES = new Set([
  "",
  "text",
  "search",
  "email",
  "url",
  "tel",
  "password",
  "number",
]);

function allowsContextMenu(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(target.type);
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  // jsdom and older engines lack isContentEditable; the attribute tells the same.
  return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

function onContextMenu(event: Event): void {
  if (!allowsContextMenu(event.target)) event.preventDefault();
}

function onDragStart(event: Event): void {
  const target = event.target;
  // A dragged text selection starts on a text node; that one is left alone.
  if (target instanceof Element && target.getAttribute("draggable") !== "true") {
    event.preventDefault();
  }
}

/** Installs both listeners on the window; answers the function that removes them. */
export function installWindowGuards(win: Window = window): () => void {
  win.addEventListener("contextmenu", onContextMenu);
  win.addEventListener("dragstart", onDragStart);
  return () => {
    win.removeEventListener("contextmenu", onContextMenu);
    win.removeEventListener("dragstart", onDragStart);
  };
}
