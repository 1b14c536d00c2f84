import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildErrorReport, ErrorBoundary } from "../shell/ErrorBoundary";

let quiet: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  // React and the boundary report every caught failure on the console.
  quiet = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  quiet.mockRestore();
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
});

function Boom({ fail }: { fail: { current: unknown } }): null {
  if (fail.current !== null) throw fail.current;
  return null;
}

describe("ErrorBoundary", () => {
  it("shows the panel for the surface, retries, and is caught again when it keeps failing", () => {
    const fail = { current: new Error("bad row") as unknown };
    render(
      <ErrorBoundary resetKey="health" surfaceLabel="health">
        <Boom fail={fail} />
        <p>screen</p>
      </ErrorBoundary>,
    );
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Something went wrong on health");
    expect(document.querySelector(".error-boundary-stack")!.textContent).toBe("bad row");
    expect(quiet).toHaveBeenCalledWith("[ErrorBoundary]", fail.current, expect.stringContaining("Boom"));

    fireEvent.click(screen.getByRole("button", { name: "🔁 Retry" }));
    expect(screen.getByRole("alert")).not.toBeNull();

    fail.current = null;
    fireEvent.click(screen.getByRole("button", { name: "🔁 Retry" }));
    expect(screen.getByText("screen")).not.toBeNull();
  });

  it("clears the failure when the reset key changes and says 'this page' without a label", () => {
    const fail = { current: "plain text" as unknown };
    const view = render(
      <ErrorBoundary resetKey="junk">
        <Boom fail={fail} />
        <p>screen</p>
      </ErrorBoundary>,
    );
    expect(screen.getByRole("heading").textContent).toBe("Something went wrong on this page");
    expect(document.querySelector(".error-boundary-stack")!.textContent).toBe("plain text");
    fail.current = null;
    view.rerender(
      <ErrorBoundary resetKey="system-junk">
        <Boom fail={fail} />
        <p>screen</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText("screen")).not.toBeNull();
  });

  it("keeps Copied until 1.8 s after the second of two copies", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn((_text: string) => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(
      <ErrorBoundary surfaceLabel="drivers">
        <Boom fail={{ current: new Error("x") }} />
      </ErrorBoundary>,
    );
    const copy = screen.getByRole("button", { name: "📋 Copy details" });
    await act(async () => fireEvent.click(copy));
    expect(copy.textContent).toBe("✓ Copied");
    act(() => vi.advanceTimersByTime(1_000));
    await act(async () => fireEvent.click(copy));
    act(() => vi.advanceTimersByTime(1_799));
    expect(copy.textContent).toBe("✓ Copied");
    act(() => vi.advanceTimersByTime(1));
    expect(copy.textContent).toBe("📋 Copy details");
    expect(writeText.mock.calls[0]![0]).toMatch(/^Corvantix error report\nSurface: drivers\n/);
  });

  it("copies through a hidden text field without the clipboard interface, and only warns on failure", async () => {
    const exec = vi.fn(() => false);
    document.execCommand = exec;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(
      <ErrorBoundary surfaceLabel="drivers">
        <Boom fail={{ current: new Error("x") }} />
      </ErrorBoundary>,
    );
    const copy = screen.getByRole("button", { name: "📋 Copy details" });
    await act(async () => fireEvent.click(copy));
    expect(exec).toHaveBeenCalledWith("copy");
    expect(document.querySelector("textarea")).toBeNull();
    expect(warn).toHaveBeenCalledWith("ErrorBoundary copy failed", expect.anything());
    expect(copy.textContent).toBe("📋 Copy details");
    warn.mockRestore();
  });
});

describe("buildErrorReport", () => {
  const at = new Date("2026-03-01T10:20:30.456Z");

  it("lays out the report with the values in the tenth column", () => {
    const error = new Error("boom");
    error.stack = "Error: boom\n    at Row";
    const lines = buildErrorReport("health", error, "\n    in Row\n    in HealthPage\n", at).split("\n");
    expect(lines).toEqual([
      "Corvantix error report",
      "Surface: health",
      "Time:    2026-03-01T10:20:30.456Z",
      `URL:     ${window.location.href}`,
      `Agent:   ${navigator.userAgent}`,
      "",
      "Message: boom",
      "",
      "Stack:",
      "Error: boom",
      "    at Row",
      "",
      "Component stack:",
      "in Row",
      "    in HealthPage",
    ]);
  });

  it("ends after the stack when the component chain is unknown, and says (no stack) for a text", () => {
    const report = buildErrorReport("junk", 42, null, at);
    expect(report.endsWith("Message: 42\n\nStack:\n(no stack)")).toBe(true);
  });
});
