import { EmptyState } from "../../components/EmptyState";

/** The Bloatware tab of the Uninstall hub; it shows the shell's placeholder until it is built. */
export function BloatwareTab() {
  return <EmptyState icon="🚧" title="Bloatware" body="This screen is not built yet." />;
}
