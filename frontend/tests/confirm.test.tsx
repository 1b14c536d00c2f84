import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { askConfirm, ConfirmDialog } from "../components/confirm";

function ask(options: Parameters<typeof askConfirm>[0]) {
  let answer: boolean | undefined;
  act(() => {
    void askConfirm(options).then((a) => (answer = a));
  });
  return async () => {
    await act(async () => {});
    return answer;
  };
}

function key(name: string) {
  fireEvent.keyDown(document.activeElement ?? document.body, { key: name });
}

describe("confirmation dialog", () => {
  it("fills in the defaults and focuses the confirm button", async () => {
    render(<ConfirmDialog />);
    const answer = ask({ message: "Delete 3 items?" });
    expect(screen.getByRole("heading").textContent).toBe("Are you sure?");
    const cancel = screen.getByRole("button", { name: "Cancel" });
    const confirm = screen.getByRole("button", { name: "Confirm" });
    expect(cancel.className).toBe("btn ghost");
    expect(confirm.className).toBe("btn primary");
    expect(document.activeElement).toBe(confirm);
    act(() => fireEvent.click(confirm));
    expect(await answer()).toBe(true);
    expect(document.querySelector(".confirm-backdrop")).toBeNull();
  });

  it("gives a destructive request the danger style and keeps line breaks of the message", async () => {
    render(<ConfirmDialog />);
    const answer = ask({ message: "a\nb", destructive: true, confirmLabel: "Delete" });
    expect(screen.getByRole("button", { name: "Delete" }).className).toBe("btn danger");
    expect(document.querySelector(".confirm-message")!.textContent).toBe("a\nb");
    act(() => key("Escape"));
    expect(await answer()).toBe(false);
  });

  it.each([
    // [destructive, focus on, answer of Enter]
    [false, "confirm", true],
    [false, "cancel", true],
    [false, "body", true],
    [true, "confirm", true],
    [true, "body", true],
    // A reflex Enter on the focused Cancel button of a removal does not remove.
    [true, "cancel", false],
  ])("destructive %s, focus on %s: Enter answers %s", async (destructive, focus, expected) => {
    render(<ConfirmDialog />);
    const answer = ask({ destructive });
    if (focus === "cancel") screen.getByRole("button", { name: "Cancel" }).focus();
    if (focus === "body") (document.activeElement as HTMLElement).blur();
    act(() => key("Enter"));
    expect(await answer()).toBe(expected);
  });

  it("cancels on a backdrop click but not on a click inside the box", async () => {
    render(<ConfirmDialog />);
    const answer = ask({ title: "Clean?" });
    const box = document.querySelector(".confirm-modal")!;
    act(() => {
      fireEvent.mouseDown(box);
      fireEvent.click(box);
    });
    expect(document.querySelector(".confirm-modal")).not.toBeNull();
    const backdrop = document.querySelector(".confirm-backdrop")!;
    act(() => {
      fireEvent.mouseDown(backdrop);
      fireEvent.click(backdrop);
    });
    expect(await answer()).toBe(false);
  });

  it("shows a second request after the first is answered, leaving nobody waiting", async () => {
    render(<ConfirmDialog />);
    const first = ask({ title: "First" });
    const second = ask({ title: "Second" });
    expect(screen.getByRole("heading").textContent).toBe("First");
    act(() => key("Escape"));
    expect(await first()).toBe(false);
    expect(screen.getByRole("heading").textContent).toBe("Second");
    act(() => key("Enter"));
    expect(await second()).toBe(true);
  });
});
