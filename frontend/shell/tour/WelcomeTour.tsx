import { useEffect, useState } from "react";
import { ChangeNotifier } from "../../state/changeNotifier";
import { storageKeys } from "../../state/storageKeys";
import type { PageSetter } from "../routes";
import { tourSteps } from "./tourSteps";

export interface WelcomeTourProps {
  setPage: PageSetter;
}

/** Whether the tour is due: nothing stored yet. A store that cannot be read shows no tour. */
function tourDue(): boolean {
  try {
    return window.localStorage.getItem(storageKeys.tourDismissed) === null;
  } catch {
    return false;
  }
}

function storeDismissed(): void {
  try {
    window.localStorage.setItem(storageKeys.tourDismissed, "1");
  } catch {
    // Refused: hidden for this page's life only.
  }
}

const reopenRequests = new ChangeNotifier();

/** Forgets the dismissal and shows the mounted tour again from its first step. */
export function openWelcomeTour(): void {
  try {
    window.localStorage.removeItem(storageKeys.tourDismissed);
  } catch {
    // Shown all the same.
  }
  reopenRequests.emit();
}

/** The five-step introduction of a first start, until the user dismisses it. */
export function WelcomeTour({ setPage }: WelcomeTourProps) {
  const [shown, setShown] = useState(tourDue);
  const [step, setStep] = useState(0);

  useEffect(
    () =>
      reopenRequests.subscribe(() => {
        setStep(0);
        setShown(true);
      }),
    [],
  );

  const dismiss = () => {
    storeDismissed();
    setShown(false);
  };

  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") dismiss();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shown]);

  if (!shown) return null;
  const current = tourSteps[step]!;
  const last = step === tourSteps.length - 1;
  return (
    <div className="tour-backdrop" role="dialog" aria-modal="true" aria-label="Welcome tour">
      <div className="tour-card">
        <div className="tour-progress">
          {tourSteps.map((s, i) => (
            <span
              key={s.title}
              className={i === step ? "tour-dot active" : i < step ? "tour-dot done" : "tour-dot"}
            />
          ))}
        </div>
        <div className="tour-step">
          <div className="tour-step-icon" aria-hidden="true">
            {current.icon}
          </div>
          <div className="tour-step-text">
            <h2>{current.title}</h2>
            <p>{current.body}</p>
            {current.points && (
              <ul className="tour-points">
                {current.points.map((point) => (
                  <li key={point}>{point}</li>
                ))}
              </ul>
            )}
            {current.jump && (
              <button
                type="button"
                className="tour-goto"
                onClick={() => {
                  setPage(current.jump!.page);
                  dismiss();
                }}
              >
                {current.jump.label} <span aria-hidden="true">→</span>
              </button>
            )}
          </div>
        </div>
        <div className="tour-actions">
          <button type="button" className="btn btn-ghost" onClick={dismiss}>
            Skip tour
          </button>
          <div style={{ display: "flex", gap: 8 }}>
            {step > 0 && (
              <button type="button" className="btn btn-ghost" onClick={() => setStep(step - 1)}>
                Back
              </button>
            )}
            {last ? (
              <button type="button" className="btn btn-primary" onClick={dismiss}>
                Got it
              </button>
            ) : (
              <button type="button" className="btn btn-primary" onClick={() => setStep(step + 1)}>
                {`Next (${step + 1}/${tourSteps.length})`}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
