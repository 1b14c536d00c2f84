import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { copyText } from "./clipboard";
import { joinClasses } from "./Section";
import { pushToast } from "./toasts";

export interface LogLine {
  line: string;
  stream?: string;
}

export interface LogPaneProps {
  lines: readonly LogLine[];
  className?: string;
  /** Pixels; null for no limit. */
  maxHeight?: number | null;
  autoScroll?: boolean;
  emptyText?: string;
}

export const COPIED_MS = 1_500;
const STICKY_PX = 24;

/** Streamed output of a child process, following the end while the reader is there. */
export function LogPane({
  lines,
  className = "",
  maxHeight = 240,
  autoScroll = true,
  emptyText = "No output yet.",
}: LogPaneProps) {
  const bodyRef = useRef<HTMLDivElement>(null);
  // Whether the reader was at the end before the newest lines came: measured after
  // they are drawn, a burst of lines would push the distance past the limit and
  // leave the reader behind.
  const atEnd = useRef(true);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body || !autoScroll || !atEnd.current) return;
    body.scrollTop = body.scrollHeight;
  }, [lines, autoScroll]);

  const onScroll = () => {
    const body = bodyRef.current;
    if (!body) return;
    atEnd.current = body.scrollHeight - body.scrollTop - body.clientHeight < STICKY_PX;
  };

  const copy = () => {
    const text = lines.map((l) => l.line).join("\n");
    if (text === "") return;
    copyText(text).then(
      () => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
        pushToast("Log copied to clipboard", "success");
      },
      (error: unknown) => pushToast(`Copy failed: ${String(error)}`, "error"),
    );
  };

  return (
    <div className={joinClasses("log-pane", className)}>
      <div className="log-pane-toolbar">
        <span className="log-pane-meta">{lines.length} lines</span>
        <button
          type="button"
          className="log-pane-copy-btn"
          title="Copy log to clipboard"
          aria-label="Copy log to clipboard"
          disabled={lines.length === 0}
          onClick={copy}
        >
          {copied ? "✓ Copied" : "📋 Copy"}
        </button>
      </div>
      <div
        className="log-pane-body"
        ref={bodyRef}
        onScroll={onScroll}
        style={maxHeight === null ? undefined : { maxHeight }}
      >
        {lines.length === 0 ? (
          <div className="log-pane-empty">{emptyText}</div>
        ) : (
          lines.map((l, index) => (
            <div key={index} className={`log-pane-line stream-${l.stream || "stdout"}`}>
              {l.line}
            </div>
          ))
        )}
      </div>
    </div>
  );
}
