import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";
import { errorText } from "./errorText";

/** One cache key's state. Entries are replaced, never changed, so a view can compare them. */
export interface PageDataEntry<T = unknown> {
  data: T | null;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  errorAt: number | null;
  loadedAt: number | null;
  inflight: Promise<T> | null;
  version: number;
}

export type PageDataLoader<T> = () => Promise<T>;
export type PageDataUpdate<T> = T | ((old: T | null) => T);

/** A failed load is not retried automatically until this much time has passed. */
export const STALE_ERROR_MS = 30_000;

const EMPTY: PageDataEntry = {
  data: null,
  loading: false,
  refreshing: false,
  error: null,
  errorAt: null,
  loadedAt: null,
  inflight: null,
  version: 0,
};

/**
 * List results shared by screens under "page:" keys. A newer load or a local
 * replacement wins over an older load that ends later: each load remembers the
 * version it started with and only writes while that version still stands.
 */
export class PageDataCache {
  private readonly entries = new Map<string, PageDataEntry>();
  private readonly subscribers = new Map<string, Set<() => void>>();

  constructor(private readonly now: () => number = Date.now) {}

  getEntry<T = unknown>(key: string): PageDataEntry<T> {
    let entry = this.entries.get(key);
    if (!entry) {
      entry = EMPTY;
      this.entries.set(key, entry);
    }
    return entry as PageDataEntry<T>;
  }

  subscribe(key: string, callback: () => void): () => void {
    let set = this.subscribers.get(key);
    if (!set) {
      set = new Set();
      this.subscribers.set(key, set);
    }
    set.add(callback);
    return () => {
      const current = this.subscribers.get(key);
      if (!current) return;
      current.delete(callback);
      if (current.size === 0) this.subscribers.delete(key);
    };
  }

  load<T>(key: string, loader: PageDataLoader<T>): Promise<T> {
    const start = this.getEntry<T>(key);
    const version = start.version + 1;
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(loader());
    } catch (error) {
      pending = Promise.reject(error);
    }
    this.replace(key, {
      ...start,
      version,
      loading: start.data === null,
      refreshing: start.data !== null,
      error: null,
      inflight: pending,
    });

    return pending.then(
      (data) => {
        if (this.isCurrent(key, version)) {
          this.replace(key, {
            ...this.getEntry<T>(key),
            data,
            loading: false,
            refreshing: false,
            error: null,
            errorAt: null,
            loadedAt: this.now(),
            inflight: null,
          });
        } else {
          this.forgetInflight(key, pending);
        }
        return data;
      },
      (error: unknown) => {
        if (this.isCurrent(key, version)) {
          this.replace(key, {
            ...this.getEntry<T>(key),
            loading: false,
            refreshing: false,
            error: errorText(error),
            errorAt: this.now(),
            inflight: null,
          });
        } else {
          this.forgetInflight(key, pending);
        }
        throw error;
      },
    );
  }

  setData<T>(key: string, update: PageDataUpdate<T>): void {
    const entry = this.getEntry<T>(key);
    const data =
      typeof update === "function"
        ? (update as (old: T | null) => T)(entry.data)
        : update;
    this.replace(key, { ...entry, data, version: entry.version + 1 });
  }

  /** True when a screen opening this key should load it by itself. */
  needsLoad(key: string): boolean {
    const entry = this.getEntry(key);
    if (entry.data !== null || entry.inflight !== null) return false;
    if (entry.error === null || entry.errorAt === null) return true;
    return this.now() - entry.errorAt > STALE_ERROR_MS;
  }

  private isCurrent(key: string, version: number): boolean {
    return this.getEntry(key).version === version;
  }

  // A dropped load is no longer running; without this a key whose data was set to
  // null meanwhile would never load by itself again.
  private forgetInflight(key: string, pending: Promise<unknown>): void {
    const entry = this.getEntry(key);
    if (entry.inflight === pending) this.entries.set(key, { ...entry, inflight: null });
  }

  private replace(key: string, entry: PageDataEntry): void {
    this.entries.set(key, entry);
    for (const callback of [...(this.subscribers.get(key) ?? [])]) callback();
  }
}

/** The page's one cache. */
export const pageDataCache = new PageDataCache();

export function loadPageData<T>(key: string, loader: PageDataLoader<T>): Promise<T> {
  return pageDataCache.load(key, loader);
}

export interface PageDataView<T> {
  data: T | null;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  reload: () => Promise<T>;
  setData: (update: PageDataUpdate<T>) => void;
}

/**
 * Binds the calling screen to one cache key while it is shown: redraws on every
 * change of the key's entry and loads the key when it has no data, no load runs and
 * no fresh error stands.
 */
export function watchPageData<T>(
  key: string,
  loader: PageDataLoader<T>,
  cache: PageDataCache = pageDataCache,
): PageDataView<T> {
  const loaderRef = useRef(loader);
  useEffect(() => {
    loaderRef.current = loader;
  });

  const subscribe = useCallback((callback: () => void) => cache.subscribe(key, callback), [cache, key]);
  const entry = useSyncExternalStore(subscribe, () => cache.getEntry<T>(key));

  useEffect(() => {
    if (cache.needsLoad(key)) {
      // The entry's `error` carries a failure; nobody else awaits this load.
      cache.load(key, () => loaderRef.current()).catch(() => {});
    }
  }, [cache, key]);

  const reload = useCallback(() => cache.load(key, () => loaderRef.current()), [cache, key]);
  const setData = useCallback(
    (update: PageDataUpdate<T>) => cache.setData(key, update),
    [cache, key],
  );

  return {
    data: entry.data,
    loading: entry.loading,
    refreshing: entry.refreshing,
    error: entry.error,
    reload,
    setData,
  };
}
