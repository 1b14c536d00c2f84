import { useEffect, useRef } from "react";
import { listenEvent, type BackendEvent } from "./bridge";

/**
 * Follows one back-end event while the calling component is shown. The stop function
 * arrives after the listen call, so one that arrives after the component left is
 * called at once. A failed listen leaves the component without events.
 */
export function useBackendEvent<P = unknown>(
  name: string,
  handler: (event: BackendEvent<P>) => void,
): void {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });

  useEffect(() => {
    let left = false;
    let stop: (() => void) | null = null;
    listenEvent<P>(name, (event) => handlerRef.current(event)).then(
      (unlisten) => {
        if (left) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      left = true;
      stop?.();
    };
  }, [name]);
}
