import type { ReactNode } from "react";
import { ElevationBanner } from "./ElevationBanner";
import { Section } from "./Section";
import type { ToggleItem, ToggleListState } from "./useToggleList";

export interface ToggleGroupView<T extends ToggleItem> {
  category: string;
  items: readonly T[];
}

/** A screen's fixed words for its list. */
export interface ToggleListView {
  /** The text of the button that turns every switch on. */
  onAllText: string;
  elevationReason: string;
  /** The row's data attribute naming its item, e.g. "data-toggle-id". */
  idAttribute: `data-${string}`;
}

export interface ToggleListProps<T extends ToggleItem & { description: string }> {
  list: ToggleListState<T>;
  view: ToggleListView;
  groups: readonly ToggleGroupView<T>[];
  onChangeAll: (on: boolean) => void;
  pills: (item: T) => ReactNode;
  /** Wraps the switch with the row's other actions; the switch alone by default. */
  actions?: (item: T, toggle: ReactNode) => ReactNode;
  /** Between the banner and the sections. */
  notice?: ReactNode;
  /** In place of the sections when there are none. */
  empty?: ReactNode;
  /** After the sections. */
  children?: ReactNode;
}

/** Switches by category under a "Revert all" / turn-all-on toolbar and the elevation banner. */
export function ToggleList<T extends ToggleItem & { description: string }>({
  list,
  view,
  groups,
  onChangeAll,
  pills,
  actions = (_item, toggle) => toggle,
  notice,
  empty,
  children,
}: ToggleListProps<T>) {
  const { bulkBusy, busy, isOn } = list;
  return (
    <>
      <div className="single-scan-toolbar">
        <button type="button" className="btn ghost" disabled={bulkBusy} onClick={() => onChangeAll(false)}>
          Revert all
        </button>
        <button type="button" className="btn primary" disabled={bulkBusy} onClick={() => onChangeAll(true)}>
          {bulkBusy ? "Applying…" : view.onAllText}
        </button>
      </div>
      <ElevationBanner reason={view.elevationReason} />
      {notice}
      {groups.length === 0
        ? empty
        : groups.map((group) => (
            <Section key={group.category} title={group.category}>
              <div className="privacy-list">
                {group.items.map((item) => (
                  <div key={item.id} className="privacy-row" {...{ [view.idAttribute]: item.id }}>
                    <div>
                      <div className="privacy-row-name">{item.label}</div>
                      <div className="privacy-row-desc">{item.description}</div>
                    </div>
                    <div className="privacy-row-pills">{pills(item)}</div>
                    {actions(
                      item,
                      <button
                        type="button"
                        role="switch"
                        aria-checked={isOn(item)}
                        aria-label={item.label}
                        className={`toggle-switch${isOn(item) ? " on" : ""}`}
                        disabled={busy[item.id] === true}
                        onClick={() => void list.changeOne(item)}
                      >
                        <span className="toggle-knob" />
                      </button>,
                    )}
                  </div>
                ))}
              </div>
            </Section>
          ))}
      {children}
    </>
  );
}
