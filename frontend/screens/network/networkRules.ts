// The Network screen's pure rules: the filters, grouping by process, and the assistant's
// request and answer.

export interface EgressConnection {
  pid: number;
  process: string;
  remoteAddress: string;
  remotePort: number;
  state: string;
  localPort: number;
}

export interface ListeningEndpoint {
  pid: number;
  process: string;
  localAddress: string;
  localPort: number;
  protocol: string;
}

export type NetworkTab = "established" | "listening";

export const processLabel = (row: { pid: number; process: string }) => row.process || `pid ${row.pid}`;

export function filterEstablished(list: readonly EgressConnection[], filter: string): EgressConnection[] {
  const q = filter.trim().toLowerCase();
  if (q === "") return [...list];
  return list.filter(
    (c) =>
      c.process.toLowerCase().includes(q) ||
      c.remoteAddress.toLowerCase().includes(q) ||
      String(c.remotePort).includes(q),
  );
}

export function filterListening(list: readonly ListeningEndpoint[], filter: string): ListeningEndpoint[] {
  const q = filter.trim().toLowerCase();
  if (q === "") return [...list];
  return list.filter(
    (e) =>
      e.process.toLowerCase().includes(q) ||
      e.localAddress.toLowerCase().includes(q) ||
      String(e.localPort).includes(q) ||
      e.protocol.toLowerCase().includes(q),
  );
}

export interface ProcessGroup<T> {
  name: string;
  rows: T[];
}

/** Groups by process name (or "pid N"), largest first; equal sizes keep first-met order. */
export function groupByProcess<T extends { pid: number; process: string }>(rows: readonly T[]): ProcessGroup<T>[] {
  const groups = new Map<string, T[]>();
  for (const row of rows) {
    const name = processLabel(row);
    const list = groups.get(name);
    if (list) list.push(row);
    else groups.set(name, [row]);
  }
  // Array.prototype.sort is stable.
  return [...groups.entries()].map(([name, list]) => ({ name, rows: list })).sort((a, b) => b.rows.length - a.rows.length);
}

export const serviceDescriptionKey = (process: string, port: number, protocol: string) =>
  `${process.toLowerCase()}|${port}|${protocol}`;

export const egressKey = (c: EgressConnection) => serviceDescriptionKey(processLabel(c), c.remotePort, "TCP");
export const listeningKey = (e: ListeningEndpoint) => serviceDescriptionKey(processLabel(e), e.localPort, e.protocol);

export interface NetworkRow {
  key: string;
  process: string;
  port: number;
  protocol: string;
}

/** The rows to ask about: the tab's whole list, each key once, none already described. */
export function collectAskRows(
  tab: NetworkTab,
  established: readonly EgressConnection[],
  listening: readonly ListeningEndpoint[],
  described: Readonly<Record<string, string>>,
): NetworkRow[] {
  const candidates: NetworkRow[] =
    tab === "established"
      ? established.map((c) => ({ key: egressKey(c), process: processLabel(c), port: c.remotePort, protocol: "TCP" }))
      : listening.map((e) => ({ key: listeningKey(e), process: processLabel(e), port: e.localPort, protocol: e.protocol }));
  const seen = new Set<string>();
  const rows: NetworkRow[] = [];
  for (const row of candidates) {
    if (seen.has(row.key) || Object.hasOwn(described, row.key)) continue;
    seen.add(row.key);
    rows.push(row);
  }
  return rows;
}

export const ASK_AI_SYSTEM =
  'You are a Windows networking expert. For each row, give a single short (under 90 chars) plain-English description of what the service most likely does on that port. Do not invent specifics. If unsure, say \'Unknown service\'. Respond with ONLY a JSON array of {"key":string,"description":string} - no markdown, no preamble.';

export function buildAskPrompt(tab: NetworkTab, rows: readonly NetworkRow[]): string {
  const portKind = tab === "established" ? "remote port (outbound)" : "local listening port";
  const body = JSON.stringify(rows.map((r) => ({ key: r.key, process: r.process, port: r.port, protocol: r.protocol })));
  return `Each row is {process, port, protocol} where port is a ${portKind}.\nRows:\n${body}`;
}

/** The answer without a surrounding code fence. */
export function stripCodeFence(answer: string): string {
  return answer
    .trim()
    .replace(/^```(?:json)?\s*/i, "")
    .replace(/```$/, "")
    .trim();
}

export interface AskAnswer {
  /** Usable elements as [key, trimmed description]. */
  descriptions: Array<[string, string]>;
  /** Every element of the answer, usable or not. */
  count: number;
}

/** Reads the assistant's answer; throws the JSON reader's error when it is not JSON. */
export function readAskAnswer(answer: string): AskAnswer {
  const value: unknown = JSON.parse(stripCodeFence(answer));
  if (!Array.isArray(value)) return { descriptions: [], count: 0 };
  const descriptions: Array<[string, string]> = [];
  for (const element of value) {
    if (element === null || typeof element !== "object") continue;
    const { key, description } = element as { key?: unknown; description?: unknown };
    if (typeof key === "string" && typeof description === "string") descriptions.push([key, description.trim()]);
  }
  return { descriptions, count: value.length };
}
