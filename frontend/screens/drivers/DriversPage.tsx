import { useState } from "react";
import { SegmentedTabs } from "../../components/SegmentedTabs";
import { DriverStoreTab } from "./DriverStoreTab";
import { DriverUpdatesTab } from "./DriverUpdatesTab";

const TABS = [
  { id: "updates", label: "Updates", icon: "🆕" },
  { id: "store", label: "Driver Store", icon: "🗄️" },
];

/** Driver updates and the Driver Store; both page ids open on the updates tab, never remembered. */
export function DriversPage() {
  const [tab, setTab] = useState("updates");
  const tabs = <SegmentedTabs tabs={TABS} active={tab} onChange={setTab} />;
  return (
    <div className="page drivers-page">
      {tab === "store" ? <DriverStoreTab tabs={tabs} /> : <DriverUpdatesTab tabs={tabs} />}
    </div>
  );
}
