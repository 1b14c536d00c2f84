import { PageHeader } from "../../components/PageHeader";
import { SegmentedTabs, usePersistentTab } from "../../components/SegmentedTabs";
import type { ScreenProps } from "../../shell/screens";
import { tabKey } from "../../state/storageKeys";
import { ContextMenuList } from "./ContextMenuList";
import { TWEAK_TABS } from "./tweakRules";
import { TweakList } from "./TweakList";

/** The tweaks hub: six category tabs over one tweak list, and the right-click menu. */
export function TweaksPage({ tab }: Pick<ScreenProps, "tab">) {
  const ids = TWEAK_TABS.map((t) => t.id);
  const initial = tab !== null && ids.includes(tab) ? tab : "security";
  const [current, choose] = usePersistentTab(tabKey("tweaks"), initial, ids);
  const active = TWEAK_TABS.find((t) => t.id === current) ?? TWEAK_TABS[0]!;
  return (
    <div className="page hub-page">
      <PageHeader
        title={
          <span className="hub-title">
            <span className="page-icon hub-title-emoji" aria-hidden="true">
              ⚙️
            </span>
            Tweaks
          </span>
        }
        subtitle={active.subtitle}
      />
      <SegmentedTabs
        tabs={TWEAK_TABS.map(({ id, label, icon }) => ({ id, label, icon }))}
        active={active.id}
        onChange={choose}
      />
      <div className="hub-tab-content" role="tabpanel">
        {/* One list across the six category tabs, so its summary and busy marks stay. */}
        {active.id === "right-click" ? (
          <ContextMenuList />
        ) : (
          <TweakList key="tweaks" categoryFilter={active.categories} />
        )}
      </div>
    </div>
  );
}
