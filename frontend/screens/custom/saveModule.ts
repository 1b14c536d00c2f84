// What a press of "Update module" / "Save module" or "Save as new" sends, or why it sends nothing.

import { draftToManifest, slugifyModuleName, validateDraft, type ModuleDraft } from "./moduleDraft";

export type SaveMode = "update" | "save-as";
export type BuilderMode = "form" | "json";

export interface SaveRequest {
  mode: SaveMode;
  builderMode: BuilderMode;
  draft: ModuleDraft;
  rawText: string;
  /** Id of the module being edited; null for a new one. */
  editedId: string | null;
  powerShellAllowed: boolean;
}

export type SavePlan =
  /** Raw-mode problems are shown under the text area, form-mode ones as toasts. */
  | { ok: false; inline: boolean; message: string }
  | { ok: true; manifestJson: string; id: string; newId: string | null };

function refuse(inline: boolean, message: string): SavePlan {
  return { ok: false, inline, message };
}

function nonEmptyText(value: unknown): boolean {
  return typeof value === "string" && value !== "";
}

function planRaw(req: SaveRequest): SavePlan {
  let parsed: unknown;
  try {
    parsed = JSON.parse(req.rawText);
  } catch (err) {
    return refuse(true, "Invalid JSON: " + (err instanceof Error ? err.message : String(err)));
  }
  const obj = typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  if (!obj || !nonEmptyText(obj.id) || !nonEmptyText(obj.name) || !nonEmptyText(obj.engine))
    return refuse(true, "Manifest must include id, name, engine.");
  if (obj.engine === "powershell" && !req.powerShellAllowed)
    return refuse(
      true,
      "PowerShell engine is disabled. Enable it under Settings → Advanced → Allow PowerShell modules before saving.",
    );
  let newId: string | null = null;
  if (req.mode === "save-as") {
    newId = slugifyModuleName(obj.name as string);
    if (newId === "") return refuse(true, "Name must contain at least one letter or digit to derive an id.");
    if (newId === req.editedId)
      return refuse(true, "Change the name first - 'Save as new' would overwrite the original at the same id.");
    obj.id = newId;
  }
  return { ok: true, manifestJson: JSON.stringify(obj), id: obj.id as string, newId };
}

function planForm(req: SaveRequest): SavePlan {
  const problem = validateDraft(req.draft);
  if (problem) return refuse(false, problem);
  if (req.draft.engineType === "powershell" && !req.powerShellAllowed)
    return refuse(false, "PowerShell modules are disabled. Enable them under Settings → Advanced.");
  let forcedId: string | undefined = req.editedId ?? undefined;
  let newId: string | null = null;
  if (req.mode === "save-as") {
    newId = slugifyModuleName(req.draft.name);
    if (newId === "") return refuse(false, "Name must contain at least one letter or digit");
    if (newId === req.editedId) return refuse(false, "Change the name first - 'Save as new' would overwrite the original.");
    forcedId = newId;
  }
  const manifest = draftToManifest(req.draft, forcedId);
  return { ok: true, manifestJson: JSON.stringify(manifest), id: manifest.id as string, newId };
}

export function planSave(req: SaveRequest): SavePlan {
  return req.builderMode === "json" ? planRaw(req) : planForm(req);
}

/** The indented manifest of the raw mode; empty when the draft cannot be built. */
export function rawManifestText(draft: ModuleDraft, editedId: string | null): string {
  try {
    return JSON.stringify(draftToManifest(draft, editedId ?? undefined), null, 2);
  } catch {
    return "";
  }
}

/** Toast text of a successful save. */
export function savedToast(mode: SaveMode, editing: boolean): string {
  if (mode === "save-as") return "Saved as new module";
  return editing ? "Updated module" : "Saved module";
}
