import type { ScanItem, ScanResult } from "../bridge/types";

let nextId = 1;

/** One found item; a file of 10 bytes in group "Temp" unless told otherwise. */
export function scanItem(path: string, fields: Partial<ScanItem> = {}): ScanItem {
  return {
    id: `item-${nextId++}`,
    path,
    size: 10,
    last_accessed: null,
    last_modified: null,
    group: "Temp",
    group_icon: null,
    kind: "file",
    value_name: null,
    meta: {},
    ...fields,
  };
}

/** A result whose total is the sum of its items' sizes unless given. */
export function scanResult(items: ScanItem[], fields: Partial<ScanResult> = {}): ScanResult {
  return {
    module_id: "system-junk",
    module_name: "System Junk",
    items,
    total_size: items.reduce((sum, item) => sum + item.size, 0),
    elapsed_ms: 42,
    ...fields,
  };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
