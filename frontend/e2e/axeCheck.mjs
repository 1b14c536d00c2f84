// axe-core over the page as it stands, with its WCAG 2 A and AA rules.
//
// axe cannot judge text over a gradient (it answers "needs review"), and nearly every text
// of the shell lies over one: the app frame's glows, the glass panels, the health buckets.
// So each linear gradient is laid flat for the run, at its first stops and again at its
// last stops (the ends of a gradient are its extremes), and a fault of either run counts.
// A radial gradient is a glow from one point (the frame's corners, the orb's spots) that
// fades out well before most of the text it lies under; it counts at its outer stop.
import { AxeBuilder } from "@axe-core/playwright";

/** Replaces every gradient background by the colour of one end of its stops; answers a restore. */
async function flattenGradients(page, end) {
  await page.evaluate((end) => {
    // rgb(), rgba() and color(srgb ...), the forms Chromium computes colours to.
    const parse = (text) => {
      const srgb = text.startsWith("color(srgb");
      const parts = text.replace(/^(rgba?|color)\(|\)$/g, "").replace(/^srgb/, "").split(/[\s,/]+/).filter(Boolean);
      const [r, g, b, a = "1"] = parts.map(Number);
      return srgb ? [r * 255, g * 255, b * 255, Number(a)] : [r, g, b, Number(a)];
    };
    // `top` over `under`, both with alpha.
    const over = (top, under) => {
      const a = top[3] + under[3] * (1 - top[3]);
      if (a === 0) return [0, 0, 0, 0];
      const channel = (i) => (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / a;
      return [channel(0), channel(1), channel(2), a];
    };
    const flattened = [];
    for (const el of document.querySelectorAll("*")) {
      const style = getComputedStyle(el);
      if (!style.backgroundImage.includes("gradient(")) continue;
      const layers = style.backgroundImage.split(/(?=(?:repeating-)?(?:linear|radial|conic)-gradient\()/);
      let colour = parse(style.backgroundColor);
      // The last layer is drawn first.
      for (const layer of layers.reverse()) {
        const stops = layer.match(/(?:rgba?|color)\([^)]*\)/g);
        if (!stops) continue;
        const radial = /^\s*(repeating-)?radial/.test(layer);
        colour = over(parse(end === "first" && !radial ? stops[0] : stops.at(-1)), colour);
      }
      flattened.push([el, el.style.backgroundImage, el.style.backgroundColor]);
      el.style.backgroundImage = "none";
      el.style.backgroundColor = `rgba(${colour.map((c, i) => (i < 3 ? Math.round(c) : c)).join(", ")})`;
    }
    window.__unflatten = () => {
      for (const [el, image, color] of flattened) {
        el.style.backgroundImage = image;
        el.style.backgroundColor = color;
      }
    };
  }, end);
  return () => page.evaluate(() => window.__unflatten());
}

/**
 * The faults axe finds on the page (`rules` narrows its rules, `contrastOnly` to the
 * contrast of text, for a second look in another theme), with the gradients laid
 * flat at either end: one entry
 * per rule and element ({rule, target, fg, bg, ratio} for contrast), the lower ratio of
 * the two runs kept.
 */
export async function axeFaults(page, { rules, contrastOnly = false } = {}) {
  const found = new Map();
  for (const end of ["first", "last"]) {
    const restore = await flattenGradients(page, end);
    let results;
    try {
      // Only contrast depends on the colours: the other rules run once.
      const builder = new AxeBuilder({ page });
      const only = rules ?? (contrastOnly || end === "last" ? ["color-contrast"] : null);
      results = await (only ? builder.withRules(only) : builder.withTags(["wcag2a", "wcag2aa"])).analyze();
    } finally {
      await restore();
    }
    for (const rule of results.violations) {
      for (const node of rule.nodes) {
        const target = node.target.join(" ");
        const data = node.any.find((check) => check.id === "color-contrast")?.data ?? {};
        const fault = { rule: rule.id, target, fg: data.fgColor, bg: data.bgColor, ratio: data.contrastRatio };
        const key = `${rule.id} ${target}`;
        const seen = found.get(key);
        if (!seen || (fault.ratio ?? 0) < (seen.ratio ?? 0)) found.set(key, fault);
      }
    }
  }
  return [...found.values()];
}
