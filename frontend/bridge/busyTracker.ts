/** Counts running background work per page id, for the sidebar and the activity drawer. */
export class BusyTracker {
  // A Map keeps insertion order, which is the order in which pages became busy.
  private readonly counts = new Map<string, number>();
  private readonly listeners = new Set<() => void>();
  private snapshot = 0;

  /** Adds one running work to the page; the answer takes that one work away again. */
  markBusy(pageId: string): () => void {
    this.counts.set(pageId, (this.counts.get(pageId) ?? 0) + 1);
    this.emit();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const old = this.counts.get(pageId) ?? 0;
      if (old <= 1) this.counts.delete(pageId);
      else this.counts.set(pageId, old - 1);
      this.emit();
    };
  }

  isBusy(pageId: string): boolean {
    return (this.counts.get(pageId) ?? 0) > 0;
  }

  busyPages(): string[] {
    return [...this.counts.keys()];
  }

  /** The number of busy pages, not of works. */
  totalBusy(): number {
    return this.counts.size;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  getSnapshot(): number {
    return this.snapshot;
  }

  emit(): void {
    this.snapshot += 1;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's one tracker. */
export const busyTracker = new BusyTracker();
