/** Entries on one page of the audit log. */
export const AUDIT_PAGE_SIZE = 50;

/** "2026-03-01T10:20:30.123456+01:00" reads "2026-03-01 10:20:30": no fraction, no zone. */
export function auditTime(ts: string): string {
  const cut = ts.indexOf(".");
  return (cut >= 0 ? ts.slice(0, cut) : ts).replace("T", " ");
}

/** A count of entries as the badges say it: "1 entry", "3 entries". */
export const entriesText = (count: number) => `${count} ${count === 1 ? "entry" : "entries"}`;

/** The export's default file name, dated in UTC. */
export function exportFileName(now: Date = new Date()): string {
  return `corvantix-audit-${now.toISOString().slice(0, 10)}.csv`;
}

/** The footer's "Showing a-b of t". */
export function showingText(offset: number, shown: number, total: number): string {
  return `Showing ${offset + 1}-${Math.min(offset + shown, total)} of ${total}`;
}
