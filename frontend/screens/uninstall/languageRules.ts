/** The Languages tab's records and pure rules. */

export interface LanguagePack {
  code: string;
  displayName: string;
  dirPath: string;
  sizeBytes: number;
  fileCount: number;
  active: boolean;
  systemDefault: boolean;
}

export interface LanguageFilesReport {
  entries: LanguagePack[];
  systemDefault?: string | null;
  totalBytes: number;
  idleBytes: number;
}

export interface LanguageRemoval {
  ok: boolean;
  message: string;
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** "-" for nothing, then B, whole KB, whole MB, GB with two decimals. */
export function formatLanguageSize(bytes: number): string {
  if (!(bytes > 0)) return "-";
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(0)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(0)} MB`;
  return `${(bytes / GB).toFixed(2)} GB`;
}

/** Why the row's Remove button is refused, or its plain tooltip. */
export function languageRemoveTooltip(entry: LanguagePack, onlyOne: boolean): string {
  if (entry.active) return "Active UI language - cannot remove";
  if (entry.systemDefault) return "System default - cannot remove";
  if (onlyOne) return "Only installed language - cannot remove";
  return "Remove this language pack via DISM";
}

export function languageConfirmMessage(code: string): string {
  return `This will run DISM (Remove-WindowsCapability) for every Language.* capability matching ${code}. The pack can be reinstalled from Settings → Time & Language → Language & region. UAC may prompt for elevation.`;
}
