import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { AppShell } from "./AppShell";

/** The page's root: the shell, then the toast stack and the confirmation host. */
export function AppRoot() {
  return (
    <>
      <AppShell />
      <ToastStack />
      <ConfirmDialog />
    </>
  );
}
