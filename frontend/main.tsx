import { createRoot } from "react-dom/client";
import { AppRoot } from "./shell/AppRoot";
import { installWindowGuards } from "./windowGuards";
import "./styles/index.css";

installWindowGuards();
createRoot(document.getElementById("root")!).render(<AppRoot />);
