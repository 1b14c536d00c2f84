import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { joinClasses } from "./Section";

export interface DropdownOption<V> {
  value: V;
  label: ReactNode;
  icon?: ReactNode;
  hint?: ReactNode;
}

export interface DropdownProps<V> {
  value: V;
  onChange: (value: V) => void;
  options: readonly DropdownOption<V>[];
  title?: string;
  triggerIcon?: ReactNode;
  className?: string;
  disabled?: boolean;
}

/** A select replacement: a pill trigger and a keyboard-driven list box. */
export function Dropdown<V>({
  value,
  onChange,
  options,
  title,
  triggerIcon,
  className = "",
  disabled = false,
}: DropdownProps<V>) {
  const [open, setOpen] = useState(false);
  const blockRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const itemRefs = useRef<Array<HTMLLIElement | null>>([]);
  const listId = useId();

  const selectedIndex = options.findIndex((o) => Object.is(o.value, value));
  const selected = selectedIndex >= 0 ? options[selectedIndex] : options[0];

  useEffect(() => {
    if (!open) return;
    itemRefs.current[Math.max(selectedIndex, 0)]?.focus();
    // Only on opening: moving through the list must not jump back.
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (!blockRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        setOpen(false);
        triggerRef.current?.focus();
      }
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const choose = (option: DropdownOption<V>) => {
    onChange(option.value);
    setOpen(false);
    triggerRef.current?.focus();
  };

  const focusItem = (index: number) => {
    const count = options.length;
    if (count === 0) return;
    itemRefs.current[((index % count) + count) % count]?.focus();
  };

  const onItemKey = (event: KeyboardEvent<HTMLLIElement>, index: number) => {
    switch (event.key) {
      case "ArrowDown":
        focusItem(index + 1);
        break;
      case "ArrowUp":
        focusItem(index - 1);
        break;
      case "Home":
        focusItem(0);
        break;
      case "End":
        focusItem(options.length - 1);
        break;
      case "Enter":
      case " ":
        choose(options[index]!);
        break;
      case "Tab":
        setOpen(false);
        return;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div className={joinClasses("dropdown", open && "open", className)} ref={blockRef}>
      <button
        type="button"
        ref={triggerRef}
        className="dropdown-trigger"
        title={title}
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => {
          if (!disabled) setOpen((o) => !o);
        }}
      >
        {triggerIcon !== undefined && triggerIcon !== null && (
          <span className="dropdown-icon" aria-hidden="true">
            {triggerIcon}
          </span>
        )}
        {selected?.icon !== undefined && selected.icon !== null && (
          <span className="dropdown-icon" aria-hidden="true">
            {selected.icon}
          </span>
        )}
        <span className="dropdown-label">{selected?.label}</span>
        <span className="dropdown-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <ul className="dropdown-menu" role="listbox" id={listId}>
          {options.map((option, index) => {
            const isSelected = index === selectedIndex;
            return (
              <li
                key={index}
                ref={(el) => {
                  itemRefs.current[index] = el;
                }}
                role="option"
                aria-selected={isSelected}
                tabIndex={-1}
                className={joinClasses("dropdown-item", isSelected && "active")}
                onClick={() => choose(option)}
                onKeyDown={(event) => onItemKey(event, index)}
              >
                {option.icon !== undefined && option.icon !== null && (
                  <span className="dropdown-item-icon" aria-hidden="true">
                    {option.icon}
                  </span>
                )}
                <span className="dropdown-item-text">
                  <span className="dropdown-item-label">{option.label}</span>
                  {option.hint !== undefined && option.hint !== null && option.hint !== "" && (
                    <span className="dropdown-item-hint">{option.hint}</span>
                  )}
                </span>
                {isSelected && <span className="dropdown-item-check">✓</span>}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
