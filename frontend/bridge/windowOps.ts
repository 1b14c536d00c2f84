import { invokeCommand } from "./bridge";

// The window operations of the desktop shell, reached as framework commands through
// the same bridge as the back-end's commands. Each answers the pending result; the
// callers decide what a failure means (the title bar ignores them).
export const windowOps = {
  minimize: () => invokeCommand<null>("window:minimize"),
  toggleMaximize: () => invokeCommand<null>("window:toggle_maximize"),
  close: () => invokeCommand<null>("window:close"),
  startDragging: () => invokeCommand<null>("window:start_dragging"),
  isMaximized: () => invokeCommand<boolean>("window:is_maximized"),
  /** Tells the shell that the first complete screen is drawn. */
  drawn: () => invokeCommand<null>("window:drawn"),
  /** Turns the window's own frame and title bar on (true) or off (false). */
  setDecorations: (decorations: boolean) =>
    invokeCommand<null>("window:set_decorations", { decorations }),
  /** Calls `listener` after every resize of the window; answers the function that stops it. */
  onResized(listener: () => void, win: Window = window): () => void {
    win.addEventListener("resize", listener);
    return () => win.removeEventListener("resize", listener);
  },
};

/** Marks an element whose own surface moves the window. */
export const DRAG_REGION_ATTR = "data-drag-region";

const NEVER_DRAGS = "button, a, input, select, textarea, [contenteditable]";

function onMouseDown(event: MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target;
  // Only a press directly on a marked element counts, not one on an unmarked child.
  if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTR)) return;
  if (target.closest(NEVER_DRAGS)) return;
  event.preventDefault();
  const done = event.detail === 2 ? windowOps.toggleMaximize() : windowOps.startDragging();
  done.catch(() => {});
}

/**
 * Makes the marked elements drag regions: a left press starts moving the window, a
 * double press toggles maximised and restored. Answers the function that stops it.
 */
export function installDragRegions(doc: Document = document): () => void {
  doc.addEventListener("mousedown", onMouseDown);
  return () => doc.removeEventListener("mousedown", onMouseDown);
}
