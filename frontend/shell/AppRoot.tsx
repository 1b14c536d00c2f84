import { StartPage } from "./StartPage";

/** The application root; the start page stands in until the application shell exists. */
export function AppRoot() {
  return <StartPage />;
}
