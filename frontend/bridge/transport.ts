// The object the desktop shell injects into the page at document start. Only the
// bridge module reads it; screens go through `invokeCommand`, `listenEvent` and `api`.

/** A back-end event as a listener receives it; `payload` is the event's JSON unchanged. */
export interface BackendEvent<P = unknown> {
  event: string;
  payload: P;
}

export interface CorvantixTransport {
  /** Resolves with the command's JSON result; rejects with the back-end's error text. */
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` once per event of that name; answers the function that stops it. */
  listen(event: string, handler: (event: BackendEvent) => void): () => void;
}

declare global {
  interface Window {
    __CORVANTIX__?: CorvantixTransport;
  }
}

export function transport(): CorvantixTransport | undefined {
  return window.__CORVANTIX__;
}
