import type { UpdateCheckResult } from "../bridge/types";

/** Window event whose detail is a `check_for_updates` answer; the update dialog opens on it. */
export const UPDATE_AVAILABLE_EVENT = "corvantix:update-available";

/** Sends the answer to the update dialog when it offers a newer version; answers whether it did. */
export function announceUpdate(answer: UpdateCheckResult | null | undefined): boolean {
  if (!answer || answer.available !== true) return false;
  window.dispatchEvent(new CustomEvent(UPDATE_AVAILABLE_EVENT, { detail: answer }));
  return true;
}
