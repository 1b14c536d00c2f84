// The two buttons beside a path value of a forensic record. Both stay quiet: a record
// view is read-only and a failed copy or reveal is not worth a toast over the table.
import { invokeCommand } from "../../bridge/bridge";
import { copyText, copyThroughTextField } from "../../components/clipboard";

export async function copyPath(path: string): Promise<void> {
  try {
    await copyText(path);
  } catch {
    try {
      copyThroughTextField(path);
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
