import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { invokeCommand } from "../../bridge/bridge";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { copyToClipboard } from "../../components/clipboard";
import { Dropdown, type DropdownOption } from "../../components/Dropdown";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import {
  browserOptions,
  extensionKey,
  extensionStoreUrl,
  filterExtensions,
  groupExtensions,
  riskCounts,
  riskTone,
  type BrowserExtension,
  type RiskFilter,
} from "./extensionRules";

export const EXTENSIONS_CACHE_KEY = "page:browser-extensions";

async function loadExtensions(): Promise<BrowserExtension[]> {
  const answer = await api.listBrowserExtensions();
  return Array.isArray(answer) ? (answer as BrowserExtension[]) : [];
}

async function openStore(extension: BrowserExtension) {
  try {
    await invokeCommand("opener:open_url", { url: extensionStoreUrl(extension.browser, extension.id) });
  } catch (error) {
    pushToast(`Failed to open: ${errorText(error)}`, "error");
  }
}

function Chips({ label, items }: { label: string; items: readonly string[] }) {
  return (
    <div className="ext-detail-block">
      <div className="ext-detail-label">
        {label} ({items.length})
      </div>
      {items.length === 0 ? (
        <span className="ext-none">none</span>
      ) : (
        <div className="ext-perms">
          {items.map((item, i) => (
            <code key={`${i}:${item}`} className="ext-perm">
              {item}
            </code>
          ))}
        </div>
      )}
    </div>
  );
}

function ExtensionRow({ extension, open, onToggle }: { extension: BrowserExtension; open: boolean; onToggle: () => void }) {
  return (
    <div className="ext-row" data-ext-key={extensionKey(extension)}>
      <div className="ext-row-header" role="button" tabIndex={0} aria-expanded={open} onClick={onToggle} onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onToggle();
        }
      }}>
        <div className="ext-row-main">
          <div className="ext-row-name">{extension.name}</div>
          <div className="ext-row-desc">{extension.description || extension.id}</div>
        </div>
        <div className="ext-row-pills">
          <Pill tone="muted">v{extension.version}</Pill>
          <Pill tone={riskTone(extension.risk)}>{extension.risk}</Pill>
        </div>
        <span className="ext-row-chevron" aria-hidden="true">
          {open ? "▾" : "▸"}
        </span>
      </div>
      {open && (
        <div className="ext-row-detail">
          <Chips label="Permissions" items={extension.permissions} />
          <Chips label="Host permissions" items={extension.hostPermissions} />
          <div className="ext-detail-block">
            <div className="ext-detail-label">Extension ID</div>
            <div className="ext-perms">
              <code className="ext-perm">{extension.id}</code>
            </div>
          </div>
          <div className="ext-row-actions" onClick={(e) => e.stopPropagation()}>
            <button type="button" className="btn ghost small" onClick={() => void openStore(extension)}>
              Open Store listing
            </button>
            <button type="button" className="btn ghost small" onClick={() => void copyToClipboard(extension.id)}>
              Copy ID
            </button>
            <button type="button" className="btn ghost small" onClick={() => void copyToClipboard(extension.manifestPath)}>
              Copy manifest path
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

/** Installed extensions of every browser profile, rated by the permissions they ask for. */
export function BrowserExtensionsPage() {
  const view = watchPageData<BrowserExtension[]>(EXTENSIONS_CACHE_KEY, loadExtensions);
  const list = view.data ?? [];
  const [browser, setBrowser] = useState<string>("all");
  const [risk, setRisk] = useState<RiskFilter>("all");
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const toastedError = useRef<string | null>(null);

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Failed: ${view.error}`, "error");
  }, [view.error]);

  const browsers = useMemo(() => browserOptions(list), [list]);
  const counts = useMemo(() => riskCounts(list), [list]);
  const groups = useMemo(() => groupExtensions(filterExtensions(list, browser, risk)), [list, browser, risk]);

  const browserChoices: DropdownOption<string>[] = [
    { value: "all", label: "All browsers" },
    ...browsers.map((b) => ({ value: b, label: b })),
  ];
  const riskChoices: DropdownOption<RiskFilter>[] = [
    { value: "all", label: "All risk levels" },
    { value: "high", label: "High risk", hint: `${counts.high} extensions` },
    { value: "medium", label: "Medium risk", hint: `${counts.medium} extensions` },
    { value: "low", label: "Low risk", hint: `${counts.low} extensions` },
  ];
  const firstLoad = view.loading && view.data === null;

  return (
    <div className="page ext-page">
      <PageHeader
        icon="🧩"
        title="Browser Extensions"
        subtitle="Audit installed extensions across all your Chromium-based browsers and Firefox profiles."
        badge={list.length > 0 ? `${list.length} extensions` : undefined}
        actions={
          <button type="button" className="btn ghost" disabled={firstLoad} onClick={() => void view.reload().catch(() => {})}>
            {firstLoad ? "Scanning…" : view.refreshing ? "Refreshing…" : "Rescan"}
          </button>
        }
      />
      <div className="tab-toolbar">
        <Dropdown value={browser} onChange={setBrowser} options={browserChoices} triggerIcon="🌐" title="Filter by browser" />
        <Dropdown value={risk} onChange={setRisk} options={riskChoices} triggerIcon="🛡️" title="Filter by risk level" />
      </div>
      {!view.loading && list.length === 0 && (
        <EmptyState
          icon="🧩"
          title="No browser extensions found"
          body="Install or sign into a Chromium browser to see this list."
        />
      )}
      {groups.map((group) => (
        <Section key={group.title} title={group.title} meta={<Pill tone="muted">{group.items.length}</Pill>}>
          <div className="ext-list">
            {group.items.map((extension) => {
              const key = extensionKey(extension);
              return (
                <ExtensionRow
                  key={key}
                  extension={extension}
                  open={open[key] === true}
                  onToggle={() => setOpen((o) => ({ ...o, [key]: !o[key] }))}
                />
              );
            })}
          </div>
        </Section>
      ))}
    </div>
  );
}
