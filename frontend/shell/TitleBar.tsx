import { useEffect, useState } from "react";
import { DRAG_REGION_ATTR, installDragRegions, windowOps } from "../bridge/windowOps";

const drag = { [DRAG_REGION_ATTR]: "" };

function readHidden(): boolean {
  return document.body.getAttribute("data-titlebar") === "hidden";
}

/** Follows the body's data-titlebar attribute without a reload. */
function useTitleBarShown(): boolean {
  const [shown, setShown] = useState(readHidden);
  useEffect(() => {
    const observer = new MutationObserver(() => setShown(readHidden()));
    observer.observe(document.body, { attributes: true, attributeFilter: ["data-titlebar"] });
    setShown(readHidden());
    return () => observer.disconnect();
  }, []);
  return shown;
}

/** The page's own title bar, drawn while the window's native one is hidden. */
export function TitleBar() {
  const shown = useTitleBarShown();
  return shown ? <TitleBarRow /> : null;
}

function TitleBarRow() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    // A failed question keeps the last answer.
    const ask = () =>
      windowOps.isMaximized().then(
        (answer) => {
          if (live) setMaximized(answer === true);
        },
        () => {},
      );
    void ask();
    const stopResize = windowOps.onResized(() => void ask());
    const stopDrag = installDragRegions();
    return () => {
      live = false;
      stopResize();
      stopDrag();
    };
  }, []);

  const run = (operation: () => Promise<unknown>) => () => {
    operation().catch(() => {});
  };
  const middle = maximized ? "Restore" : "Maximise";

  return (
    <div className="corvantix-titlebar" {...drag}>
      <div className="corvantix-titlebar-brand" {...drag}>
        <span className="corvantix-titlebar-dot" aria-hidden="true" />
        <span className="corvantix-titlebar-name" {...drag}>
          Corvantix
        </span>
      </div>
      <div className="corvantix-titlebar-fill" {...drag} />
      <div className="corvantix-titlebar-controls">
        <button
          type="button"
          className="corvantix-titlebar-btn"
          title="Minimise"
          aria-label="Minimise"
          onClick={run(windowOps.minimize)}
        >
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
            <line x1="0" y1="5" x2="10" y2="5" stroke="currentColor" strokeWidth="1" />
          </svg>
        </button>
        <button
          type="button"
          className="corvantix-titlebar-btn"
          title={middle}
          aria-label={middle}
          onClick={run(windowOps.toggleMaximize)}
        >
          {maximized ? (
            <svg width="10" height="10" viewBox="0 0 10 10" fill="none" aria-hidden="true">
              <rect x="0.5" y="3.5" width="6" height="6" stroke="currentColor" strokeWidth="1" />
              <path d="M2.5 3.5V1.5h6v6h-2" stroke="currentColor" strokeWidth="1" />
            </svg>
          ) : (
            <svg width="10" height="10" viewBox="0 0 10 10" fill="none" aria-hidden="true">
              <rect x="0.5" y="0.5" width="9" height="9" stroke="currentColor" strokeWidth="1" />
            </svg>
          )}
        </button>
        <button
          type="button"
          className="corvantix-titlebar-btn corvantix-titlebar-btn-close"
          title="Close"
          aria-label="Close"
          onClick={run(windowOps.close)}
        >
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
            <path d="M0 0L10 10M10 0L0 10" stroke="currentColor" strokeWidth="1" />
          </svg>
        </button>
      </div>
    </div>
  );
}
