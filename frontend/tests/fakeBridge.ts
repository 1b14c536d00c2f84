import { vi } from "vitest";
import type { BackendEvent, CorvantixTransport } from "../bridge/transport";

type Handler = (event: BackendEvent) => void;

/** Stands in for the desktop shell's injected object; `emit` plays a back-end event. */
export function installFakeBridge(
  answer: (name: string, args: Record<string, unknown>) => Promise<unknown> = () =>
    Promise.resolve(null),
) {
  const handlers = new Map<string, Set<Handler>>();
  const stops: Array<ReturnType<typeof vi.fn>> = [];
  const transport = {
    invoke: vi.fn(answer),
    listen: vi.fn((event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set<Handler>();
      set.add(handler);
      handlers.set(event, set);
      const stop = vi.fn(() => {
        set.delete(handler);
      });
      stops.push(stop);
      return stop;
    }),
  } satisfies CorvantixTransport;
  window.__CORVANTIX__ = transport;
  return {
    transport,
    stops,
    emit(event: string, payload: unknown) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
    },
    listenerCount: (event: string) => handlers.get(event)?.size ?? 0,
  };
}
