import { useEffect, useRef } from "react";
import { pushToast } from "./toasts";

/**
 * Toasts each new load error of a list screen once, behind `lead` ("Failed: " and the
 * like); the same error standing across redraws is not toasted again, and a success in
 * between makes a later identical error new.
 */
export function useLoadErrorToast(error: string | null, lead: string): void {
  const toasted = useRef<string | null>(null);
  useEffect(() => {
    if (error === null) {
      toasted.current = null;
      return;
    }
    if (error === toasted.current) return;
    toasted.current = error;
    pushToast(`${lead}${error}`, "error");
  }, [error, lead]);
}
