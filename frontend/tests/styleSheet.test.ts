// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const styles = fileURLToPath(new URL("../styles/", import.meta.url));
const index = readFileSync(`${styles}index.css`, "utf8");
const imports = [...index.matchAll(/@import "\.\/([^"]+)";/g)].map((m) => m[1]);

describe("style sheet", () => {
  it("imports the tokens first, every component family file once and the light theme's values last", () => {
    const families = readdirSync(`${styles}components`).map((f) => `components/${f}`);
    expect(imports.slice(0, 3)).toEqual(["tokens.css", "base.css", "animations.css"]);
    // Last, so that a light value wins over the family rule it corrects.
    expect(imports.at(-1)).toBe("light.css");
    expect([...imports.slice(3, -1)].sort()).toEqual([...families].sort());
  });

  it("defines every animation that a rule names", () => {
    const sheets = imports.map((f) => readFileSync(`${styles}${f}`, "utf8")).join("\n");
    const defined = new Set([...sheets.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]));
    const used = [...sheets.matchAll(/animation:\s*([\w-]+)/g)].map((m) => m[1]);
    expect(used.length).toBeGreaterThan(10);
    expect(used.filter((name) => !defined.has(name))).toEqual([]);
  });
});
