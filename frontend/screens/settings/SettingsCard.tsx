import type { ReactNode } from "react";
import { Dropdown, type DropdownOption } from "../../components/Dropdown";
import { parseNumberField } from "./settingsRules";

export interface SettingsCardProps {
  icon: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

/** One section of the Settings screen: an icon head with title and description, then the rows. */
export function SettingsCard({ icon, title, description, children }: SettingsCardProps) {
  return (
    <section className="settings-card">
      <div className="settings-card-head">
        <span className="settings-card-icon" aria-hidden="true">
          {icon}
        </span>
        <div>
          <h2 className="settings-card-title">{title}</h2>
          {description !== undefined && <div className="settings-card-desc">{description}</div>}
        </div>
      </div>
      <div className="settings-card-body">{children}</div>
    </section>
  );
}

export interface ToggleRowProps {
  label: ReactNode;
  help?: ReactNode;
  value: boolean;
  onChange: (value: boolean) => void;
}

/** A labelled switch; a click hands on the opposite of the current value. */
export function ToggleRow({ label, help, value, onChange }: ToggleRowProps) {
  return (
    <div className="form-row toggle-row">
      <div className="toggle-text">
        <div className="setting-label">{label}</div>
        {help !== undefined && <div className="setting-help">{help}</div>}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={value}
        aria-label={typeof label === "string" ? label : undefined}
        className={value ? "toggle-switch on" : "toggle-switch"}
        onClick={() => onChange(!value)}
      >
        <span className="toggle-knob" />
      </button>
    </div>
  );
}

/** A setting's label and help above its control. */
export function SettingRow({ label, help, children }: { label: ReactNode; help?: ReactNode; children?: ReactNode }) {
  return (
    <div className="form-row">
      <div>
        <div className="setting-label">{label}</div>
        {help !== undefined && <div className="setting-help">{help}</div>}
      </div>
      {children}
    </div>
  );
}

function Segmented<V extends string>({
  value,
  options,
  onChange,
  label,
}: {
  value: unknown;
  options: ReadonlyArray<[V, ReactNode]>;
  onChange: (v: V) => void;
  label: string;
}) {
  return (
    <div className="seg" role="group" aria-label={label}>
      {options.map(([v, text]) => (
        <button
          key={v}
          type="button"
          className={value === v ? "seg-btn active" : "seg-btn"}
          aria-pressed={value === v}
          onClick={() => onChange(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

interface ChoiceRowProps<V> {
  label: string;
  help?: ReactNode;
  value: V;
  onChange: (value: V) => void;
}

/** A setting chosen from a few buttons side by side; the label names the group too. */
export function SegmentedRow<V extends string>({
  label,
  help,
  value,
  onChange,
  options,
}: ChoiceRowProps<V> & { options: ReadonlyArray<[V, ReactNode]> }) {
  return (
    <SettingRow label={label} help={help}>
      <Segmented label={label} value={value} onChange={onChange} options={options} />
    </SettingRow>
  );
}

/** A setting chosen from a list; the label titles the list too. */
export function DropdownRow<V>({
  label,
  help,
  icon,
  value,
  onChange,
  options,
}: ChoiceRowProps<V> & { icon: ReactNode; options: readonly DropdownOption<V>[] }) {
  return (
    <SettingRow label={label} help={help}>
      <Dropdown<V> title={label} triggerIcon={icon} value={value} onChange={onChange} options={options} />
    </SettingRow>
  );
}

/** A whole number from 0 up to `max`; the label names the field too. */
export function NumberRow({ label, help, max, value, onChange }: ChoiceRowProps<number> & { max: number }) {
  return (
    <SettingRow label={label} help={help}>
      <input
        className="text-input"
        type="number"
        min={0}
        max={max}
        aria-label={label}
        value={String(value)}
        onChange={(e) => onChange(parseNumberField(e.target.value))}
      />
    </SettingRow>
  );
}
