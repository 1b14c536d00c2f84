// Every page at the minimum window in both themes through axe-core (accessibilityChecks.mjs).
import { useHost, walkTest } from "./accessibilityChecks.mjs";

useHost();
walkTest({ width: 1024, height: 760 });
