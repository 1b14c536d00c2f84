// The forensic and drift records as the Forensics hub reads them; fields it does not
// show are left out.

export interface ArtifactInfo {
  id: string;
  category: string;
  requiresAdmin: boolean;
}

export type FieldValue =
  | { type: "string" | "path" | "hash" | "url" | "timestamp"; value: string }
  | { type: "integer"; value: number }
  | { type: "boolean"; value: boolean }
  | { type: string; value: unknown };

export interface ArtifactField {
  key: string;
  value: FieldValue;
  redaction: string;
}

export interface RecordWire {
  recordId: string;
  primary: string;
  secondary: string | null;
  timelineTs: string | null;
  fields: ArtifactField[];
}

export interface ReadStats {
  scannedSources: number;
  durationMs: number;
  truncated: boolean;
  warnings: string[];
}

export interface Wire {
  records: RecordWire[];
  stats: ReadStats;
}

/** One read of the first page of a collector: everything it finds since ever, capped. */
export interface ForensicReadRequest {
  artifactId: string;
  query: { includeUndated: true };
  limits: { maxRecords: number; timeoutMs: number };
}

export interface DriftSnapshotSummary {
  timestamp: string;
  file: string;
  apps: number;
  startup: number;
  services: number;
  tasks: number;
  drivers: number;
}

export interface DriftDiff {
  appsAdded: string[];
  appsRemoved: string[];
  startupAdded: string[];
  startupRemoved: string[];
  servicesAdded: string[];
  servicesRemoved: string[];
  tasksAdded: string[];
  tasksRemoved: string[];
  driversAdded: string[];
  driversRemoved: string[];
}
