import { useState } from "react";
import { pickFolder } from "../../bridge/dialogs";
import { pushToast } from "../../components/toasts";
import { addIgnorePath } from "./settingsRules";

export interface IgnorePathsEditorProps {
  paths: readonly string[];
  onChange: (paths: string[]) => void;
}

/** The folders every scan skips: typed or picked, stored as given (the back-end normalises them). */
export function IgnorePathsEditor({ paths, onChange }: IgnorePathsEditorProps) {
  const [draft, setDraft] = useState("");

  const add = (text: string) => {
    const outcome = addIgnorePath(paths, text);
    if (outcome.kind === "duplicate") pushToast("That folder is already on the list", "success");
    if (outcome.kind === "added") onChange(outcome.paths);
  };
  const addDraft = () => {
    add(draft);
    setDraft("");
  };
  const browse = async () => {
    try {
      const chosen = await pickFolder();
      if (chosen) add(chosen);
    } catch {
      // A picker that fails adds nothing, like a cancelled one.
    }
  };

  return (
    <div className="ignore-paths">
      <div className="ignore-paths-entry">
        <input
          className="text-input"
          placeholder="C:\Path\To\Skip"
          aria-label="Folder to exclude"
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              addDraft();
            }
          }}
        />
        <button type="button" className="btn" disabled={draft.trim() === ""} onClick={addDraft}>
          Add
        </button>
        <button type="button" className="btn ghost" title="Pick a folder" onClick={() => void browse()}>
          📁 Browse…
        </button>
      </div>
      {paths.length === 0 ? (
        <div className="ignore-paths-empty">
          No exclusions yet. Anything you add here is silently skipped by every scan.
        </div>
      ) : (
        <ul className="ignore-paths-list">
          {paths.map((path, index) => (
            <li className="ignore-paths-item" key={`${index}:${path}`}>
              <span className="ignore-paths-icon" aria-hidden="true">
                📂
              </span>
              <span className="ignore-paths-path" title={path}>
                {path}
              </span>
              <button
                type="button"
                className="btn ghost small"
                title="Remove"
                aria-label={`Remove ${path}`}
                onClick={() => onChange(paths.filter((_, i) => i !== index))}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
