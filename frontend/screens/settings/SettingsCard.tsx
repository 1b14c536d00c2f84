import type { ReactNode } from "react";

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
