import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { SegmentedTabs } from "../../components/SegmentedTabs";
import { pushToast } from "../../components/toasts";
import {
  ASK_AI_SYSTEM,
  buildAskPrompt,
  collectAskRows,
  egressKey,
  filterEstablished,
  filterListening,
  groupByProcess,
  listeningKey,
  readAskAnswer,
  type EgressConnection,
  type ListeningEndpoint,
  type NetworkTab,
} from "./networkRules";

/** How often "Auto-refresh" loads the tab again. */
export const AUTO_REFRESH_MS = 5_000;

const TABS = [
  { id: "established", label: "Established" },
  { id: "listening", label: "Listening" },
] as const;

const SUBTITLES: Record<NetworkTab, string> = {
  established: "Active outbound TCP connections, grouped by process. Loopback and link-local are filtered out.",
  listening: "Local TCP and UDP sockets that are accepting connections. Useful for spotting unexpected services.",
};

const PLACEHOLDERS: Record<NetworkTab, string> = {
  established: "Filter by process, IP, or port…",
  listening: "Filter by process, address, port, or protocol…",
};

interface OllamaStatus {
  running?: boolean;
  recommended?: string | null;
}

interface OllamaAnswer {
  ok: boolean;
  answer?: string;
  error?: string | null;
}

type Descriptions = Record<NetworkTab, Record<string, string>>;

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

function Description({ text }: { text: string | undefined }) {
  return text ? <span className="net-desc">{text}</span> : <span className="net-desc net-desc-none">-</span>;
}

/** Outbound connections and listening sockets, grouped by process. */
export function NetworkPage() {
  const [tab, setTab] = useState<NetworkTab>("established");
  const [established, setEstablished] = useState<EgressConnection[]>([]);
  const [listening, setListening] = useState<ListeningEndpoint[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [autoRefresh, setAutoRefresh] = useState(false);
  const [filter, setFilter] = useState("");
  const [model, setModel] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [descriptions, setDescriptions] = useState<Descriptions>({ established: {}, listening: {} });
  const mounted = useRef(true);
  // The lists as last answered, for the assistant's handler across awaits.
  const lists = useRef({ established, listening });
  lists.current = { established, listening };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async (which: NetworkTab) => {
    setLoading(true);
    setError(null);
    try {
      if (which === "established") {
        const answer = await api.listNetworkEgress();
        if (mounted.current) setEstablished(Array.isArray(answer) ? (answer as EgressConnection[]) : []);
      } else {
        const answer = await api.listNetworkListening();
        if (mounted.current) setListening(Array.isArray(answer) ? (answer as ListeningEndpoint[]) : []);
      }
    } catch (failure) {
      const text = errorText(failure);
      if (mounted.current) setError(text);
      pushToast(`Failed: ${text}`, "error");
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(tab);
  }, [tab, load]);

  useEffect(() => {
    if (!autoRefresh) return;
    const timer = setInterval(() => void load(tab), AUTO_REFRESH_MS);
    return () => clearInterval(timer);
  }, [autoRefresh, tab, load]);

  useEffect(() => {
    api.ollamaStatus().then(
      (answer) => {
        const status = (answer ?? {}) as OllamaStatus;
        if (mounted.current && status.running === true && typeof status.recommended === "string" && status.recommended) {
          setModel(status.recommended);
        }
      },
      () => {},
    );
  }, []);

  const askAi = async () => {
    if (model === null) {
      pushToast("AI not available - start Ollama in Settings", "error");
      return;
    }
    const askedTab = tab;
    const rows = collectAskRows(askedTab, lists.current.established, lists.current.listening, descriptions[askedTab]);
    if (rows.length === 0) {
      pushToast("All visible rows already have AI descriptions", "success");
      return;
    }
    setAsking(true);
    try {
      const reply = (await api.ollamaGenerate(model, buildAskPrompt(askedTab, rows), ASK_AI_SYSTEM)) as OllamaAnswer;
      if (!reply?.ok) throw new Error(reply?.error || "Ollama error");
      const { descriptions: found, count } = readAskAnswer(reply.answer ?? "");
      if (mounted.current) {
        setDescriptions((d) => ({ ...d, [askedTab]: { ...d[askedTab], ...Object.fromEntries(found) } }));
      }
      pushToast(`AI described ${count} ${count === 1 ? "service" : "services"}`, "success");
    } catch (failure) {
      pushToast(`Ask AI failed: ${errorText(failure)}`, "error");
    } finally {
      if (mounted.current) setAsking(false);
    }
  };

  const tabDescriptions = descriptions[tab];
  const hasDescriptions = Object.keys(tabDescriptions).length > 0;
  const whole = tab === "established" ? established.length : listening.length;
  const egressGroups = useMemo(() => groupByProcess(filterEstablished(established, filter)), [established, filter]);
  const listenGroups = useMemo(() => groupByProcess(filterListening(listening, filter)), [listening, filter]);

  let body;
  if (!loading && error !== null && established.length === 0 && listening.length === 0) {
    body = (
      <EmptyState
        icon="⚠️"
        title="Couldn't read network state"
        body={error}
        action={
          <button type="button" className="btn ghost" onClick={() => void load(tab)}>
            Try again
          </button>
        }
      />
    );
  } else if (tab === "established") {
    const columns = `1.6fr 0.6fr 0.6fr 0.5fr${hasDescriptions ? " 1.7fr" : ""}`;
    body =
      !loading && established.length === 0 ? (
        <EmptyState icon="🌐" title="No outbound connections" body="Nothing on this machine is currently talking to a remote host." />
      ) : (
        egressGroups.map((group) => (
          <Section key={group.name} title={group.name} meta={<Pill tone="muted">{plural(group.rows.length, "connection")}</Pill>}>
            <div className="net-table">
              <div className="net-row net-head" style={{ gridTemplateColumns: columns }}>
                <span>Remote Address</span>
                <span>Port</span>
                <span>Local Port</span>
                <span>PID</span>
                {hasDescriptions && <span>Description (AI)</span>}
              </div>
              {group.rows.map((c, i) => (
                <div key={`${c.remoteAddress}:${c.remotePort}:${c.localPort}:${i}`} className="net-row" style={{ gridTemplateColumns: columns }}>
                  <span className="mono">{c.remoteAddress}</span>
                  <span className="mono">{c.remotePort}</span>
                  <span className="mono">{c.localPort}</span>
                  <span className="mono">{c.pid}</span>
                  {hasDescriptions && <Description text={tabDescriptions[egressKey(c)]} />}
                </div>
              ))}
            </div>
          </Section>
        ))
      );
  } else {
    const columns = hasDescriptions ? "1.2fr 0.5fr 0.5fr 0.5fr 1.6fr" : "1.4fr 0.6fr 0.6fr 0.6fr 0.6fr";
    body =
      !loading && listening.length === 0 ? (
        <EmptyState icon="📡" title="No listening sockets" body="No local services are accepting connections right now." />
      ) : (
        listenGroups.map((group) => {
          const tcp = group.rows.filter((e) => e.protocol === "TCP").length;
          const udp = group.rows.filter((e) => e.protocol === "UDP").length;
          return (
            <Section
              key={group.name}
              title={group.name}
              meta={
                <>
                  <Pill tone="muted">{plural(group.rows.length, "socket")}</Pill>
                  {tcp > 0 && <Pill tone="muted">{tcp} TCP</Pill>}
                  {udp > 0 && <Pill tone="muted">{udp} UDP</Pill>}
                </>
              }
            >
              <div className="net-table">
                <div className="net-row net-head" style={{ gridTemplateColumns: columns }}>
                  <span>Local Address</span>
                  <span>Port</span>
                  <span>Protocol</span>
                  <span>PID</span>
                  <span>{hasDescriptions ? "Description (AI)" : ""}</span>
                </div>
                {group.rows.map((e, i) => (
                  <div key={`${e.localAddress}:${e.localPort}:${e.protocol}:${i}`} className="net-row" style={{ gridTemplateColumns: columns }}>
                    <span className="mono">{e.localAddress}</span>
                    <span className="mono">{e.localPort}</span>
                    <span className="mono">{e.protocol}</span>
                    <span className="mono">{e.pid}</span>
                    {hasDescriptions ? <Description text={tabDescriptions[listeningKey(e)]} /> : <span />}
                  </div>
                ))}
              </div>
            </Section>
          );
        })
      );
  }

  return (
    <div className="page net-page">
      <PageHeader
        icon="🌐"
        title="Network"
        subtitle={SUBTITLES[tab]}
        badge={whole > 0 ? `${whole} ${tab === "established" ? "connections" : "sockets"}` : undefined}
        actions={
          <>
            <label className="net-auto">
              <input type="checkbox" checked={autoRefresh} onChange={(e) => setAutoRefresh(e.target.checked)} />
              Auto-refresh
            </label>
            <button type="button" className="btn ghost" disabled={loading} onClick={() => void load(tab)}>
              {loading ? "Reading…" : "Refresh"}
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={model === null || asking || loading}
              title={model !== null ? `Use ${model} to describe each service` : "Start Ollama in Settings to enable AI"}
              onClick={() => void askAi()}
            >
              {asking ? "Asking AI…" : "✨ Ask AI"}
            </button>
          </>
        }
      />
      <SegmentedTabs tabs={TABS} active={tab} onChange={(id) => setTab(id as NetworkTab)} />
      <div className="tab-toolbar">
        <input
          className="search-input net-filter"
          type="search"
          value={filter}
          placeholder={PLACEHOLDERS[tab]}
          aria-label={PLACEHOLDERS[tab]}
          onChange={(e) => setFilter(e.target.value)}
        />
      </div>
      {body}
    </div>
  );
}
