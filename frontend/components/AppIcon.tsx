import { useEffect, useState } from "react";
import { invokeCommand } from "../bridge/bridge";

// One icon cache for the whole page: every screen that shows program icons shares the
// outcomes and the four load slots, so a long list never floods the back-end.

const MAX_IN_FLIGHT = 4;

/** A loaded image as a data URL, or null when the path has no image. */
type Outcome = string | null;
type Subscriber = (outcome: Outcome) => void;

const outcomes = new Map<string, Outcome>();
const loading = new Set<string>();
const subscribers = new Map<string, Set<Subscriber>>();
const queue: string[] = [];
let running = 0;

function pump(): void {
  while (running < MAX_IN_FLIGHT && queue.length > 0) {
    const path = queue.shift() as string;
    running += 1;
    void load(path);
  }
}

async function load(path: string): Promise<void> {
  let outcome: Outcome = null;
  try {
    const answer = await invokeCommand<string | null>("app_icon_for", { path });
    outcome = typeof answer === "string" && answer !== "" ? answer : null;
  } catch {
    outcome = null; // a failure counts as no image and is not retried
  }
  outcomes.set(path, outcome);
  loading.delete(path);
  running -= 1;
  for (const notify of [...(subscribers.get(path) ?? [])]) notify(outcome);
  pump();
}

function request(path: string): void {
  if (outcomes.has(path) || loading.has(path)) return;
  loading.add(path);
  queue.push(path);
  pump();
}

function subscribe(path: string, notify: Subscriber): () => void {
  const set = subscribers.get(path) ?? new Set<Subscriber>();
  set.add(notify);
  subscribers.set(path, set);
  return () => {
    set.delete(notify);
    if (set.size === 0) subscribers.delete(path);
  };
}

/** Forgets every outcome; only tests call it, the page keeps one cache for its life. */
export function resetAppIconCache(): void {
  outcomes.clear();
  loading.clear();
  subscribers.clear();
  queue.length = 0;
  running = 0;
}

/** The tile's letter: the first character of the trimmed name in upper case, "?" for none. */
export function tileLetter(name: string): string {
  const first = [...name.trim()][0];
  return first === undefined ? "?" : first.toUpperCase();
}

/** The tile's hue: h = h * 31 + unit over the UTF-16 units, kept to signed 32 bits. */
export function tileHue(name: string): number {
  const text = name === "" ? "?" : name;
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h) % 360;
}

export interface AppIconProps {
  path?: string | null;
  name: string;
  size?: number;
}

/** The icon of an executable path, with a letter tile until (or unless) an image arrives. */
export function AppIcon({ path, name, size = 32 }: AppIconProps) {
  const key = path ?? "";
  const [outcome, setOutcome] = useState<Outcome>(() =>
    key !== "" && outcomes.has(key) ? (outcomes.get(key) as Outcome) : null,
  );

  useEffect(() => {
    if (key === "") {
      setOutcome(null);
      return undefined;
    }
    if (outcomes.has(key)) {
      setOutcome(outcomes.get(key) as Outcome);
      return undefined;
    }
    setOutcome(null);
    const stop = subscribe(key, setOutcome);
    request(key);
    return stop;
  }, [key]);

  if (outcome !== null) {
    return <img className="app-icon" src={outcome} width={size} height={size} alt="" />;
  }
  const hue = tileHue(name);
  return (
    <span
      className="app-icon app-icon-fallback"
      aria-hidden="true"
      style={{
        width: size,
        height: size,
        background: `linear-gradient(135deg, hsl(${hue} 70% 55%) 0%, hsl(${(hue + 40) % 360} 65% 45%) 100%)`,
      }}
    >
      {tileLetter(name)}
    </span>
  );
}
