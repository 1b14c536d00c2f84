// The two buttons beside a path value of a forensic record. Both stay quiet: a record
// view is read-only and a failed copy or reveal is not worth a toast over the table.
import { invokeCommand } from "../../bridge/bridge";
import { copyText } from "../../components/clipboard";

/** The document's own copy of a selected hidden text area, for web views without a clipboard. */
function copyThroughTextArea(text: string): void {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  document.body.appendChild(area);
  try {
    area.select();
    document.execCommand("copy");
  } finally {
    area.remove();
  }
}

export async function copyPath(path: string): Promise<void> {
  try {
    await copyText(path);
  } catch {
    try {
      copyThroughTextArea(path);
    } catch {
      // Nothing left to try; the user sees the path and can select it.
    }
  }
}

export async function revealPath(path: string): Promise<void> {
  try {
    await invokeCommand("reveal_path", { path });
  } catch (error) {
    console.warn("reveal_path failed", error);
  }
}
