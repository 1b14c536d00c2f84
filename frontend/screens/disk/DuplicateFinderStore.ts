import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { pickFolders } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import { askConfirm } from "../../components/confirm";
import { pushToast } from "../../components/toasts";
import { formatCount } from "../../lib/format";
import { ChangeNotifier } from "../../state/changeNotifier";
import {
  autoSelectDuplicates,
  canSelectDuplicate,
  deleteTargets,
  formatDuplicateSize,
  isNetworkPathText,
  keptCopies,
  minSizePresets,
  normalizeRootPath,
  plural,
  resultAfterRemoval,
  selectAll,
  selectedTotals,
  splitExtensions,
  type DeleteReport,
  type DriveInfo,
  type DuplicateScanResult,
  type KeepMode,
} from "./duplicateRules";

const HUB_PAGE = "disk-space";

/** The commands and dialog the finder uses; tests hand in their own. */
export interface DuplicateFinderPorts {
  scan: (options: Record<string, unknown>) => Promise<DuplicateScanResult>;
  remove: (targets: unknown[]) => Promise<DeleteReport>;
  drives: () => Promise<DriveInfo[]>;
  isNetwork: (path: string) => Promise<boolean>;
  reveal: (path: string, scanRoots: string[]) => Promise<unknown>;
  pickFolders: () => Promise<string[]>;
}

const systemPorts: DuplicateFinderPorts = {
  scan: (options) => api.duplicateFinderScan(options) as Promise<DuplicateScanResult>,
  remove: (targets) => api.duplicateFinderDelete(targets) as Promise<DeleteReport>,
  drives: () => api.duplicateFinderDrives() as Promise<DriveInfo[]>,
  isNetwork: (path) => api.pathIsNetwork(path),
  reveal: (path, scanRoots) => api.revealScannedPath(path, scanRoots),
  pickFolders: () => pickFolders(),
};

/**
 * The duplicate finder's state for the life of the page: the roots, filters, result and
 * a running scan stay when the user leaves the screen, and its answer lands here.
 */
export class DuplicateFinderStore extends ChangeNotifier {
  roots: string[] = [];
  networkRoots = new Map<string, boolean>();
  unc = "";
  drives: DriveInfo[] = [];
  drivesOpen = false;
  minSize: number = minSizePresets[0].bytes;
  extFilter = "";
  scanning = false;
  result: DuplicateScanResult | null = null;
  keepMode: KeepMode = "newest";
  selection = new Map<string, Set<string>>();
  deleting = false;
  inflightScan: Promise<void> | null = null;
  // Roots whose network answer is on its way, so a root is asked about once.
  private readonly probing = new Set<string>();

  constructor(private readonly ports: DuplicateFinderPorts = systemPorts) {
    super();
  }

  /** The finder became visible: every root without an answer is asked about, the selection redone. */
  shown(): void {
    for (const root of this.roots) void this.probeNetworkRoot(root);
    if (this.result) {
      this.reselect();
      this.emit();
    }
  }

  isNetworkRoot(root: string): boolean {
    return this.networkRoots.get(root) === true;
  }

  anyNetworkRoot(): boolean {
    return this.roots.some((r) => this.isNetworkRoot(r));
  }

  /** Adds a root unless one of the same normal form exists; answers whether it was added. */
  addRoot(candidate: string): boolean {
    const root = candidate.trim();
    if (root === "") return false;
    const form = normalizeRootPath(root);
    if (this.roots.some((r) => normalizeRootPath(r) === form)) return false;
    this.roots = [...this.roots, root];
    this.emit();
    void this.probeNetworkRoot(root);
    return true;
  }

  removeRoot(root: string): void {
    this.roots = this.roots.filter((r) => r !== root);
    this.networkRoots.delete(root);
    this.emit();
  }

  async probeNetworkRoot(root: string): Promise<void> {
    if (this.networkRoots.has(root) || this.probing.has(root)) return;
    this.probing.add(root);
    let network = false;
    try {
      network = (await this.ports.isNetwork(root)) === true;
    } catch {
      // A failed question counts as local.
    }
    this.probing.delete(root);
    this.networkRoots.set(root, network);
    this.emit();
  }

  async addFolders(): Promise<void> {
    let chosen: string[];
    try {
      chosen = await this.ports.pickFolders();
    } catch (error) {
      pushToast(`Could not open picker: ${errorText(error)}`, "error");
      return;
    }
    for (const path of chosen) this.addRoot(path);
  }

  async openDrives(): Promise<void> {
    try {
      const drives = await this.ports.drives();
      this.drives = Array.isArray(drives) ? drives : [];
      this.drivesOpen = true;
      this.emit();
    } catch (error) {
      pushToast(`Could not list drives: ${errorText(error)}`, "error");
    }
  }

  closeDrives(): void {
    this.drivesOpen = false;
    this.emit();
  }

  pickDrive(letter: string): void {
    this.drivesOpen = false;
    this.addRoot(`${letter}:\\`);
    this.emit();
  }

  setUnc(text: string): void {
    this.unc = text;
    this.emit();
  }

  addNetwork(): void {
    const text = this.unc.trim();
    if (text === "") return;
    if (!isNetworkPathText(text)) {
      pushToast("Network paths must start with \\\\server\\share", "error");
      return;
    }
    this.addRoot(text);
    this.unc = "";
    this.emit();
  }

  setMinSize(bytes: number): void {
    this.minSize = bytes;
    this.emit();
  }

  setExtFilter(text: string): void {
    this.extFilter = text;
    this.emit();
  }

  setKeepMode(mode: KeepMode): void {
    this.keepMode = mode;
    this.reselect();
    this.emit();
  }

  /** One group's "Keep newest" or "Keep oldest": that group alone. */
  keepInGroup(groupId: string, mode: KeepMode): void {
    const group = this.result?.groups.find((g) => g.groupId === groupId);
    if (!group) return;
    this.selection = new Map(this.selection).set(groupId, autoSelectDuplicates(group, mode));
    this.emit();
  }

  toggleFile(groupId: string, path: string): void {
    const paths = new Set(this.selection.get(groupId) ?? []);
    if (paths.has(path)) {
      paths.delete(path);
    } else {
      const group = this.result?.groups.find((g) => g.groupId === groupId);
      const file = group?.files.find((f) => f.path === path);
      if (!group || !file || !canSelectDuplicate(group, this.selection, file)) return;
      paths.add(path);
    }
    this.selection = new Map(this.selection).set(groupId, paths);
    this.emit();
  }

  totals(): { count: number; bytes: number } {
    return selectedTotals(this.result?.groups ?? [], this.selection);
  }

  scan(): Promise<void> {
    if (this.inflightScan) return this.inflightScan;
    if (this.roots.length === 0) {
      pushToast("Add at least one folder, drive, or network path.", "error");
      return Promise.resolve();
    }
    const extensions = splitExtensions(this.extFilter);
    const options: Record<string, unknown> = { roots: [...this.roots], minSizeBytes: this.minSize };
    if (extensions.length > 0) options.extensions = extensions;
    this.scanning = true;
    this.result = null;
    this.selection = new Map();
    const release = busyTracker.markBusy(HUB_PAGE);
    const run = async () => {
      try {
        const result = await this.ports.scan(options);
        this.finishScan();
        this.result = result;
        this.reselect();
        const groups = result.groups.length;
        if (groups === 0) {
          pushToast(
            `Scan complete - no duplicates found (${formatCount(result.filesVisited)} files visited).`,
            "success",
          );
        } else {
          const reclaimable = result.groups.reduce((sum, g) => sum + g.redundantBytes, 0);
          pushToast(
            `Found ${groups} group${plural(groups)} • ${formatDuplicateSize(reclaimable)} reclaimable.`,
            "success",
          );
        }
      } catch (error) {
        this.finishScan();
        pushToast(`Scan failed: ${errorText(error)}`, "error");
      } finally {
        release();
        this.emit();
      }
    };
    this.inflightScan = run();
    this.emit();
    return this.inflightScan;
  }

  async removeSelected(): Promise<void> {
    const result = this.result;
    if (!result || this.deleting) return;
    const { count, bytes } = this.totals();
    if (count === 0) return;
    const kept = keptCopies(result.groups, this.selection);
    const confirmed = await askConfirm({
      title: "Send selected duplicates to Recycle Bin?",
      message:
        `${count} file${plural(count)} will be moved to the Recycle Bin (${formatDuplicateSize(bytes)} reclaimed). ` +
        `${kept} ${kept === 1 ? "copy stays" : "copies stay"} on disk.`,
      confirmLabel: "Recycle",
      cancelLabel: "Cancel",
      destructive: true,
    });
    if (!confirmed) return;
    const targets = deleteTargets(result.groups, this.selection);
    if (targets.length === 0) return;
    this.deleting = true;
    this.emit();
    try {
      const report = await this.ports.remove(targets);
      const deleted = report.deleted ?? [];
      const failed = (report.refused?.length ?? 0) + (report.errors?.length ?? 0);
      if (failed === 0) {
        pushToast(
          `Recycled ${deleted.length} file${plural(deleted.length)} • ${formatDuplicateSize(report.bytesFreed)} freed.`,
          "success",
        );
      } else {
        pushToast(`Recycled ${deleted.length}, ${failed} failed (see results).`, "error");
      }
      // A scan started meanwhile owns the result now.
      if (this.result === result) {
        this.result = resultAfterRemoval(result, deleted);
        this.reselect();
      }
    } catch (error) {
      pushToast(`Delete failed: ${errorText(error)}`, "error");
    } finally {
      this.deleting = false;
      this.emit();
    }
  }

  async reveal(path: string): Promise<void> {
    try {
      await this.ports.reveal(path, this.result ? [...this.result.rootsScanned] : [...this.roots]);
    } catch (error) {
      pushToast(`Could not open: ${errorText(error)}`, "error");
    }
  }

  private finishScan(): void {
    this.scanning = false;
    this.inflightScan = null;
  }

  private reselect(): void {
    this.selection = this.result ? selectAll(this.result.groups, this.keepMode) : new Map();
  }
}

/** The page's one finder state. */
export const duplicateFinderStore = new DuplicateFinderStore();
