import { bluetoothRunner } from "../../shell/routes";
import type { ScreenProps } from "../../shell/screens";
import { ModuleRunner } from "./ModuleRunner";

/** The module runner as a page of its own, for the paired Bluetooth devices. */
export function BluetoothPage({ modules }: ScreenProps) {
  return (
    <div className="page">
      <ModuleRunner
        module={modules.find((m) => m.id === bluetoothRunner.moduleId)}
        title={bluetoothRunner.title}
        subtitle={bluetoothRunner.subtitle}
      />
    </div>
  );
}
