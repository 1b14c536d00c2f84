import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// The test files share one page environment per worker (setting up jsdom for each file
// was most of the suite's time), but each file still loads its own fresh copy of the
// application's modules, so a store or a pending dialog cannot leak from one file into
// the next.
vi.resetModules();

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  if (typeof window !== "undefined") {
    delete window.__CORVANTIX__;
    window.localStorage.clear();
    const root = document.documentElement;
    for (const name of ["data-theme", "data-accent", "data-mica"]) root.removeAttribute(name);
    root.style.removeProperty("--accent");
    for (const name of ["data-titlebar", "data-icon-style"]) document.body.removeAttribute(name);
  }
});
