import { transport, type BackendEvent } from "./transport";

export type { BackendEvent } from "./transport";

export type UnlistenFn = () => void;

// Outside the desktop shell (a plain browser on the dev server) there is no back-end
// to reach; calls fail with this text instead of a TypeError.
const NOT_CONNECTED = "back-end not connected";

/**
 * Invokes one back-end command with one JSON object of arguments. Resolves with the
 * command's result (null for commands without one); rejects with the back-end's
 * error text unchanged. No retry, time-out or queue: one call is one request.
 */
export function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const t = transport();
  if (!t) return Promise.reject(NOT_CONNECTED);
  try {
    return t.invoke(name, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Listens to one named back-end event; the handler gets the event object with its
 * `payload`. Resolves with the function that stops listening.
 */
export function listenEvent<P = unknown>(
  name: string,
  handler: (event: BackendEvent<P>) => void,
): Promise<UnlistenFn> {
  const t = transport();
  if (!t) return Promise.reject(NOT_CONNECTED);
  try {
    return Promise.resolve(t.listen(name, handler as (event: BackendEvent) => void));
  } catch (error) {
    return Promise.reject(error);
  }
}
