// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = fileURLToPath(new URL("..", import.meta.url));
let outDir: string;
let html: string;

// A whole production build: on a busy two-core machine it can take far longer than
// the default hook guard, which is only there to stop a hang.
beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "corvantix-page-"));
  await build({ root, logLevel: "silent", build: { outDir, emptyOutDir: true } });
  html = readFileSync(join(outDir, "index.html"), "utf8");
}, 180_000);

afterAll(() => {
  rmSync(outDir, { recursive: true, force: true });
});

describe("built page", () => {
  it("holds one module script and one style sheet, both from /assets/", () => {
    const assets = readdirSync(join(outDir, "assets"));
    const scripts = assets.filter((f) => f.endsWith(".js"));
    const sheets = assets.filter((f) => f.endsWith(".css"));
    expect(scripts).toHaveLength(1);
    expect(sheets).toHaveLength(1);
    expect(html).toContain(
      `<script type="module" crossorigin src="/assets/${scripts[0]}"></script>`,
    );
    expect(html).toContain(`<link rel="stylesheet" crossorigin href="/assets/${sheets[0]}">`);
  });

  it("has no inline script or style", () => {
    const scriptTags = html.match(/<script\b[^>]*>/g) ?? [];
    expect(scriptTags).toHaveLength(1);
    expect(scriptTags[0]).toMatch(/\ssrc="/);
    expect(html).not.toMatch(/<style\b/);
    expect(html).not.toMatch(/\sstyle=/);
    expect(html).not.toMatch(/\son[a-z]+=/);
  });

  it("declares the document the window loads", () => {
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/i);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<link rel="icon" type="image/svg+xml" href="/corvantix.svg" />');
    expect(html).toContain(
      '<meta name="viewport" content="width=device-width, initial-scale=1.0" />',
    );
    expect(html).toContain("<title>Corvantix</title>");
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
    expect(readdirSync(outDir)).toContain("corvantix.svg");
  });
});
