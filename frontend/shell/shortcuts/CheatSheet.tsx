import { useEffect, useRef, useState } from "react";
import type { PageSetter } from "../routes";
import { findFilterField, isTextField, pageHotkeys, shortcutSections } from "./shortcutSections";

export interface CheatSheetProps {
  setPage: PageSetter;
  /** Opens the command palette with an empty query. */
  openPalette: () => void;
}

const isCtrl = (event: KeyboardEvent) => event.ctrlKey || event.metaKey;

/** The page's global shortcuts, for the page's whole life, and the sheet that lists them. */
export function CheatSheet({ setPage, openPalette }: CheatSheetProps) {
  const [open, setOpen] = useState(false);
  // The listener is bound once and reads the newest props and state from here.
  const latest = useRef({ open, setPage, openPalette });
  latest.current = { open, setPage, openPalette };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { key } = event;
      const inField = isTextField(event.target);
      if (isCtrl(event) && key.toLowerCase() === "k") {
        event.preventDefault();
        latest.current.openPalette();
      } else if (isCtrl(event) && key === "/") {
        event.preventDefault();
        setOpen((was) => !was);
      } else if (key === "Escape") {
        if (latest.current.open) setOpen(false);
        // A control that already handled Escape (a dropdown) has put the focus where it belongs.
        if (!event.defaultPrevented && document.activeElement instanceof HTMLElement) {
          document.activeElement.blur();
        }
      } else if (key === "?" && !inField) {
        event.preventDefault();
        setOpen((was) => !was);
      } else if (key === "/" && !inField) {
        const field = findFilterField();
        if (field) {
          event.preventDefault();
          field.focus();
          field.select();
        }
      } else if (isCtrl(event) && key >= "1" && key <= "9" && key.length === 1) {
        if (inField) return;
        const row = pageHotkeys[Number(key) - 1];
        if (!row) return;
        event.preventDefault();
        latest.current.setPage(row.page);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!open) return null;
  const close = () => setOpen(false);
  return (
    <div
      className="cheatsheet-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div className="cheatsheet-modal" role="dialog" aria-modal="true" aria-label="Keyboard shortcuts">
        <div className="cheatsheet-header">
          <h2>Keyboard shortcuts</h2>
          <button type="button" className="btn btn-ghost btn-icon" aria-label="Close" onClick={close}>
            ✕
          </button>
        </div>
        <div className="cheatsheet-grid">
          {shortcutSections.map((section) => (
            <div key={section.title} className="cheatsheet-group">
              <h3>{section.title}</h3>
              <ul>
                {section.rows.map((row) => (
                  <li key={row.label} className="cheatsheet-item">
                    <span className="cheatsheet-keys">
                      {row.keys.map((k) => (
                        <kbd key={k}>{k}</kbd>
                      ))}
                    </span>
                    <span className="cheatsheet-label">{row.label}</span>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
        <div className="cheatsheet-foot">
          {"Press "}
          <kbd>Esc</kbd>
          {" to close · "}
          <kbd>Ctrl</kbd>+<kbd>/</kbd>
          {" or "}
          <kbd>?</kbd>
          {" to reopen"}
        </div>
      </div>
    </div>
  );
}
