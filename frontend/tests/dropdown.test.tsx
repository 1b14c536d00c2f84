import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Dropdown } from "../components/Dropdown";

const options = [
  { value: "all", label: "All sources", icon: "🌐" },
  { value: "winget", label: "winget", hint: "Windows Package Manager" },
  { value: "choco", label: "Chocolatey" },
];

function mount(value: string, onChange = vi.fn()) {
  render(
    <>
      <Dropdown value={value} onChange={onChange} options={options} title="Source" />
      <button>elsewhere</button>
    </>,
  );
  return { onChange, trigger: screen.getByRole("button", { name: /sources|winget|Chocolatey/ }) };
}

const focusedLabel = () => (document.activeElement as HTMLElement).querySelector(".dropdown-item-label")?.textContent;

describe("Dropdown", () => {
  it("shows the first option for a value that matches none, and focuses the first entry without a check", () => {
    const { trigger } = mount("scoop");
    expect(trigger.querySelector(".dropdown-label")!.textContent).toBe("All sources");
    fireEvent.click(trigger);
    expect(focusedLabel()).toBe("All sources");
    expect(document.querySelector(".dropdown-item-check")).toBeNull();
    expect(document.querySelector(".dropdown.open")).not.toBeNull();
    expect(trigger.getAttribute("aria-controls")).toBe(screen.getByRole("listbox").id);
  });

  it.each([
    ["ArrowUp", "choco"],
    ["ArrowDown", "choco"],
    ["Home", "all"],
    ["End", "choco"],
  ])("moves the focus with %s from the selected entry (wrapping) and chooses with Enter", (key, expected) => {
    const { trigger, onChange } = mount("winget");
    fireEvent.click(trigger);
    expect(focusedLabel()).toBe("winget");
    if (key === "ArrowUp") fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    fireEvent.keyDown(document.activeElement!, { key });
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith(expected);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("wraps from the first entry to the last with Arrow Up", () => {
    const { trigger } = mount("all");
    fireEvent.click(trigger);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(focusedLabel()).toBe("Chocolatey");
  });

  it("reports a click on the selected option too, and marks it", () => {
    const { trigger, onChange } = mount("winget");
    fireEvent.click(trigger);
    const selected = screen.getByRole("option", { selected: true });
    expect(selected.className).toBe("dropdown-item active");
    expect(selected.querySelector(".dropdown-item-hint")!.textContent).toBe("Windows Package Manager");
    expect(selected.querySelector(".dropdown-item-check")!.textContent).toBe("✓");
    fireEvent.click(selected);
    expect(onChange).toHaveBeenCalledWith("winget");
  });

  it("gives the focus back to the trigger on Escape, but not on a press elsewhere", () => {
    const { trigger } = mount("all");
    fireEvent.click(trigger);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);

    fireEvent.click(trigger);
    const elsewhere = screen.getByRole("button", { name: "elsewhere" });
    fireEvent.mouseDown(elsewhere);
    elsewhere.focus();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(elsewhere);
  });

  it("does not open while disabled", () => {
    render(<Dropdown value="all" onChange={() => {}} options={options} disabled />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});
