import { useMemo, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { useShown } from "../../components/useShown";
import { pushToast, useLoadErrorToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import {
  compactedText,
  DISK_IMAGES_CACHE_KEY,
  imagesSummary,
  imageWarning,
  kindIcon,
  type CompactResult,
  type DiskImage,
} from "./diskImages";

const PAGE = "disk-images";
const loadDiskImages = () => api.listDiskImages() as Promise<DiskImage[]>;

function askToCompact(image: DiskImage): Promise<boolean> {
  if (image.running) {
    return askConfirm({
      title: `${image.displayName} appears to be in use`,
      message: "For WSL, Corvantix will run `wsl --shutdown` automatically. For Docker Desktop, please quit it first.",
      confirmLabel: "Proceed",
      destructive: true,
    });
  }
  return askConfirm({
    title: `Compact ${image.displayName}?`,
    message: (
      <>
        {`Current size: ${formatBytes(image.sizeBytes)}`}
        <br />
        <br />
        This shrinks the disk image to its actual data size. Requires Hyper-V tools or elevation (UAC may prompt).
      </>
    ),
    confirmLabel: "Compact",
  });
}

/** The virtual disks of WSL, Docker Desktop and Hyper-V, each compacted on request. */
export function ContainersPage() {
  const view = watchPageData<DiskImage[]>(DISK_IMAGES_CACHE_KEY, loadDiskImages);
  const images = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const [compacting, setCompacting] = useState<ReadonlySet<string>>(new Set());
  const shown = useShown();
  const { setData } = view;

  useLoadErrorToast(view.error, "Failed to list VHDX images: ");

  const mark = (id: string, on: boolean) =>
    setCompacting((old) => {
      const next = new Set(old);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const compact = async (image: DiskImage) => {
    if (compacting.has(image.id)) return;
    if (!(await askToCompact(image))) return;
    mark(image.id, true);
    const release = busyTracker.markBusy(PAGE);
    try {
      const answer = (await api.compactDiskImage(image.id)) as CompactResult;
      if (answer.ok) {
        pushToast(compactedText(image, answer), "success");
        // The cache outlives the screen, so the new size shows on return too.
        setData((old) => (old ?? []).map((i) => (i.id === image.id ? { ...i, sizeBytes: answer.afterBytes } : i)));
      } else {
        pushToast(`Compact failed: ${answer.message}`, "error");
      }
    } catch (error) {
      pushToast(`Compact failed: ${errorText(error)}`, "error");
    } finally {
      release();
      if (shown.current) mark(image.id, false);
    }
  };

  const busy = view.loading || view.refreshing;
  const summary = imagesSummary(images);
  return (
    <div className="page containers-page">
      <PageHeader
        icon="🗜️"
        title="Containers & VMs"
        subtitle={
          <>
            VHDX disk images grow forever and never auto-shrink. Corvantix can <strong>compact</strong> them -
            same data, smaller file. Compacting never destroys WSL distros or Docker volumes.
          </>
        }
        actions={
          <button
            type="button"
            className="btn"
            disabled={view.loading}
            onClick={() => void view.reload().catch(() => {})}
          >
            {view.loading ? "Loading…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
          </button>
        }
      />
      {images.length > 0 && (
        <div className="disk-summary">
          <span>{summary.count}</span>
          <span>·</span>
          <span>{summary.total}</span>
        </div>
      )}
      {busy && (
        <LoadingIndicator
          title="Looking for disk images…"
          body="Enumerating WSL distros, Docker disks, Hyper-V VHDX files, and other large container/VM images on every drive."
        />
      )}
      {!busy && images.length === 0 && (
        <EmptyState
          icon="🗜️"
          title="No disk images found"
          body="No WSL distros, Docker disks, or Hyper-V VHDX files were detected on this machine."
        />
      )}
      {!busy && images.length > 0 && (
        <div className="disk-grid">
          {images.map((image) => {
            const warning = imageWarning(image);
            const running = compacting.has(image.id);
            return (
              <div className="disk-card" key={image.id}>
                <div className="disk-head">
                  <span className="disk-icon" aria-hidden="true">
                    {kindIcon(image.kind)}
                  </span>
                  <div className="disk-titles">
                    <div className="disk-name">{image.displayName}</div>
                    <div className="disk-kind">{image.kind}</div>
                  </div>
                  <div className="disk-size">{formatBytes(image.sizeBytes)}</div>
                </div>
                <div className="disk-path" title={image.path}>
                  {image.path}
                </div>
                {warning && <div className="disk-note">{warning}</div>}
                <div className="disk-actions">
                  <button type="button" className="btn primary" disabled={running} onClick={() => void compact(image)}>
                    {running ? "Compacting…" : "🗜️ Compact"}
                  </button>
                </div>
              </div>
            );
          })}
        </div>
      )}
      <p className="muted disk-help">
        Compaction uses <code>Optimize-VHD</code> (Hyper-V tools) when available, falling back to{" "}
        <code>diskpart compact vdisk</code>. UAC will prompt for elevation. WSL is automatically shut down before
        compacting WSL/Docker images.
      </p>
    </div>
  );
}
