import type { DuplicateFile, DuplicateGroup, DuplicateScanResult } from "../screens/disk/duplicateRules";

// Duplicate finder records for the tests, 2 KiB files unless told otherwise.

export const dupFile = (path: string, modified: number | null, isNetwork = false): DuplicateFile => ({
  path,
  size: 2048,
  modified,
  created: null,
  isNetwork,
  hardLinkPaths: [],
});

export const dupGroup = (groupId: string, files: DuplicateFile[], sizeEach = 2048): DuplicateGroup => ({
  groupId,
  sizeEach,
  redundantBytes: sizeEach * (files.length - 1),
  files,
  anyNetwork: files.some((f) => f.isNetwork),
});

export const dupResult = (groups: DuplicateGroup[]): DuplicateScanResult => ({
  groups,
  rootsScanned: ["C:\\Data"],
  rootsSkipped: [],
  filesVisited: 10,
  filesHashed: 6,
  errors: 0,
  elapsedMs: 1234,
  capped: false,
  groupCapReached: false,
});
