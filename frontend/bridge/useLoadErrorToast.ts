import { useEffect, useRef } from "react";
import { pushToast } from "../components/toasts";

/** Shows an error toast of `lead` + the load error once per new error of a page data entry. */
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
