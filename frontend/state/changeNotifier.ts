import { useCallback, useSyncExternalStore } from "react";

/**
 * The shape shared by the page-wide stores: `subscribe` answers the function that
 * removes the listener, `getSnapshot` a counter raised on every change, `emit`
 * raises it and calls the listeners in the order they subscribed.
 */
export class ChangeNotifier {
  private readonly listeners = new Set<() => void>();
  private version = 0;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly getSnapshot = (): number => this.version;

  emit(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}

export interface Watchable {
  subscribe: (listener: () => void) => () => void;
  getSnapshot: () => number;
}

/** Redraws the calling component whenever the store's counter moves. */
export function useStoreVersion(store: Watchable): number {
  // Called through the store, so stores whose methods need `this` work too.
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const getSnapshot = useCallback(() => store.getSnapshot(), [store]);
  return useSyncExternalStore(subscribe, getSnapshot);
}
