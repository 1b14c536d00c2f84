import { useEffect, useState } from "react";
import { Dropdown } from "../../components/Dropdown";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { Pill } from "../../components/Pill";
import { joinClasses, Section } from "../../components/Section";
import { formatCount } from "../../lib/format";
import { useStoreVersion } from "../../state/changeNotifier";
import { duplicateFinderStore, type DuplicateFinderStore } from "./DuplicateFinderStore";
import {
  canSelectDuplicate,
  formatDuplicateSize,
  formatUnixTime,
  minSizePresets,
  plural,
  rootIcon,
  type DriveInfo,
  type DuplicateFile,
  type DuplicateGroup,
  type KeepMode,
} from "./duplicateRules";

const KEEP_MODES: ReadonlyArray<readonly [KeepMode, string]> = [
  ["newest", "Newest"],
  ["oldest", "Oldest"],
  ["first", "First"],
];

function NetworkCallout() {
  return (
    <div className="callout callout-info dupfinder-network-callout" role="note">
      <span className="callout-icon" aria-hidden="true">
        🛡️
      </span>
      <div className="callout-body">
        <strong>Network paths are read-only.</strong> Corvantix can find duplicates on UNC shares
        and mapped network drives, but never deletes files there. Network matches show up in the
        results with a disabled checkbox and a <em>Read-only</em> tag - use <em>Reveal</em> to open
        them on the share.
      </div>
    </div>
  );
}

function DriveCard({ drive, onPick }: { drive: DriveInfo; onPick: () => void }) {
  const total = drive.totalBytes ?? 0;
  return (
    <button type="button" className="dupfinder-drive-card" onClick={onPick}>
      <span className="dupfinder-drive-top">
        <span className="dupfinder-drive-letter">{`${drive.letter}:\\`}</span>
        <Pill tone={drive.kind === "network" ? "warn" : "muted"}>{drive.kind}</Pill>
      </span>
      {drive.label !== "" && <span className="dupfinder-drive-label">{drive.label}</span>}
      {total !== 0 && (
        <span className="dupfinder-drive-free">
          {`${formatDuplicateSize(drive.freeBytes ?? 0)} free of ${formatDuplicateSize(total)}`}
        </span>
      )}
    </button>
  );
}

function Locations({ store }: { store: DuplicateFinderStore }) {
  const busy = store.scanning;
  return (
    <Section title="Scan locations" className="dupfinder-roots">
      {store.roots.length === 0 ? (
        <div className="dupfinder-empty-roots muted">
          No locations selected yet - pick a folder, drive, or network share to scan.
        </div>
      ) : (
        <div className="dupfinder-chips">
          {store.roots.map((root) => {
            const network = store.isNetworkRoot(root);
            return (
              <span className={joinClasses("dupfinder-chip", network && "is-network")} key={root} title={root}>
                <span className="dupfinder-chip-icon" aria-hidden="true">
                  {rootIcon(root, network)}
                </span>
                <span className="dupfinder-chip-path">{root}</span>
                {network && (
                  <span
                    className="dupfinder-chip-tag"
                    title="Read-only - files on network roots can't be deleted"
                  >
                    Read-only
                  </span>
                )}
                <button
                  type="button"
                  className="dupfinder-chip-remove"
                  aria-label={`Remove ${root}`}
                  onClick={() => store.removeRoot(root)}
                >
                  ✕
                </button>
              </span>
            );
          })}
        </div>
      )}
      <div className="dupfinder-add-row">
        <button type="button" className="btn" disabled={busy} onClick={() => void store.addFolders()}>
          📁 Add folder
        </button>
        <button type="button" className="btn" disabled={busy} onClick={() => void store.openDrives()}>
          💿 Add drive…
        </button>
        <input
          type="text"
          className="input dupfinder-unc-input"
          placeholder="\\server\share or //server/share"
          aria-label="Network path"
          value={store.unc}
          onChange={(event) => store.setUnc(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") store.addNetwork();
          }}
        />
        <button
          type="button"
          className="btn"
          disabled={busy || store.unc.trim() === ""}
          onClick={() => store.addNetwork()}
        >
          🌐 Add network
        </button>
      </div>
      {store.drivesOpen && (
        <div className="dupfinder-drives-panel">
          <div className="dupfinder-drives-head">
            <span className="muted">Pick a drive to add:</span>
            <button
              type="button"
              className="btn ghost small"
              aria-label="Close drive picker"
              onClick={() => store.closeDrives()}
            >
              ✕
            </button>
          </div>
          <div className="dupfinder-drives-grid">
            {store.drives.map((drive) => (
              <DriveCard key={drive.letter} drive={drive} onPick={() => store.pickDrive(drive.letter)} />
            ))}
          </div>
        </div>
      )}
    </Section>
  );
}

function Filters({ store }: { store: DuplicateFinderStore }) {
  const result = store.result;
  return (
    <Section title="Filters">
      <div className="dupfinder-filter-row">
        <Dropdown
          value={store.minSize}
          onChange={(bytes) => store.setMinSize(bytes)}
          triggerIcon="📏"
          title="Minimum file size - smaller files are skipped"
          disabled={store.scanning}
          options={minSizePresets.map((p) => ({ value: p.bytes, label: `Min size: ${p.label}` }))}
        />
        <div className="dupfinder-ext-input">
          <label htmlFor="dupfinder-ext">Extensions</label>
          <input
            id="dupfinder-ext"
            type="text"
            className="input"
            placeholder="jpg, mp4, iso (optional)"
            value={store.extFilter}
            disabled={store.scanning}
            onChange={(event) => store.setExtFilter(event.target.value)}
          />
        </div>
      </div>
      {result && (
        <div className="dupfinder-scan-stats muted">
          {`${formatCount(result.filesVisited)} files scanned • ${formatCount(result.filesHashed)} hashed • ${(result.elapsedMs / 1000).toFixed(1)}s`}
          {result.errors > 0 && ` • ${formatCount(result.errors)} unreadable`}
          {result.capped && " • visit cap reached"}
          {result.groupCapReached && " • group cap reached"}
        </div>
      )}
    </Section>
  );
}

function FileRow({ store, group, file }: { store: DuplicateFinderStore; group: DuplicateGroup; file: DuplicateFile }) {
  const selected = !file.isNetwork && (store.selection.get(group.groupId)?.has(file.path) ?? false);
  const links = file.hardLinkPaths?.length ?? 0;
  return (
    <div className={joinClasses("dupfinder-file", file.isNetwork && "is-network")}>
      <input
        type="checkbox"
        checked={selected}
        disabled={!canSelectDuplicate(group, store.selection, file)}
        aria-label={`Select ${file.path} for deletion`}
        onChange={() => store.toggleFile(group.groupId, file.path)}
      />
      <div>
        <div className="dupfinder-file-path">{file.path}</div>
        <div className="dupfinder-file-meta muted">
          {`modified ${formatUnixTime(file.modified)}`}
          {links > 0 && (
            <>
              {" • "}
              <Pill tone="muted">{`hard-linked to ${links} other path${plural(links)}`}</Pill>
            </>
          )}
        </div>
      </div>
      <button
        type="button"
        className="btn ghost small"
        aria-label="Show in Explorer"
        onClick={() => void store.reveal(file.path)}
      >
        Show
      </button>
    </div>
  );
}

export function DuplicateGroupCard({ store, group }: { store: DuplicateFinderStore; group: DuplicateGroup }) {
  const [open, setOpen] = useState(group.files.length <= 4);
  return (
    <div className="dupfinder-group">
      <div className="dupfinder-group-head">
        <button
          type="button"
          className="dupfinder-group-toggle"
          aria-label={open ? "Collapse group" : "Expand group"}
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          <span className="dupfinder-group-chevron" aria-hidden="true">
            {open ? "▾" : "▸"}
          </span>
          <span>
            <strong>{group.files.length}</strong>
            {" copies of "}
            <strong>{formatDuplicateSize(group.sizeEach)}</strong>
            {" each"}
          </span>
        </button>
        <span className="muted">{`${formatDuplicateSize(group.redundantBytes)} reclaimable`}</span>
        {group.anyNetwork && <Pill tone="warn">network - read-only</Pill>}
        <span className="dupfinder-group-actions">
          <button type="button" className="btn ghost small" onClick={() => store.keepInGroup(group.groupId, "newest")}>
            Keep newest
          </button>
          <button type="button" className="btn ghost small" onClick={() => store.keepInGroup(group.groupId, "oldest")}>
            Keep oldest
          </button>
        </span>
      </div>
      {open && (
        <div className="dupfinder-files">
          {group.files.map((file) => (
            <FileRow key={file.path} store={store} group={group} file={file} />
          ))}
        </div>
      )}
    </div>
  );
}

function Groups({ store, groups }: { store: DuplicateFinderStore; groups: DuplicateGroup[] }) {
  const { count, bytes } = store.totals();
  return (
    <Section title={`Duplicates (${groups.length} group${plural(groups.length)})`}>
      <div className="dupfinder-keep-toolbar">
        <span className="muted">Auto-select to keep:</span>
        {KEEP_MODES.map(([mode, label]) => (
          <button
            key={mode}
            type="button"
            className={joinClasses("btn small", store.keepMode !== mode && "ghost")}
            aria-pressed={store.keepMode === mode}
            disabled={store.deleting}
            onClick={() => store.setKeepMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="dupfinder-groups">
        {groups.map((group) => (
          <DuplicateGroupCard key={group.groupId} store={store} group={group} />
        ))}
      </div>
      <div className="dupfinder-footer">
        <span>
          <strong>{count}</strong>
          {` file${plural(count)} selected • `}
          <strong>{formatDuplicateSize(bytes)}</strong>
          {" to reclaim"}
        </span>
        <button
          type="button"
          className="btn danger"
          disabled={count === 0 || store.deleting}
          onClick={() => void store.removeSelected()}
        >
          {store.deleting ? "Recycling…" : "Send selected to Recycle Bin"}
        </button>
      </div>
    </Section>
  );
}

/** Finds files of equal content across the chosen roots and recycles the picked local copies. */
export function DuplicateFinder({ store = duplicateFinderStore }: { store?: DuplicateFinderStore }) {
  useStoreVersion(store);
  useEffect(() => {
    store.shown();
  }, [store]);
  const result = store.result;
  const groups = result?.groups ?? [];
  return (
    <div className="dupfinder">
      <div className="single-scan-toolbar">
        <button
          type="button"
          className="btn primary"
          disabled={store.scanning || store.roots.length === 0}
          onClick={() => void store.scan()}
        >
          {store.scanning ? "Scanning…" : "🔍 Scan for duplicates"}
        </button>
      </div>
      {store.anyNetworkRoot() && <NetworkCallout />}
      <Locations store={store} />
      <Filters store={store} />
      {store.scanning && (
        <LoadingIndicator
          title="Hashing candidate files…"
          body="Walking selected roots, grouping by size, then content-hashing within each size bucket. Network roots add latency."
        />
      )}
      {result && result.rootsSkipped.length > 0 && (
        <Section title="Skipped roots">
          <ul className="dupfinder-skipped">
            {result.rootsSkipped.map((s) => (
              <li key={s.root}>
                <code>{s.root}</code>
                {` - ${s.reason}`}
              </li>
            ))}
          </ul>
        </Section>
      )}
      {!store.scanning && groups.length === 0 && (
        <EmptyState
          title="No duplicates found"
          body={
            // Until a scan has answered there is nothing to be pleased about.
            result === null
              ? "Add a folder, drive, or network path above and click Scan."
              : "Nice - no duplicate files larger than the minimum size in the scanned locations."
          }
        />
      )}
      {groups.length > 0 && <Groups store={store} groups={groups} />}
    </div>
  );
}
