import { invokeCommand } from "./bridge";

// The window's file dialogs, reached as framework commands through the same bridge as
// the back-end's commands. A cancelled dialog answers null.

export interface DialogFilter {
  name: string;
  /** Without the dot; "*" for any file. */
  extensions: string[];
}

interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
}

function openDialog(options: OpenDialogOptions): Promise<unknown> {
  return invokeCommand("dialog:open", { options });
}

/** Lets the user choose one folder; answers its path, or null when the dialog was cancelled. */
export async function pickFolder(title?: string): Promise<string | null> {
  const chosen = await openDialog({
    directory: true,
    multiple: false,
    ...(title !== undefined && { title }),
  });
  return typeof chosen === "string" ? chosen : null;
}

/** Lets the user choose several folders; answers their paths, none when the dialog was cancelled. */
export async function pickFolders(title?: string): Promise<string[]> {
  const chosen = await openDialog({
    directory: true,
    multiple: true,
    ...(title !== undefined && { title }),
  });
  if (typeof chosen === "string") return [chosen];
  return Array.isArray(chosen) ? chosen.filter((p): p is string => typeof p === "string") : [];
}

/** Lets the user choose where to save; answers the path, or null when the dialog was cancelled. */
export async function pickSavePath(defaultPath: string, filter: DialogFilter): Promise<string | null> {
  const chosen = await invokeCommand("dialog:save", { options: { defaultPath, filters: [filter] } });
  return typeof chosen === "string" ? chosen : null;
}

/** Lets the user choose one file; answers its path, or null when the dialog was cancelled. */
export async function pickFile(filter?: DialogFilter): Promise<string | null> {
  const chosen = await openDialog({ multiple: false, ...(filter !== undefined && { filters: [filter] }) });
  return typeof chosen === "string" ? chosen : null;
}
