import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { UpdateHost } from "../screens/updates/UpdateHost";
import { AppShell } from "./AppShell";

/** The page's root: the shell, the update dialog, then the toast stack and the confirmation host. */
export function AppRoot() {
  return (
    <>
      <AppShell />
      <UpdateHost />
      <ToastStack />
      <ConfirmDialog />
    </>
  );
}
