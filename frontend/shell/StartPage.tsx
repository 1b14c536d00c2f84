import { useEffect, useState } from "react";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errorText";
import type { BackendEvent } from "../bridge/bridge";
import type { Manifest } from "../bridge/types";
import { useBackendEvent } from "../bridge/useBackendEvent";

type ModulesState =
  | { status: "loading" }
  | { status: "loaded"; modules: Manifest[] }
  | { status: "failed"; error: string };

/** A plain page that shows the back-end answers: the module list and the last scan progress. */
export function StartPage() {
  const [modules, setModules] = useState<ModulesState>({ status: "loading" });
  const [lastProgress, setLastProgress] = useState<unknown>(undefined);

  useEffect(() => {
    let shown = true;
    api.listModules().then(
      (list) => shown && setModules({ status: "loaded", modules: list }),
      (error: unknown) => shown && setModules({ status: "failed", error: errorText(error) }),
    );
    return () => {
      shown = false;
    };
  }, []);

  useBackendEvent("scan://progress", (event: BackendEvent) => setLastProgress(event.payload));

  return (
    <main className="start-page">
      <h1>Corvantix</h1>
      <section aria-labelledby="start-modules">
        <h2 id="start-modules">Modules</h2>
        {modules.status === "loading" && <p>Loading modules…</p>}
        {modules.status === "failed" && (
          <p role="alert" className="start-error">
            {modules.error}
          </p>
        )}
        {modules.status === "loaded" &&
          (modules.modules.length === 0 ? (
            <p>No modules.</p>
          ) : (
            <ul className="start-modules">
              {modules.modules.map((m) => (
                <li key={m.id}>{m.name}</li>
              ))}
            </ul>
          ))}
      </section>
      <section aria-labelledby="start-progress">
        <h2 id="start-progress">Scan progress</h2>
        {lastProgress === undefined ? (
          <p>No scan progress yet.</p>
        ) : (
          <pre data-testid="scan-progress">{JSON.stringify(lastProgress, null, 2)}</pre>
        )}
      </section>
    </main>
  );
}
