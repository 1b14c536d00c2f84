import { EmptyState } from "../../components/EmptyState";

/** The Apps tab of the Uninstall hub; it shows the shell's placeholder until it is built. */
export function InstalledAppsTab() {
  return <EmptyState icon="🚧" title="Apps" body="This screen is not built yet." />;
}
