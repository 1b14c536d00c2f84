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

// Without the clipboard's text interface: a hidden text field and the copy command.
export function copyThroughTextField(text: string): void {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.appendChild(field);
  try {
    field.select();
    if (!document.execCommand("copy")) throw new Error("copy command refused");
  } finally {
    field.remove();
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
