import { useEffect, useRef } from "react";
import { listenEvent, type BackendEvent } from "./bridge";

/**
 * Follows one back-end event while the calling component is shown. The stop function
 * arrives after the listen call, so one that arrives after the component left is
 * called at once. A failed listen leaves the component without events; `onFailed`
 * hears of it while the component is still shown.
 */
export function useBackendEvent<P = unknown>(
  name: string,
  handler: (event: BackendEvent<P>) => void,
  onFailed?: (error: unknown) => void,
): void {
  const handlerRef = useRef(handler);
  const failedRef = useRef(onFailed);
  useEffect(() => {
    handlerRef.current = handler;
    failedRef.current = onFailed;
  });

  useEffect(() => {
    let left = false;
    let stop: (() => void) | null = null;
    listenEvent<P>(name, (event) => handlerRef.current(event)).then(
      (unlisten) => {
        if (left) unlisten();
        else stop = unlisten;
      },
      (error) => {
        if (!left) failedRef.current?.(error);
      },
    );
    return () => {
      left = true;
      stop?.();
    };
  }, [name]);
}
