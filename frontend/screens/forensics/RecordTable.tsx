import type { ArtifactField, RecordWire } from "./forensicTypes";
import { copyPath, revealPath } from "./pathActions";
import { fieldValueText, whenText } from "./recordText";

const PATH_ACTIONS = [
  { icon: "📋", label: "Copy path to clipboard", act: copyPath },
  { icon: "📂", label: "Reveal in Explorer", act: revealPath },
] as const;

function FieldEntry({ field }: { field: ArtifactField }) {
  const text = fieldValueText(field.value);
  return (
    <div className="forensics-field">
      <dt>
        {field.key}
        <span
          className={`forensics-tier forensics-tier-${field.redaction}`}
          title={`Redaction tier: ${field.redaction}`}
        >
          {field.redaction}
        </span>
      </dt>
      <dd>
        <code>{text}</code>
        {field.value.type === "path" && (
          <span className="forensics-path-actions">
            {PATH_ACTIONS.map(({ icon, label, act }) => (
              <button
                key={label}
                type="button"
                className="forensics-path-btn"
                title={label}
                aria-label={label}
                onClick={() => void act(text)}
              >
                {icon}
              </button>
            ))}
          </span>
        )}
      </dd>
    </div>
  );
}

export interface RecordTableProps {
  records: readonly RecordWire[];
  expanded: ReadonlySet<string>;
  onToggle: (recordId: string) => void;
}

/** One page of records; a row's fields are built only while it is expanded. */
export function RecordTable({ records, expanded, onToggle }: RecordTableProps) {
  return (
    <div className="forensics-records">
      <table className="forensics-table">
        <thead>
          <tr>
            <th>When</th>
            <th>What</th>
            <th>Where</th>
            <th>Fields</th>
          </tr>
        </thead>
        <tbody>
          {records.map((record) => {
            const open = expanded.has(record.recordId);
            return [
              <tr
                key={record.recordId}
                className="forensics-row"
                aria-expanded={open}
                onClick={() => onToggle(record.recordId)}
              >
                <td className="forensics-time">{whenText(record.timelineTs)}</td>
                <td className="forensics-primary">{record.primary}</td>
                <td className="forensics-secondary">{record.secondary || "-"}</td>
                <td>{`${record.fields.length} ${open ? "▾" : "▸"}`}</td>
              </tr>,
              open && (
                <tr key={`${record.recordId}\u0000fields`} className="forensics-row-expanded">
                  <td colSpan={4}>
                    <dl className="forensics-fields">
                      {record.fields.map((field, i) => (
                        <FieldEntry key={`${i}:${field.key}`} field={field} />
                      ))}
                    </dl>
                  </td>
                </tr>
              ),
            ];
          })}
        </tbody>
      </table>
    </div>
  );
}
