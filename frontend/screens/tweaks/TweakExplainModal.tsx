import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { Markdown } from "../../components/Markdown";
import { buildTweakExplainPrompt, TWEAK_EXPLAIN_SYSTEM, type TweakState } from "./tweakRules";

interface OllamaStatus {
  running?: boolean;
  recommended?: string | null;
  models?: Array<{ name: string }>;
}

interface OllamaAnswer {
  ok: boolean;
  answer?: string;
  model?: string;
  elapsedMs?: number;
  error?: string | null;
}

export interface TweakExplainModalProps {
  tweak: TweakState | null;
  onClose: () => void;
}

/** Asks the local model what a tweak does; every failure stays inside the modal. */
export function TweakExplainModal({ tweak, onClose }: TweakExplainModalProps) {
  const [loading, setLoading] = useState(false);
  const [answer, setAnswer] = useState("");
  const [error, setError] = useState("");
  const [model, setModel] = useState("");
  const [elapsedMs, setElapsedMs] = useState(0);
  const closeRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!tweak) return;
    let current = true;
    setLoading(true);
    setAnswer("");
    setError("");
    setModel("");
    setElapsedMs(0);
    const fail = (text: string) => {
      if (!current) return;
      setError(text);
      setLoading(false);
    };
    void (async () => {
      try {
        const status = (await api.ollamaStatus()) as OllamaStatus;
        if (!current) return;
        if (!status?.running) {
          fail("Ollama isn't running. Start it from Settings → AI, or run `ollama serve`.");
          return;
        }
        const chosen = status.recommended || status.models?.[0]?.name;
        if (!chosen) {
          fail("No Ollama model is installed. `ollama pull llama3.2` to get a small one.");
          return;
        }
        const reply = (await api.ollamaGenerate(chosen, buildTweakExplainPrompt(tweak), TWEAK_EXPLAIN_SYSTEM)) as OllamaAnswer;
        if (!current) return;
        setModel(reply.model ?? "");
        setElapsedMs(reply.elapsedMs ?? 0);
        if (reply.ok) setAnswer(reply.answer ?? "");
        else setError(reply.error || "AI request failed.");
        setLoading(false);
      } catch (e) {
        fail(errorText(e));
      }
    })();
    return () => {
      current = false;
    };
  }, [tweak]);

  useEffect(() => {
    if (tweak) closeRef.current?.focus();
  }, [tweak]);

  useEffect(() => {
    if (!tweak) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [tweak, onClose]);

  if (!tweak) return null;
  return (
    <div className="confirm-backdrop" onClick={onClose}>
      <div
        className="confirm-modal tweaks-explain-modal"
        role="dialog"
        aria-modal="true"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 className="confirm-title">{`🤖 Explain · ${tweak.label}`}</h2>
        <div className="confirm-message tweaks-explain-body">
          {loading && <div className="muted small">Asking the local model…</div>}
          {error && <div className="callout callout-warn">{error}</div>}
          {answer && <Markdown source={answer} />}
          {model && !loading && !error && (
            <div className="muted small tweaks-explain-model">
              {`${model} · ${(elapsedMs / 1000).toFixed(1)}s · runs locally, nothing leaves your machine.`}
            </div>
          )}
        </div>
        <div className="confirm-actions">
          <button ref={closeRef} type="button" className="btn primary" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
