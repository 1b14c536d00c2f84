import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EmptyState } from "../components/EmptyState";
import { LoadingIndicator } from "../components/LoadingIndicator";
import { PageHeader } from "../components/PageHeader";
import { Pill } from "../components/Pill";
import { Section } from "../components/Section";
import { SegmentedTabs, usePersistentTab } from "../components/SegmentedTabs";
import { SplitButton } from "../components/SplitButton";

const classes = (root: Element) => [...root.querySelectorAll("*")].map((e) => e.className);

describe("PageHeader", () => {
  it("shows a badge of 0 and leaves out subtitle and actions when not given", () => {
    const { container } = render(<PageHeader title="Drivers" icon="🔌" badge={0} />);
    expect(classes(container)).toEqual(["page-header", "page-header-text", "page-title", "page-icon", "page-badge"]);
    expect(container.querySelector(".page-badge")!.textContent).toBe("0");
    expect(container.querySelector(".page-icon")!.getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("🔌Drivers0");
  });

  it("draws subtitle and actions when given", () => {
    const { container } = render(<PageHeader title="T" subtitle="Sub" actions={<button>Go</button>} />);
    expect(container.querySelector(".page-subtitle")!.textContent).toBe("Sub");
    expect(container.querySelector(".page-actions button")!.textContent).toBe("Go");
  });
});

describe("Section, EmptyState, LoadingIndicator, Pill", () => {
  it.each([
    [{}, ["section extra"]],
    [{ title: "Found" }, ["section extra", "section-head", "section-title-block", "section-title"]],
    [{ meta: "3 items" }, ["section extra", "section-head", "section-title-block", "section-meta"]],
  ])("Section %j draws %j", (props, expected) => {
    const { container } = render(
      <Section className="extra" {...props}>
        <p className="body">x</p>
      </Section>,
    );
    expect([container.firstElementChild!.className, ...classes(container.firstElementChild!)].slice(0, -1)).toEqual(expected);
    expect(container.querySelector("section > .body")).not.toBeNull();
  });

  it("EmptyState draws only the parts given, in order", () => {
    const { container } = render(<EmptyState icon="📭" body="Nothing here" />);
    expect(classes(container)).toEqual(["empty-state", "empty-state-icon", "empty-state-body"]);
  });

  it("LoadingIndicator is a polite status with the compact class", () => {
    render(<LoadingIndicator title="Reading drivers…" compact className="x" />);
    const box = screen.getByRole("status");
    expect(box.className).toBe("inventory-loading compact x");
    expect(box.getAttribute("aria-live")).toBe("polite");
    expect(box.querySelector(".inventory-loading-body")).toBeNull();
  });

  it.each([
    [undefined, "pill pill-default"],
    ["risky", "pill pill-risky"],
  ])("Pill of tone %s has classes %s", (tone, cls) => {
    const { container } = render(<Pill tone={tone}>x</Pill>);
    expect(container.firstElementChild!.className).toBe(cls);
  });
});

describe("SegmentedTabs", () => {
  it("marks the active tab, shows a count of 0 and reports clicks also on the active tab", () => {
    const onChange = vi.fn();
    render(
      <SegmentedTabs
        tabs={[
          { id: "system", label: "System", icon: "🧹", count: 0 },
          { id: "app", label: "Apps" },
        ]}
        active="system"
        onChange={onChange}
      />,
    );
    const [system, app] = screen.getAllByRole("tab");
    expect(system!.className).toBe("seg-tab active");
    expect(app!.className).toBe("seg-tab");
    expect(system!.querySelector(".seg-tab-count")!.textContent).toBe("0");
    expect(app!.querySelector(".seg-tab-count")).toBeNull();
    fireEvent.click(system!);
    fireEvent.click(app!);
    expect(onChange.mock.calls).toEqual([["system"], ["app"]]);
  });
});

describe("usePersistentTab", () => {
  const KEY = "corvantix:tab:junk";
  const TABS = ["system", "app", "browser"];

  it("opens on the page's tab whatever was stored, and stores the chosen one", () => {
    localStorage.setItem(KEY, "browser");
    const { result } = renderHook(() => usePersistentTab(KEY, "system", TABS));
    expect(result.current[0]).toBe("system");
    act(() => result.current[1]("app"));
    expect(result.current[0]).toBe("app");
    expect(localStorage.getItem(KEY)).toBe("app");
  });

  it("follows a new initial tab and ignores ids outside the hub's list", () => {
    const { result, rerender } = renderHook(({ initial }) => usePersistentTab(KEY, initial, TABS), {
      initialProps: { initial: "system" },
    });
    rerender({ initial: "browser" });
    expect(result.current[0]).toBe("browser");
    act(() => result.current[1]("treemap"));
    expect(result.current[0]).toBe("browser");
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe("SplitButton", () => {
  it("shows no caret without items", () => {
    render(<SplitButton primaryLabel="Scan" onPrimary={() => {}} />);
    expect(screen.getAllByRole("button")).toHaveLength(1);
    expect(screen.getByRole("button").className).toBe("btn split-btn-primary");
  });

  it("opens the menu, runs an enabled item, skips a disabled one and closes on outside press or Escape", () => {
    const run = vi.fn();
    const never = vi.fn();
    render(
      <>
        <SplitButton
          primaryLabel="Clean"
          primaryClassName="btn primary"
          onPrimary={() => {}}
          items={[
            { label: "Clean all", onClick: run },
            { label: "Locked", onClick: never, disabled: true },
          ]}
        />
        <p>outside</p>
      </>,
    );
    const caret = screen.getByRole("button", { name: "More options" });
    expect(caret.className).toBe("btn primary split-btn-caret");
    fireEvent.click(caret);
    expect(caret.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(screen.getByRole("menuitem", { name: "Locked" }));
    expect(never).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("menuitem", { name: "Clean all" }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(caret);
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(caret);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
