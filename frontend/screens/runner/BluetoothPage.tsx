import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { bluetoothRunner } from "../../shell/routes";
import type { ScreenProps } from "../../shell/screens";
import { ModuleRunner } from "./ModuleRunner";

/** The module runner as a page of its own, for the paired Bluetooth devices. */
export function BluetoothPage({ modules, modulesLoaded }: ScreenProps) {
  return (
    <div className="page">
      {modulesLoaded ? (
        <ModuleRunner
          module={modules.find((m) => m.id === bluetoothRunner.moduleId)}
          title={bluetoothRunner.title}
          subtitle={bluetoothRunner.subtitle}
        />
      ) : (
        // Until the list is read, a missing module is not yet known to be missing.
        <>
          <PageHeader title={bluetoothRunner.title} subtitle={bluetoothRunner.subtitle} />
          <LoadingIndicator title="Loading modules…" body="Reading scan manifests from disk." />
        </>
      )}
    </div>
  );
}
