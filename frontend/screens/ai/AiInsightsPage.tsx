import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { copyText } from "../../components/clipboard";
import { EmptyState } from "../../components/EmptyState";
import { Markdown } from "../../components/Markdown";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import type { OllamaStatus } from "../settings/AiInsightsCard";
import { readLastScanSummary } from "../../state/lastScanSummary";
import { PREFS_EVENT } from "../../state/preferences";
import { readStored } from "../../state/storage";
import { aiAutoRunSessionKey, storageKeys } from "../../state/storageKeys";
import { AI_SYSTEM_PROMPT, aiPromptPresets, backendPromptSources, withScanContext, type AiPromptPreset } from "./aiPrompts";

/** The stored preferences as they are, without defaults; nothing or no JSON object gives {}. */
export function readStoredPreferences(): Record<string, unknown> {
  const text = readStored(storageKeys.prefs);
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

interface OllamaAnswer {
  ok: boolean;
  answer: string;
  elapsedMs: number;
  error?: string | null;
}

export interface AiReadiness {
  enabled: boolean;
  running: boolean;
  model: string | null;
  ready: boolean;
}

/** The model is the chosen one, else the server's recommendation; ready needs all three. */
export function aiReadiness(prefs: Record<string, unknown>, status: Partial<OllamaStatus> | null): AiReadiness {
  const enabled = prefs.aiEnabled === true;
  const chosen = typeof prefs.aiModel === "string" && prefs.aiModel !== "" ? prefs.aiModel : null;
  const recommended = typeof status?.recommended === "string" && status.recommended !== "" ? status.recommended : null;
  const model = chosen ?? recommended;
  const running = status?.running === true;
  return { enabled, running, model, ready: enabled && running && model !== null };
}

export function aiSubtitle(readiness: AiReadiness): string {
  if (!readiness.enabled) return "AI Insights is disabled. Enable it in Settings to get explanations from a local LLM.";
  if (!readiness.running) return "Ollama is not running. Install Ollama and start it (it listens on 127.0.0.1:11434).";
  if (readiness.model === null) return "Pick a model in Settings (Gemma 4B is a good start).";
  return `Using ${readiness.model} via local Ollama. Nothing leaves this machine.`;
}

function readAutoRun(): string | null {
  try {
    return window.sessionStorage.getItem(aiAutoRunSessionKey);
  } catch {
    return null;
  }
}

function removeAutoRun(): void {
  try {
    window.sessionStorage.removeItem(aiAutoRunSessionKey);
  } catch {
    // A session storage that refuses keeps the key; nothing else depends on it.
  }
}

const seconds = (ms: number) => `${(ms / 1000).toFixed(1)}s`;

/** Explanations from a local Ollama model: quick prompts over live data and free questions. */
export function AiInsightsPage() {
  const [prefs, setPrefs] = useState<Record<string, unknown>>(readStoredPreferences);
  const [status, setStatus] = useState<Partial<OllamaStatus> | null>(null);
  const [question, setQuestion] = useState("");
  const [answer, setAnswer] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [elapsedMs, setElapsedMs] = useState(0);
  const [answered, setAnswered] = useState(false);
  const [activePreset, setActivePreset] = useState<string | null>(null);
  const live = useRef(true);

  const readiness = aiReadiness(prefs, status);
  const modelRef = useRef(readiness.model);
  modelRef.current = readiness.model;

  useEffect(() => {
    live.current = true;
    const reread = () => setPrefs(readStoredPreferences());
    window.addEventListener("storage", reread);
    window.addEventListener(PREFS_EVENT, reread);
    api.ollamaStatus().then(
      (answer) => {
        if (live.current) setStatus((answer as OllamaStatus) ?? { running: false });
      },
      () => {
        if (live.current) setStatus({ running: false });
      },
    );
    return () => {
      live.current = false;
      window.removeEventListener("storage", reread);
      window.removeEventListener(PREFS_EVENT, reread);
    };
  }, []);

  const run = useCallback(async (prompt: string) => {
    const model = modelRef.current;
    if (model === null) {
      pushToast("Pick a model in Settings first.", "error");
      return;
    }
    setBusy(true);
    setError(null);
    setAnswer("");
    try {
      const reply = (await api.ollamaGenerate(model, withScanContext(prompt, readLastScanSummary()), AI_SYSTEM_PROMPT)) as OllamaAnswer;
      if (!live.current) return;
      if (reply?.ok) {
        setAnswer(reply.answer ?? "");
        setElapsedMs(Number(reply.elapsedMs) || 0);
        setAnswered(true);
      } else {
        setError(reply?.error || "Unknown error");
      }
    } catch (failure) {
      if (live.current) setError(errorText(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  }, []);

  const runPreset = useCallback(
    async (preset: AiPromptPreset) => {
      setActivePreset(preset.id);
      let prompt: string;
      try {
        prompt = await preset.build(backendPromptSources(readLastScanSummary));
      } catch {
        // A source that failed ends the run without a word; the card stays highlighted.
        return;
      }
      if (!live.current) return;
      setQuestion(prompt);
      await run(prompt);
    },
    [run],
  );

  // A prompt id handed over by Smart Scan runs once the assistant can answer it.
  useEffect(() => {
    const id = readAutoRun();
    if (id === null || !readiness.ready) return;
    const preset = aiPromptPresets.find((p) => p.id === id);
    removeAutoRun();
    if (preset) void runPreset(preset);
  }, [readiness.enabled, readiness.model, status, runPreset]);

  const ask = () => {
    setActivePreset(null);
    void run(question.trim());
  };

  const copy = async () => {
    try {
      await copyText(answer);
      pushToast("Answer copied", "success");
    } catch {
      pushToast("Copy failed", "error");
    }
  };

  const trimmed = question.trim();

  return (
    <div className="page ai-insights-page">
      <PageHeader
        title="AI Insights"
        subtitle={aiSubtitle(readiness)}
        badge={readiness.ready ? <Pill tone="safe">local</Pill> : <Pill tone="muted">offline</Pill>}
      />
      {!readiness.ready ? (
        <EmptyState
          icon="🤖"
          title="Set up local AI"
          body="Install Ollama, run `ollama pull gemma3:4b`, then enable AI Insights in Settings."
        />
      ) : (
        <>
          <div className="ai-status-row">
            <StatusCard icon="🧠" label="Backend" value="Ollama · 127.0.0.1" />
            <StatusCard icon="🤖" label="Model" value={readiness.model ?? ""} />
            <StatusCard icon="🔒" label="Privacy" value="100% local" />
            {answered && <StatusCard icon="⏱️" label="Last response" value={seconds(elapsedMs)} />}
          </div>
          <Section title="Quick prompts" subtitle="Tap a card to run a curated prompt against your live data.">
            <div className="ai-preset-grid">
              {aiPromptPresets.map((preset) => (
                <button
                  key={preset.id}
                  type="button"
                  className={preset.id === activePreset ? "ai-preset-card active" : "ai-preset-card"}
                  disabled={busy}
                  onClick={() => void runPreset(preset)}
                >
                  <span className="ai-preset-icon" aria-hidden="true">
                    {preset.icon}
                  </span>
                  <span>
                    <div className="ai-preset-label">{preset.label}</div>
                    <div className="ai-preset-hint">{preset.hint}</div>
                  </span>
                </button>
              ))}
            </div>
          </Section>
          <Section title="Ask anything" subtitle="Free-form prompt. Your most recent scan summary is attached automatically.">
            <div className="ai-ask-card">
              <textarea
                className="ai-textarea"
                rows={4}
                aria-label="Question"
                placeholder="e.g. Why does my Edge profile have so many cookies after I just cleaned them?"
                value={question}
                onChange={(event) => setQuestion(event.target.value)}
              />
              <div className="ai-ask-footer">
                <span className="ai-ask-meta">
                  {trimmed ? `${trimmed.length} characters` : "Tip: drop in error messages, registry paths, or service names"}
                </span>
                <button type="button" className="btn primary" disabled={busy || trimmed === ""} onClick={ask}>
                  {busy ? "Thinking…" : "Ask"}
                </button>
              </div>
            </div>
          </Section>
          {error !== null && (
            <Section>
              <div className="banner-error" role="alert">
                {error}
              </div>
            </Section>
          )}
          {answer !== "" && (
            <Section
              className="ai-answer-section"
              title="Answer"
              subtitle={`Generated in ${seconds(elapsedMs)} · ${readiness.model ?? ""}`}
              meta={
                <button type="button" className="btn ghost small" onClick={() => void copy()}>
                  Copy
                </button>
              }
            >
              <div className="ai-answer-card">
                <Markdown source={answer} />
              </div>
            </Section>
          )}
        </>
      )}
    </div>
  );
}

function StatusCard({ icon, label, value }: { icon: string; label: string; value: string }) {
  return (
    <div className="ai-status-card">
      <span className="ai-status-icon" aria-hidden="true">
        {icon}
      </span>
      <div>
        <div className="ai-status-label">{label}</div>
        <div className="ai-status-value">{value}</div>
      </div>
    </div>
  );
}
