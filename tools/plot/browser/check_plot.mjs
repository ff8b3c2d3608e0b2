// Opens a picture written by pellmora-plot in headless Chromium and checks
// the key markers as drawn: the number of markers of each panel, each one
// shown (a box of its size on the screen, inside its panel's frame) and on
// its channel's curve as rendered (its centre within a pixel of the drawn
// polyline). A screenshot goes to --out.
//
//   node check_plot.mjs --svg PICTURE.svg --out DIR --keys N [--name LABEL]
//                       [--chromium PATH]
//
// N: the markers each keyed channel should carry (0: none). Exit status: 0
// passed, 1 failed, 77 when Chromium or playwright-core is missing.

import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { findBrowser } from "./chromium.mjs";

const SKIP = 77;

function parseArgs(argv) {
  const options = { name: "plot" };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(arg + " needs a value");
      return argv[++i];
    };
    if (arg === "--svg") options.svg = resolve(value());
    else if (arg === "--out") options.out = resolve(value());
    else if (arg === "--keys") options.keys = Number(value());
    else if (arg === "--name") options.name = value();
    else if (arg === "--chromium") options.chromium = value();
    else throw new Error("unknown argument " + arg);
  }
  if (!options.svg || !options.out || !(options.keys >= 0)) {
    throw new Error("--svg, --out and --keys are needed");
  }
  return options;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const browser = await findBrowser(options.chromium);
  if (!browser) return SKIP;
  const { chromium, executablePath } = browser;
  mkdirSync(options.out, { recursive: true });
  let failed = 0;
  const check = (name, ok, detail) => {
    if (!ok) failed++;
    console.log((ok ? "ok     " : "FAILED ") + options.name + ": " + name + (detail ? ": " + detail : ""));
  };

  const profile = mkdtempSync(join(tmpdir(), "pellmora-plot-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 1200 },
    deviceScaleFactor: 1,
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const errors = [];
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(pathToFileURL(options.svg).href, { waitUntil: "load", timeout: 60000 });
    const panels = await page.evaluate(() => {
      // The distance from (x, y) to a polyline's points, all in screen pixels.
      const toScreen = (element, x, y) => {
        const point = new DOMPoint(x, y).matrixTransform(element.getScreenCTM());
        return [point.x, point.y];
      };
      const distance = (p, line) => {
        let best = Infinity;
        for (let i = 1; i < line.length; i++) {
          const [ax, ay] = line[i - 1], [bx, by] = line[i];
          const dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
          const u = length > 0 ? Math.max(0, Math.min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length)) : 0;
          best = Math.min(best, Math.hypot(p[0] - ax - u * dx, p[1] - ay - u * dy));
        }
        return best;
      };
      return [...document.querySelectorAll("g.panel")].map((panel) => {
        const frame = panel.querySelector("rect.frame").getBoundingClientRect();
        const curves = {};
        for (const curve of panel.querySelectorAll("polyline.curve")) {
          const series = [...curve.classList].find((c) => /^c[0-2]$/.test(c));
          curves[series] = [...curve.points].map((p) => toScreen(curve, p.x, p.y));
        }
        const markers = { c0: 0, c1: 0, c2: 0 };
        let shown = 0, inside = 0, farthest = 0;
        for (const circle of panel.querySelectorAll("circle.key")) {
          const series = [...circle.classList].find((c) => /^c[0-2]$/.test(c));
          markers[series]++;
          const box = circle.getBoundingClientRect();
          const style = getComputedStyle(circle);
          if (box.width > 0 && box.height > 0 && style.visibility !== "hidden" && style.display !== "none") shown++;
          const centre = [box.x + box.width / 2, box.y + box.height / 2];
          if (centre[0] >= frame.left - 0.5 && centre[0] <= frame.right + 0.5 &&
              centre[1] >= frame.top - 0.5 && centre[1] <= frame.bottom + 0.5) inside++;
          if (curves[series]) farthest = Math.max(farthest, distance(centre, curves[series]));
        }
        return { title: panel.dataset.panel, markers, shown, inside, farthest };
      });
    });
    check("three panels", panels.length === 3, String(panels.length));
    for (const panel of panels) {
      // The scale panel's channels hold one key each.
      const want = panel.title.toLowerCase().startsWith("scale") ? 1 : options.keys;
      const total = panel.markers.c0 + panel.markers.c1 + panel.markers.c2;
      check(panel.title + " markers", panel.markers.c0 === want && panel.markers.c1 === want &&
        panel.markers.c2 === want, JSON.stringify(panel.markers) + ", want " + want + " each");
      check(panel.title + " markers shown inside the frame", panel.shown === total && panel.inside === total,
        panel.shown + " shown, " + panel.inside + " inside of " + total);
      check(panel.title + " markers on their curves", panel.farthest <= 1.0,
        "farthest " + panel.farthest.toFixed(3) + " px");
    }
    check("no errors", errors.length === 0, errors.join("; "));
    await page.screenshot({ path: join(options.out, options.name + ".png"), fullPage: true });
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return failed === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});
