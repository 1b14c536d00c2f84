import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { InfoPopover } from "../components/InfoPopover";
import { LogPane, type LogLine } from "../components/LogPane";
import { ToastStack } from "../components/toasts";

function clipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, "clipboard", { value: { writeText: vi.fn(writeText) }, configurable: true });
  return navigator.clipboard.writeText as ReturnType<typeof vi.fn>;
}

afterEach(() => {
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
});

const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className, t.querySelector(".toast-body")!.textContent]);

// jsdom lays nothing out: the body reports the sizes a test gives it.
function sizeBody(body: HTMLElement, size: { scrollHeight: number; clientHeight: number }) {
  Object.defineProperty(body, "scrollHeight", { get: () => size.scrollHeight, configurable: true });
  Object.defineProperty(body, "clientHeight", { get: () => size.clientHeight, configurable: true });
}

describe("LogPane", () => {
  it("shows the empty text and a disabled copy button without lines", () => {
    render(<LogPane lines={[]} />);
    expect(document.querySelector(".log-pane-empty")!.textContent).toBe("No output yet.");
    expect(document.querySelector(".log-pane-meta")!.textContent).toBe("0 lines");
    expect((screen.getByRole("button", { name: "Copy log to clipboard" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("draws one line per entry with its stream class, stdout by default", () => {
    render(
      <LogPane
        lines={[{ line: "$ sfc.exe /scannow", stream: "info" }, { line: "ok" }, { line: "denied", stream: "stderr" }]}
        maxHeight={null}
      />,
    );
    expect([...document.querySelectorAll(".log-pane-line")].map((l) => l.className)).toEqual([
      "log-pane-line stream-info",
      "log-pane-line stream-stdout",
      "log-pane-line stream-stderr",
    ]);
    expect((document.querySelector(".log-pane-body") as HTMLElement).style.maxHeight).toBe("");
  });

  it("copies the lines, reads Copied for 1.5 s and toasts", async () => {
    vi.useFakeTimers();
    const write = clipboard(() => Promise.resolve());
    render(
      <>
        <LogPane lines={[{ line: "a" }, { line: "b" }]} />
        <ToastStack />
      </>,
    );
    const button = screen.getByRole("button", { name: "Copy log to clipboard" });
    await act(async () => fireEvent.click(button));
    expect(write).toHaveBeenCalledWith("a\nb");
    expect(button.textContent).toBe("✓ Copied");
    expect(toasts()).toEqual([["toast toast-success", "Log copied to clipboard"]]);
    act(() => vi.advanceTimersByTime(1_500));
    expect(button.textContent).toBe("📋 Copy");
  });

  it("does nothing for lines whose text is empty, and reports a refused clipboard", async () => {
    const write = clipboard(() => Promise.reject("denied"));
    const view = render(
      <>
        <LogPane lines={[{ line: "" }]} />
        <ToastStack />
      </>,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy log to clipboard" })));
    expect(write).not.toHaveBeenCalled();
    view.rerender(
      <>
        <LogPane lines={[{ line: "x" }]} />
        <ToastStack />
      </>,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy log to clipboard" })));
    expect(toasts()).toEqual([["toast toast-error", "Copy failed: denied"]]);
  });

  it("follows new lines while the reader is at the end, and stays where a reader scrolled up", () => {
    const lines: LogLine[] = [{ line: "1" }];
    const view = render(<LogPane lines={lines} />);
    const body = document.querySelector(".log-pane-body") as HTMLElement;
    const size = { scrollHeight: 400, clientHeight: 240 };
    sizeBody(body, size);

    // At the end: a burst of many lines is followed all the same.
    size.scrollHeight = 2_000;
    view.rerender(<LogPane lines={[...lines, ...Array.from({ length: 100 }, (_, i) => ({ line: `n${i}` }))]} />);
    expect(body.scrollTop).toBe(2_000);

    // Scrolled up well away from the end.
    body.scrollTop = 500;
    fireEvent.scroll(body);
    size.scrollHeight = 2_100;
    view.rerender(<LogPane lines={[{ line: "more" }]} />);
    expect(body.scrollTop).toBe(500);
  });
});

describe("InfoPopover", () => {
  it("opens the panel, copies with the default label and closes on a press outside", async () => {
    const write = clipboard(() => Promise.resolve());
    render(
      <>
        <InfoPopover copyValue={"C:\\Windows\\System32\\drivers\\x.sys"}>Driver path</InfoPopover>
        <ToastStack />
        <p>outside</p>
      </>,
    );
    const trigger = screen.getByRole("button", { name: "Show details" });
    fireEvent.click(trigger);
    expect(trigger.className).toBe("info-popover-trigger is-open");
    expect(screen.getByRole("dialog").textContent).toContain("Driver path");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(write).toHaveBeenCalledWith("C:\\Windows\\System32\\drivers\\x.sys");
    expect(toasts()).toEqual([["toast toast-success", "Copy copied"]]);
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("reports a failed copy with its label and closes on Escape; no copy button without a value", async () => {
    clipboard(() => Promise.reject("no"));
    render(
      <>
        <InfoPopover copyValue="x" copyLabel="Copy ID" title="About">
          Body
        </InfoPopover>
        <InfoPopover title="Plain">Only text</InfoPopover>
        <ToastStack />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "About" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy ID" })));
    expect(toasts()).toEqual([["toast toast-error", "Copy ID failed"]]);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Plain" }));
    expect(document.querySelector(".info-popover-copy")).toBeNull();
  });
});
