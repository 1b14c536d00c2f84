/** The text a screen shows for a failure: the value's `message` when it has one, else the value as text. */
export function errorText(error: unknown): string {
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}
