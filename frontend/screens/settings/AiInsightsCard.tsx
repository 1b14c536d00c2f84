import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { Pill } from "../../components/Pill";
import type { Preferences } from "../../state/preferences";
import { SettingRow, SettingsCard, ToggleRow } from "./SettingsCard";

/** The local model server's answer as the card reads it. */
export interface OllamaStatus {
  running: boolean;
  url: string;
  models: Array<{ name: string; size?: number; family?: string }>;
  recommended: string | null;
  error: string | null;
}

export interface AiInsightsCardProps {
  prefs: Preferences;
  update: <K extends keyof Preferences>(key: K, value: Preferences[K]) => void;
}

function modelsOf(status: OllamaStatus | null): OllamaStatus["models"] {
  return Array.isArray(status?.models) ? status.models : [];
}

/** The local model server: whether it runs and which installed model AI Insights uses. */
export function AiInsightsCard({ prefs, update }: AiInsightsCardProps) {
  const [status, setStatus] = useState<OllamaStatus | null>(null);
  const [checking, setChecking] = useState(false);
  // The check reads the record as it is when the answer arrives, not when it started.
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;
  const live = useRef(true);

  const check = useCallback(async () => {
    setChecking(true);
    try {
      const answer = (await api.ollamaStatus()) as OllamaStatus;
      if (!live.current) return;
      setStatus(answer);
      const current = prefsRef.current;
      if (current.aiEnabled === true && !current.aiModel && answer?.recommended) {
        update("aiModel", answer.recommended);
      }
    } catch {
      // The last answer stays; with none the line shows "Not detected".
    } finally {
      if (live.current) setChecking(false);
    }
  }, [update]);

  useEffect(() => {
    live.current = true;
    void check();
    return () => {
      live.current = false;
    };
    // Once per opening; "Recheck" repeats it.
  }, []);

  const models = modelsOf(status);
  const recommended = status?.recommended ?? null;
  const chosen = (typeof prefs.aiModel === "string" && prefs.aiModel) || recommended || "";

  return (
    <SettingsCard
      icon="🤖"
      title="AI Insights"
      description="Use a locally running Ollama model to summarize scans and recommend actions. Nothing leaves your machine."
    >
      <ToggleRow
        label="Enable AI Insights"
        help="Pulls scan data into a local LLM for plain-English summaries and recommendations."
        value={prefs.aiEnabled === true}
        onChange={(v) => update("aiEnabled", v)}
      />
      {prefs.aiEnabled === true && (
        <>
          <div className="settings-status" data-testid="ai-status">
            {status?.running ? (
              <span>
                <Pill tone="safe">Running</Pill> Ollama at <code>{status.url}</code>
              </span>
            ) : (
              <span>
                <Pill tone="risky">Not detected</Pill> {status?.error || "Run `ollama serve` to enable."}
              </span>
            )}
            <button type="button" className="btn ghost small" disabled={checking} onClick={() => void check()}>
              {checking ? "Checking…" : "Recheck"}
            </button>
          </div>
          <SettingRow
            label="Model"
            help={
              <>
                Pick any installed model. Gemma is recommended for general explanations.
                {recommended && (
                  <>
                    {" "}
                    Recommended: <code>{recommended}</code>.
                  </>
                )}
              </>
            }
          >
            {models.length === 0 ? (
              <div className="setting-help">
                No models installed. Run <code>ollama pull gemma3:4b</code> in a terminal.
              </div>
            ) : (
              <select
                className="select"
                aria-label="Model"
                value={chosen}
                onChange={(event) => update("aiModel", event.target.value)}
              >
                <option value="">- choose a model -</option>
                {models.map((m) => (
                  <option key={m.name} value={m.name}>
                    {m.name}
                    {m.family ? ` · ${m.family}` : ""}
                  </option>
                ))}
              </select>
            )}
          </SettingRow>
        </>
      )}
    </SettingsCard>
  );
}
