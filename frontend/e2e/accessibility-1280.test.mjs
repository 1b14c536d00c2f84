// Every page at the default window in both themes, and the families' samples, through
// axe-core (accessibilityChecks.mjs).
import { galleryTests, useHost, walkTest } from "./accessibilityChecks.mjs";

useHost();
walkTest({ width: 1280, height: 920 });
galleryTests();
