import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";

export type ToastKind = "success" | "error" | "info" | "warning";

export interface ToastMessage {
  id: number;
  title?: string;
  text: ReactNode;
  kind: ToastKind;
}

export interface ToastInput {
  title?: string;
  text: ReactNode;
  kind?: ToastKind;
}

export const TOAST_MS = 3_600;
export const ERROR_TOAST_MS = 5_200;

const ICONS: Record<ToastKind, string> = {
  success: "✓",
  error: "✕",
  info: "i",
  warning: "!",
};

let nextToastId = 1;
const hosts = new Set<(toast: ToastMessage) => void>();

/**
 * Shows a toast on whichever stack is mounted; one pushed while none is mounted is
 * lost. A text alone, or a record without kind, is a success toast.
 */
export function pushToast(input: ToastInput): void;
export function pushToast(text: ReactNode, kind?: ToastKind): void;
export function pushToast(input: ToastInput | ReactNode, kind?: ToastKind): void {
  const record = isToastInput(input) ? input : { text: input, kind };
  const toast: ToastMessage = {
    id: nextToastId++,
    text: record.text,
    kind: record.kind ?? "success",
    ...(record.title !== undefined && { title: record.title }),
  };
  for (const host of [...hosts]) host(toast);
}

function isToastInput(value: unknown): value is ToastInput {
  return (
    typeof value === "object" &&
    value !== null &&
    !Array.isArray(value) &&
    "text" in value &&
    !("$$typeof" in value)
  );
}

/**
 * Shows `lead` and the error as an error toast once per new error of a list load; the
 * same error standing on is not told again, and a load that worked forgets it.
 */
export function useLoadErrorToast(error: string | null, lead: string): void {
  const told = useRef<string | null>(null);
  useEffect(() => {
    if (error === null) {
      told.current = null;
      return;
    }
    if (error === told.current) return;
    told.current = error;
    pushToast(`${lead}${error}`, "error");
  }, [error, lead]);
}

/** The stack of shown toasts, mounted once at the root of the page. */
export function ToastStack() {
  const [toasts, setToasts] = useState<ToastMessage[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const remove = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((t) => t.id !== id));
  }, []);

  useEffect(() => {
    const pending = timers.current;
    const host = (toast: ToastMessage) => {
      setToasts((list) => [...list, toast]);
      const ms = toast.kind === "error" ? ERROR_TOAST_MS : TOAST_MS;
      pending.set(
        toast.id,
        setTimeout(() => remove(toast.id), ms),
      );
    };
    hosts.add(host);
    return () => {
      hosts.delete(host);
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, [remove]);

  return (
    <div className="toast-stack" aria-live="polite" aria-atomic="false">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast-${toast.kind}`} role="status">
          <span className="toast-icon" aria-hidden="true">
            {ICONS[toast.kind]}
          </span>
          <div className="toast-text">
            {toast.title ? <div className="toast-title">{toast.title}</div> : null}
            <div className={toast.title ? "toast-body" : "toast-body toast-body-only"}>
              {toast.text}
            </div>
          </div>
          <button
            type="button"
            className="toast-dismiss"
            aria-label="Dismiss"
            onClick={() => remove(toast.id)}
          >
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}
