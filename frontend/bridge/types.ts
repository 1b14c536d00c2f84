// Records the back-end answers, as the page reads them.

/** A scan path: its text, or the text with the display group of what is found under it. */
export type PathSpec = string | { path: string; group?: string | null; icon?: string | null };

export interface ScanBlock {
  paths: PathSpec[];
  include?: string[] | null;
  exclude?: string[] | null;
  recursive?: boolean | null;
  // Listed manifests carry the filters in snake case, the builder writes camel case.
  older_than_days?: number | null;
  min_size_bytes?: number | null;
  olderThanDays?: number | null;
  minSizeBytes?: number | null;
}

export interface RegistryBlock {
  hive: string;
  keyPath: string;
  recursive?: boolean | null;
  maxDepth?: number | null;
  valueNamePattern?: string | null;
  valueDataPattern?: string | null;
  olderThanDays?: number | null;
  returnKeys?: boolean | null;
}

export interface DuplicatesBlock {
  paths: string[];
  include?: string[] | null;
  exclude?: string[] | null;
  minSizeBytes?: number | null;
  maxFiles?: number | null;
}

export interface ContentBlock {
  paths: string[];
  include?: string[] | null;
  exclude?: string[] | null;
  pattern: string;
  maxFileBytes?: number | null;
  maxFiles?: number | null;
}

export interface WhenBlock {
  pathExists?: string | null;
  registryKey?: string | null;
  processRunning?: string | null;
}

export type CleanLevel = "off" | "safe" | "all";

export interface ModuleAction {
  id: string;
  label: string;
  description?: string | null;
  defaultClean?: CleanLevel | null;
}

/** One module of the catalogue, as `list_modules` lists it. */
export interface Manifest {
  id: string;
  name: string;
  category: string;
  icon: string;
  description: string;
  safety: string;
  engine: string;
  builtin: boolean;
  scan?: ScanBlock | null;
  registry?: RegistryBlock | null;
  duplicates?: DuplicatesBlock | null;
  content?: ContentBlock | null;
  script?: string | null;
  when?: WhenBlock | null;
  actions?: ModuleAction[] | null;
}

export interface ModuleMeta {
  lastRunAt: string;
  lastItems: number;
  lastBytes: number;
  lastDurationMs: number;
}

export type ScanItemKind =
  | "file"
  | "registry-key"
  | "registry-value"
  | "pnp-device"
  | "firewall-rule";

export interface ScanItem {
  id: string;
  path: string;
  size: number;
  last_accessed: string | null;
  last_modified: string | null;
  group: string;
  group_icon: string | null;
  kind: ScanItemKind;
  value_name: string | null;
  meta: Record<string, unknown>;
}

export interface ScanResult {
  module_id: string;
  module_name: string;
  items: ScanItem[];
  total_size: number;
  elapsed_ms: number;
}

/** Payload of "scan://progress". */
export interface ScanProgress {
  moduleId: string;
  moduleName: string;
  phase: "started" | "scanning" | "completed";
  items: number;
  bytes: number;
  durationMs: number;
  currentPath?: string;
}

export interface DeleteRequest {
  path: string;
  kind: ScanItemKind;
  valueName: string | null;
}

export interface DeleteResult {
  path: string;
  ok: boolean;
  error: string | null;
  bytes: number;
}

/** One Windows user profile, as `list_old_profiles` lists it. */
export interface UserProfile {
  userName: string;
  path: string;
  sizeBytes: number;
  /** Local time "yyyy-MM-dd HH:mm:ss", null when never used. */
  lastUse: string | null;
  /** 999 when never used. */
  daysSinceUse: number;
  isSpecial: boolean;
  isLoaded: boolean;
}

export interface EmptyFolder {
  path: string;
  depth: number;
}

/** The answer of `find_empty_folders`. */
export interface EmptyFoldersResult {
  root: string;
  folders: EmptyFolder[];
  scanned: number;
  elapsedMs: number;
  cancelled: boolean;
}

export interface ScanRun {
  ts: string;
  modulesRun: number;
  totalItems: number;
  totalBytes: number;
  deletedItems: number;
  deletedBytes: number;
  durationMs: number;
  source: string;
}

/** One part of the smart score, with the page that improves it. */
export interface SmartSubscore {
  id: string;
  label: string;
  score: number;
  detail: string;
  deeplink: string;
}

/** The answer of `smart_score`. */
export interface SmartScore {
  overall: number;
  computedAt: string;
  subscores: SmartSubscore[];
}

/** The Windows tool a health card suggests; `target` goes back to `run_health_action` unchanged. */
export interface HealthAction {
  label: string;
  kind: "uri" | "shell" | string;
  target: string;
}

/** One probe's finding in a health snapshot (the fields the page reads). */
export interface HealthMetric {
  id: string;
  label: string;
  icon: string;
  status: "ok" | "warn" | "bad" | "unknown";
  value: string;
  detail: string;
  progress?: number | null;
  action?: HealthAction | null;
  /** Present only when the probe decided it; false for a battery on a desktop. */
  applicable?: boolean;
}

/** The answer of `get_health_snapshot`. */
export interface HealthSnapshot {
  generatedAt: string;
  metrics: HealthMetric[];
}

export interface DriveSpace {
  letter: string;
  totalBytes: number;
  freeBytes: number;
  isSystem: boolean;
}

/** The answer of `get_disk_space`. */
export interface DiskSpaceReport {
  systemDrive: DriveSpace | null;
  drives: DriveSpace[];
}

/** The answer of `create_restore_point`. */
export interface RestorePointAnswer {
  ok: boolean;
  message: string;
  createdAt?: string | null;
}

export interface NotificationEntry {
  kind:
    | "pipeline-run-complete"
    | "pipeline-run-cancelled"
    | "pipeline-run-failed"
    | "pipeline-missing";
  timestamp: string;
  pipelineId: string;
  pipelineName: string;
  runId: string | null;
  title: string;
  body: string;
}

export interface UpdateCheckResult {
  available: boolean;
  latestVersion: string;
  currentVersion: string;
  notes: string;
  publishedAt: string;
  assetUrl: string;
  assetName: string;
  htmlUrl: string;
  expectedSha256Url: string;
}

/** The answer of a finished child-process run (maintenance task, package upgrade). */
export interface ToolRunResult {
  taskId: string;
  exitCode: number;
  ok: boolean;
  cancelled: boolean;
}

export type PipelineSchedule =
  | { kind: "off" }
  | { kind: "daily"; hour: number; minute: number }
  | { kind: "weekly"; hour: number; minute: number; days_of_week: number[] }
  | { kind: "monthly"; hour: number; minute: number; day_of_month: number }
  | { kind: "cron"; expression: string };

export interface PipelineStep {
  moduleId: string;
  clean?: "off" | "safe" | "all";
  actionId?: string;
  stopOnError?: boolean;
}

export interface Pipeline {
  id: string;
  name: string;
  description: string;
  icon: string;
  steps: PipelineStep[];
  builtin: boolean;
  schedule: PipelineSchedule;
  createdAt?: string;
  updatedAt?: string;
}

export interface PipelineStepReport {
  moduleId: string;
  moduleName: string;
  itemsFound: number;
  bytesFound: number;
  itemsCleaned: number;
  bytesCleaned: number;
  durationMs: number;
  error?: string;
  skipped: boolean;
}

export interface PipelineRunReport {
  runId: string;
  pipelineId: string;
  pipelineName: string;
  startedAt: string;
  finishedAt: string;
  steps: PipelineStepReport[];
  totalItemsFound: number;
  totalBytesFound: number;
  totalItemsCleaned: number;
  totalBytesCleaned: number;
  cancelled: boolean;
}

/** One line of the audit log. */
export interface AuditEntry {
  /** Local time, RFC 3339. */
  ts: string;
  action: string;
  target: string;
  bytes: number;
  ok: boolean;
  error: string | null;
}

/** One page of the audit log: `total` counts every entry matching the filters. */
export interface AuditLogQuery {
  total: number;
  entries: AuditEntry[];
  /** Every distinct action of the whole log, sorted. */
  actions: string[];
}

/** A .reg file exported before a registry removal. */
export interface RegistryBackupFile {
  path: string;
  name: string;
  bytes: number;
  modified: string;
}
