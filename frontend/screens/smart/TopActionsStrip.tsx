import { useEffect, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { HealthMetric, ScanResult, SmartScore } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { pushToast } from "../../components/toasts";
import { formatBytes, formatCount } from "../../lib/format";
import { totalBytes } from "./smartScan";

export const CLEAN_CARD_BYTES = 52_428_800;
export const RESTORE_CARD_BYTES = 104_857_600;
export const MAX_CARDS = 3;
export const RESTORE_DESCRIPTION = "Corvantix - pre-clean";

export type CardTone = "primary" | "warn" | "bad";

export type CardAction =
  | { kind: "recycle"; moduleId: string }
  | { kind: "navigate"; page: string }
  | { kind: "restore-point" };

export interface ActionCard {
  id: "clean" | "score" | "health" | "restore";
  icon: string;
  title: string;
  detail: string;
  tone: CardTone;
  button: string;
  action: CardAction;
}

/** The recommended next steps, in their fixed order, at most three. */
export function buildCards(
  results: readonly ScanResult[],
  score: SmartScore | null,
  metrics: readonly HealthMetric[],
): ActionCard[] {
  const cards: ActionCard[] = [];

  let largest: ScanResult | null = null;
  for (const r of results) if (!largest || (r.total_size || 0) > (largest.total_size || 0)) largest = r;
  if (largest && (largest.total_size || 0) >= CLEAN_CARD_BYTES && largest.items.length > 0) {
    const n = largest.items.length;
    cards.push({
      id: "clean",
      icon: "🧹",
      title: `Recycle ${formatBytes(largest.total_size)} from ${largest.module_name}`,
      detail: `${formatCount(n)}${n === 1 ? " item" : " items"} ready. Same flow as Clean All - confirm before delete, audited.`,
      tone: "primary",
      button: "Recycle",
      action: { kind: "recycle", moduleId: largest.module_id },
    });
  }

  const low = (Array.isArray(score?.subscores) ? score.subscores : [])
    .filter((s) => s.score < 60)
    .reduce<SmartScore["subscores"][number] | null>((best, s) => (!best || s.score < best.score ? s : best), null);
  if (low) {
    const bad = low.score < 40;
    cards.push({
      id: "score",
      icon: bad ? "🚨" : "⚠️",
      title: `${low.label} at ${low.score}/100`,
      detail: low.detail,
      tone: bad ? "bad" : "warn",
      button: "Fix it",
      action: { kind: "navigate", page: low.deeplink },
    });
  }

  const metric = metrics.find((m) => m.status === "bad") ?? metrics.find((m) => m.status === "warn");
  if (metric) {
    cards.push({
      id: "health",
      icon: metric.icon || "🏥",
      title: metric.label,
      detail: metric.detail,
      tone: metric.status === "bad" ? "bad" : "warn",
      button: "Open Health",
      action: { kind: "navigate", page: "health" },
    });
  }

  if (!metric && cards.length < MAX_CARDS && totalBytes(results) >= RESTORE_CARD_BYTES) {
    cards.push({
      id: "restore",
      icon: "🛟",
      title: "Take a restore point",
      detail: "Quick safety net before you Clean All. Takes a few seconds.",
      tone: "primary",
      button: "Create",
      action: { kind: "restore-point" },
    });
  }

  return cards.slice(0, MAX_CARDS);
}

/** Asks, then creates the pre-clean restore point and tells how it went. */
export async function createPreCleanRestorePoint(): Promise<void> {
  const yes = await askConfirm({
    title: "Create restore point?",
    message: `Windows will create a system restore point named '${RESTORE_DESCRIPTION}'. This usually takes 5-15 seconds.`,
    confirmLabel: "Create",
    destructive: false,
  });
  if (!yes) return;
  try {
    const answer = await api.createRestorePoint(RESTORE_DESCRIPTION);
    if (answer?.ok === true) pushToast("Restore point created.", "success");
    else pushToast(`Restore point failed: ${answer?.message || "unknown"}`, "error");
  } catch (error) {
    pushToast(`Restore point failed: ${errorText(error)}`, "error");
  }
}

export interface TopActionsStripProps {
  results: readonly ScanResult[];
  onRecycle: (moduleId: string) => Promise<void>;
  onNavigate: (page: string) => void;
  onHistoryChanged: () => void;
}

interface Loaded {
  score: SmartScore | null;
  metrics: HealthMetric[];
}

/** Up to three recommended next steps under the hero, after a sweep. */
export function TopActionsStrip({ results, onRecycle, onNavigate, onHistoryChanged }: TopActionsStripProps) {
  const [loaded, setLoaded] = useState<Loaded>({ score: null, metrics: [] });
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    if (results.length === 0) return;
    let current = true;
    const score = api.smartScore().then(
      (answer) => (answer && Array.isArray(answer.subscores) ? answer : null),
      () => null,
    );
    const health = api.getHealthSnapshot().then(
      (answer) => (Array.isArray(answer?.metrics) ? answer.metrics : []),
      () => [],
    );
    void Promise.all([score, health]).then(([s, metrics]) => {
      if (current) setLoaded({ score: s, metrics });
    });
    return () => {
      current = false;
    };
  }, [results]);

  if (results.length === 0) return null;
  const cards = buildCards(results, loaded.score, loaded.metrics);
  if (cards.length === 0) return null;

  const run = async (card: ActionCard) => {
    const action = card.action;
    if (action.kind === "navigate") {
      onNavigate(action.page);
    } else if (action.kind === "recycle") {
      await onRecycle(action.moduleId);
      onHistoryChanged();
    } else {
      setCreating(true);
      try {
        await createPreCleanRestorePoint();
      } finally {
        setCreating(false);
      }
    }
  };

  return (
    <div className="recommendations-strip">
      <div className="recommendations-divider">
        {`Top ${cards.length} Action${cards.length === 1 ? "" : "s"}`}
      </div>
      <div className="recommendations-grid">
        {cards.map((card) => (
          <div key={card.id} className={`rec-card rec-${card.tone}`}>
            <span className="rec-card-icon" aria-hidden="true">
              {card.icon}
            </span>
            <div className="rec-card-body">
              <div className="rec-card-title">{card.title}</div>
              <div className="rec-card-detail" title={card.detail}>
                {card.detail}
              </div>
            </div>
            <button
              type="button"
              className={`btn small rec-cta ${card.tone === "primary" ? "primary" : "ghost"}`}
              disabled={card.id === "restore" && creating}
              onClick={() => void run(card)}
            >
              {card.id === "restore" && creating ? "Creating…" : card.button}
            </button>
          </div>
        ))}
      </div>
      <div className="recommendations-rule" />
    </div>
  );
}
