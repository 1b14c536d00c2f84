import { EmptyState } from "../../components/EmptyState";

/** The Languages tab of the Uninstall hub; it shows the shell's placeholder until it is built. */
export function LanguageFilesTab() {
  return <EmptyState icon="🚧" title="Languages" body="This screen is not built yet." />;
}
