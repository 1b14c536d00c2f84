import { scoreMarkerPercent, tierWord, type HealthStatus } from "./healthRules";

const TIER_CLASS: Record<string, string> = { Poor: "poor", Moderate: "moderate", Healthy: "healthy" };

function Zones() {
  return (
    <>
      <div className="health-pmh-bar-zone-poor" />
      <div className="health-pmh-bar-zone-moderate" />
      <div className="health-pmh-bar-zone-healthy" />
    </>
  );
}

function Labels() {
  return (
    <div className="health-pmh-bar-labels">
      <span>Poor</span>
      <span>Moderate</span>
      <span>Healthy</span>
    </div>
  );
}

/** The overall score on a three-zone track, with a marker pin at the score. */
export function HealthScoreBar({ score, status }: { score: number | null; status: HealthStatus }) {
  if (score === null) {
    return (
      <div className="health-pmh-bar">
        <div className="health-pmh-bar-track health-pmh-bar-track-empty">
          <Zones />
        </div>
        <Labels />
        <div className="muted">Scanning…</div>
      </div>
    );
  }
  const tier = tierWord(status);
  const tierClass = TIER_CLASS[tier];
  return (
    <div className="health-pmh-bar">
      <div className="health-pmh-bar-track">
        <Zones />
        <div
          className="health-pmh-bar-marker"
          style={{ left: `${scoreMarkerPercent(score)}%` }}
          role="img"
          aria-label={`Score ${score} of 100 (${tier})`}
        >
          <span className="health-pmh-bar-marker-label">{score}</span>
        </div>
      </div>
      <Labels />
      <div className={`health-pmh-tier${tierClass ? ` health-pmh-tier-${tierClass}` : ""}`}>
        Your PC is <strong>{tier}</strong>
      </div>
    </div>
  );
}
