import { useState } from "react";
import { api } from "../../bridge/api";
import { pickFolder } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import { PageHeader } from "../../components/PageHeader";
import { useShown } from "../../components/useShown";
import { pushToast } from "../../components/toasts";
import type { SpotlightExtractResult } from "./diskImages";

/** Copies the Windows Spotlight lock-screen pictures into a folder the user picks. */
export function WallpaperVaultPage() {
  const [target, setTarget] = useState<string | null>(null);
  const [extracting, setExtracting] = useState(false);
  const shown = useShown();

  const pick = async () => {
    try {
      const chosen = await pickFolder();
      if (chosen !== null && shown.current) setTarget(chosen);
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  };

  const extract = async () => {
    if (target === null || extracting) return;
    setExtracting(true);
    try {
      const answer = (await api.extractSpotlight(target)) as SpotlightExtractResult;
      pushToast(`Extracted ${answer.copied} image(s) to ${answer.targetDir}`, "success");
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      if (shown.current) setExtracting(false);
    }
  };

  return (
    <div className="page wallpaper-vault-page">
      <PageHeader
        icon="🖼️"
        title="Wallpaper Vault"
        subtitle="Extract the Windows Spotlight lockscreen images that Microsoft hides without an extension. Copies the actual JPG/PNG files to a folder of your choice."
      />
      <div className="tab-pane">
        <p className="muted">
          Windows downloads beautiful lockscreen images and hides them with no extension in{" "}
          <code>%LOCALAPPDATA%\Packages\Microsoft.Windows.ContentDeliveryManager_*</code>. Corvantix copies the actual
          image files (JPG/PNG, &gt; 200 KB) to a folder of your choice - the originals remain untouched.
        </p>
        <div className="tab-toolbar">
          <input
            type="text"
            className="tab-input"
            readOnly
            aria-label="Destination folder"
            placeholder="Pick destination folder…"
            value={target ?? ""}
          />
          <button type="button" className="btn" disabled={extracting} onClick={() => void pick()}>
            📁 Pick…
          </button>
          <button
            type="button"
            className="btn primary"
            disabled={extracting || target === null}
            onClick={() => void extract()}
          >
            {extracting ? "Extracting…" : "🖼️ Extract"}
          </button>
        </div>
      </div>
    </div>
  );
}
