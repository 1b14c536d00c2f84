import { useEffect, useRef, type RefObject } from "react";

/** True while the calling component is shown: late answers check it before they touch its state. */
export function useShown(): RefObject<boolean> {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}
