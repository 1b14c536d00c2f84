import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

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
