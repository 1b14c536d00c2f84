import { Pill } from "../../components/Pill";
import { formatLanguageSize, languageRemoveTooltip, type LanguagePack } from "./languageRules";

export interface LanguageRowProps {
  entry: LanguagePack;
  /** This row's removal is running. */
  busy: boolean;
  /** Another row's removal is running. */
  disabled: boolean;
  onlyOne: boolean;
  onRemove: (entry: LanguagePack) => void;
}

const digits = new Intl.NumberFormat();

/** One display language: code, name, status, files, size and its Remove button. */
export function LanguageRow({ entry, busy, disabled, onlyOne, onRemove }: LanguageRowProps) {
  const refused = entry.active || entry.systemDefault || onlyOne;
  return (
    <div className="lang-row" role="row" title={entry.dirPath}>
      <code className="lang-code">{entry.code}</code>
      <span>{entry.displayName}</span>
      <span>
        {entry.active ? (
          <Pill tone="accent">Active</Pill>
        ) : entry.systemDefault ? (
          <Pill tone="default">System default</Pill>
        ) : (
          <Pill tone="muted">Idle</Pill>
        )}
      </span>
      <span className="lang-num">{digits.format(entry.fileCount)}</span>
      <span className="lang-num">{formatLanguageSize(entry.sizeBytes)}</span>
      <span className="lang-actions">
        <button
          type="button"
          className="btn btn-danger"
          disabled={refused || disabled || busy}
          title={languageRemoveTooltip(entry, onlyOne)}
          onClick={() => onRemove(entry)}
        >
          {busy ? "…" : "Remove"}
        </button>
      </span>
    </div>
  );
}
