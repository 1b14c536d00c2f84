import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invokeCommand } from "../../bridge/bridge";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { groupArtifacts, pillarIcon } from "./artifactCatalog";
import { ArtifactCard, type OpenRead } from "./ArtifactCard";
import type { ArtifactInfo, ForensicReadRequest, Wire } from "./forensicTypes";
import { acknowledgeNotice, ForensicsNotice, noticeAcknowledged } from "./ForensicsNotice";

/** The one request of every read: the first page of everything, dated or not, capped. */
export function readRequestFor(artifactId: string): ForensicReadRequest {
  return {
    artifactId,
    query: { includeUndated: true },
    limits: { maxRecords: 5000, timeoutMs: 30000 },
  };
}

const CLOSED: OpenRead = { reading: false, error: null, page: null, expanded: new Set() };

interface Catalogue {
  loading: boolean;
  list: ArtifactInfo[];
  error: string | null;
}

/** The catalogue, loaded once the notice is acknowledged; an answer after the tab was left is dropped. */
function useCatalogue(enabled: boolean): Catalogue {
  const [catalogue, setCatalogue] = useState<Catalogue>({ loading: true, list: [], error: null });
  useEffect(() => {
    if (!enabled) return;
    let shown = true;
    setCatalogue((c) => ({ ...c, loading: true }));
    invokeCommand<ArtifactInfo[]>("list_forensic_artifacts").then(
      (list) => {
        if (shown) setCatalogue({ loading: false, list: Array.isArray(list) ? list : [], error: null });
      },
      (error: unknown) => {
        if (shown) setCatalogue({ loading: false, list: [], error: errorText(error) });
      },
    );
    return () => {
      shown = false;
    };
  }, [enabled]);
  return catalogue;
}

/** The Artifacts tab: the notice once, then the collectors by pillar and one open read. */
export function ArtifactBrowser() {
  const [acknowledged, setAcknowledged] = useState(noticeAcknowledged);
  const catalogue = useCatalogue(acknowledged);
  const [filter, setFilter] = useState("");
  const [openId, setOpenId] = useState<string | null>(null);
  const [read, setRead] = useState<OpenRead>(CLOSED);
  // Only the newest read may store its answer; leaving the tab makes every answer old.
  const sequence = useRef(0);
  useEffect(() => {
    // Mounted again (as React may do with the same state), reads count afresh.
    sequence.current = 0;
    return () => {
      sequence.current = -1;
    };
  }, []);

  const groups = useMemo(() => groupArtifacts(catalogue.list, filter), [catalogue.list, filter]);

  const readArtifact = useCallback(async (artifact: ArtifactInfo) => {
    setOpenId(artifact.id);
    setRead({ reading: true, error: null, page: null, expanded: new Set() });
    const mine = ++sequence.current;
    const release = busyTracker.markBusy("forensics-hub");
    try {
      const page = await invokeCommand<Wire>("read_forensic_artifact_page", {
        request: readRequestFor(artifact.id),
      });
      if (mine === sequence.current) setRead({ reading: false, error: null, page, expanded: new Set() });
    } catch (error) {
      if (mine === sequence.current) setRead({ reading: false, error: errorText(error), page: null, expanded: new Set() });
    } finally {
      release();
    }
  }, []);

  const close = useCallback(() => {
    setOpenId(null);
    setRead(CLOSED);
  }, []);

  const toggle = useCallback((recordId: string) => {
    setRead((r) => {
      const expanded = new Set(r.expanded);
      if (!expanded.delete(recordId)) expanded.add(recordId);
      return { ...r, expanded };
    });
  }, []);

  if (!acknowledged) {
    return (
      <ForensicsNotice
        onAcknowledge={() => {
          acknowledgeNotice();
          setAcknowledged(true);
        }}
      />
    );
  }

  return (
    <div className="forensics-page">
      <div className="single-scan-toolbar">
        <input
          type="search"
          className="forensics-filter"
          placeholder="Filter artifacts…"
          aria-label="Filter artifacts"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
      </div>
      {catalogue.loading ? (
        <div className="forensics-state">Loading artifact catalog…</div>
      ) : catalogue.error !== null ? (
        <div className="forensics-state forensics-state-error">{`Failed to load artifacts: ${catalogue.error}`}</div>
      ) : catalogue.list.length === 0 ? (
        <div className="forensics-state">
          No forensic artifacts are currently registered. The Tier 1 modules land progressively across v0.2.0 - keep an
          eye on the changelog.
        </div>
      ) : (
        <div className="forensics-grid">
          {groups.map(({ pillar, artifacts }) => (
            <section key={pillar.id} className="forensics-category" data-pillar={pillar.id}>
              <div className="forensics-pillar-header">
                <h3 className="forensics-category-heading">
                  <span aria-hidden="true">{pillarIcon(pillar)}</span>
                  {pillar.label}
                  <span className="forensics-pillar-count">{artifacts.length}</span>
                </h3>
                <div className="forensics-pillar-desc">{pillar.description}</div>
              </div>
              <div className="forensics-cards">
                {artifacts.map((artifact) => (
                  <ArtifactCard
                    key={artifact.id}
                    artifact={artifact}
                    open={artifact.id === openId ? read : null}
                    onRead={() => void readArtifact(artifact)}
                    onClose={close}
                    onToggle={toggle}
                  />
                ))}
              </div>
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
