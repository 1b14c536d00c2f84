import type { ReactNode } from "react";
import { PageHeader } from "../../components/PageHeader";
import { SegmentedTabs } from "../../components/SegmentedTabs";

export interface HubFrameTab {
  id: string;
  label: string;
  icon: string;
}

export interface HubFrameProps {
  emoji: string;
  name: string;
  /** The active tab's subtitle, shown under the title. */
  subtitle: string;
  tabs: readonly HubFrameTab[];
  active: string;
  onChange: (id: string) => void;
  children: ReactNode;
}

/** What every hub screen shares: the title with its emoji, the subtitle, the tab strip and the tab's panel. */
export function HubFrame({ emoji, name, subtitle, tabs, active, onChange, children }: HubFrameProps) {
  return (
    <div className="page hub-page">
      <PageHeader
        title={
          // One flex item, so the emoji keeps its own 8 px instead of the title's gap.
          <span className="hub-title">
            <span className="page-icon hub-title-emoji" aria-hidden="true">
              {emoji}
            </span>
            {name}
          </span>
        }
        subtitle={subtitle}
      />
      <SegmentedTabs
        tabs={tabs.map(({ id, label, icon }) => ({ id, label, icon }))}
        active={active}
        onChange={onChange}
      />
      <div className="hub-tab-content" role="tabpanel">
        {children}
      </div>
    </div>
  );
}
