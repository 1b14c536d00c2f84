import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  // The shell serves the built files at the root of its own origin.
  base: "/",
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page document stays free of inline script and style.
    modulePreload: { polyfill: false },
    // The two engines the window runs: Chromium (WebView2) and WebKitGTK. Styles write
    // standard properties only; the minifier adds the prefixes WebKit still needs (a
    // hand-written prefixed twin after the standard one replaced it in the built sheet).
    cssTarget: ["chrome111", "safari16.4"],
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
    // One page environment per worker, not per file; tests/setup.ts reloads the modules.
    isolate: false,
    // Guards a hang only: on a busy machine the first drawing of a screen takes seconds.
    testTimeout: 20_000,
  },
});
