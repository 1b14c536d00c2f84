import { Component, type ErrorInfo, type ReactNode } from "react";
import { copyThroughTextField } from "../components/clipboard";

export const COPIED_FEEDBACK_MS = 1_800;

const PANEL_TEXT =
  "A bug in this page crashed before it could finish rendering. The sidebar still works - try another page, or click Retry to remount this one.";

export interface ErrorBoundaryProps {
  /** A change clears a shown failure; the shell passes the page id. */
  resetKey?: unknown;
  /** Names the failed surface in the title and the report. */
  surfaceLabel?: string;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
  componentStack: string | null;
  copied: boolean;
  seenResetKey: unknown;
}

function messageOf(error: unknown): string {
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

function stackOf(error: unknown): string | null {
  if (typeof error === "object" && error !== null && "stack" in error) {
    const stack = (error as { stack: unknown }).stack;
    if (typeof stack === "string" && stack !== "") return stack;
  }
  return null;
}

/** The plain-text report of one failure, for pasting into a bug report. */
export function buildErrorReport(
  surface: string,
  error: unknown,
  componentStack: string | null,
  now: Date = new Date(),
): string {
  const lines = [
    "Corvantix error report",
    `Surface: ${surface}`,
    `Time:    ${now.toISOString()}`,
    `URL:     ${window.location.href}`,
    `Agent:   ${navigator.userAgent}`,
    "",
    `Message: ${messageOf(error)}`,
    "",
    "Stack:",
    stackOf(error) ?? "(no stack)",
  ];
  if (componentStack !== null) lines.push("", "Component stack:", componentStack.trim());
  return lines.join("\n");
}

async function writeClipboard(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
  } else {
    copyThroughTextField(text);
  }
}

/** Keeps a screen that fails while drawing from blanking the whole window. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = {
    error: null,
    failed: false,
    componentStack: null,
    copied: false,
    seenResetKey: this.props.resetKey,
  };

  private copiedTimer: ReturnType<typeof setTimeout> | undefined;

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error, failed: true, componentStack: null, copied: false };
  }

  // A new reset key clears the failure before the new content draws.
  static getDerivedStateFromProps(
    props: ErrorBoundaryProps,
    state: ErrorBoundaryState,
  ): Partial<ErrorBoundaryState> | null {
    if (Object.is(props.resetKey, state.seenResetKey)) return null;
    return { seenResetKey: props.resetKey, error: null, failed: false, componentStack: null, copied: false };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? null;
    console.error("[ErrorBoundary]", error, componentStack);
    this.setState({ componentStack });
  }

  componentWillUnmount(): void {
    clearTimeout(this.copiedTimer);
  }

  private surface(): string {
    return this.props.surfaceLabel || "this page";
  }

  private retry = () => {
    clearTimeout(this.copiedTimer);
    this.setState({ error: null, failed: false, componentStack: null, copied: false });
  };

  private copyReport = async () => {
    const report = buildErrorReport(this.surface(), this.state.error, this.state.componentStack);
    try {
      await writeClipboard(report);
    } catch (error) {
      console.warn("ErrorBoundary copy failed", error);
      return;
    }
    clearTimeout(this.copiedTimer);
    this.setState({ copied: true });
    this.copiedTimer = setTimeout(() => this.setState({ copied: false }), COPIED_FEEDBACK_MS);
  };

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="error-boundary" role="alert">
        <div className="error-boundary-icon" aria-hidden="true">
          ⚠️
        </div>
        <h2 className="error-boundary-title">{`Something went wrong on ${this.surface()}`}</h2>
        <p className="error-boundary-body">{PANEL_TEXT}</p>
        <pre className="error-boundary-stack">{messageOf(this.state.error)}</pre>
        <div className="error-boundary-actions">
          <button type="button" className="btn" onClick={this.retry}>
            🔁 Retry
          </button>
          <button
            type="button"
            className="btn ghost"
            title="Copy a full error report (message + stack + component stack) to the clipboard"
            onClick={() => void this.copyReport()}
          >
            {this.state.copied ? "✓ Copied" : "📋 Copy details"}
          </button>
        </div>
      </div>
    );
  }
}
