import { pushToast } from "./toasts";

/** Writes text to the clipboard; rejects when the web view offers no clipboard or refuses. */
export function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard?.writeText) return Promise.reject(new Error("clipboard unavailable"));
  try {
    return clipboard.writeText(text);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Copies text and says how it went in a toast. */
export async function copyToClipboard(text: string): Promise<void> {
  try {
    await copyText(text);
    pushToast("Copied to clipboard", "success");
  } catch {
    pushToast("Copy failed", "error");
  }
}
