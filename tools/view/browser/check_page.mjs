// Opens a page written by pellmora-view from disk in headless Chromium and
// checks it as a user would see it: no console errors, no network requests,
// a canvas with the skeleton on it, a slider that changes the picture,
// playback that advances, a name on hover and, with motion files, a small
// joint distance. Screenshots go to --out.
//
//   node check_page.mjs --page PAGE.html --out DIR [--motion] [--max-mm MM]
//                       [--chromium PATH] [--name LABEL]
//
// Exit status: 0 passed, 1 failed, 77 when Chromium or playwright-core is
// missing (reported as skipped).

import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const SKIP = 77;

function parseArgs(argv) {
  const options = { motion: false, maxMm: 0.1, name: "page" };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(arg + " needs a value");
      return argv[++i];
    };
    if (arg === "--page") options.page = resolve(value());
    else if (arg === "--out") options.out = resolve(value());
    else if (arg === "--motion") options.motion = true;
    else if (arg === "--max-mm") options.maxMm = Number(value());
    else if (arg === "--chromium") options.chromium = value();
    else if (arg === "--name") options.name = value();
    else throw new Error("unknown argument " + arg);
  }
  if (!options.page || !options.out) throw new Error("--page and --out are needed");
  return options;
}

// The browser: --chromium, then PELLMORA_CHROMIUM, then chromium on PATH.
function findChromium(given) {
  const candidates = [given, process.env.PELLMORA_CHROMIUM].filter(Boolean);
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    if (dir) candidates.push(join(dir, "chromium"), join(dir, "chromium-browser"));
  }
  return candidates.find((path) => existsSync(path) && statSync(path).isFile());
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    console.log("SKIPPED: playwright-core is not installed (npm ci in tools/view/browser)");
    return SKIP;
  }
  const executablePath = findChromium(options.chromium);
  if (!executablePath) {
    console.log("SKIPPED: no chromium on PATH (Debian package chromium)");
    return SKIP;
  }
  mkdirSync(options.out, { recursive: true });

  const results = [];
  const check = (name, ok, detail) => {
    results.push({ name, ok });
    console.log((ok ? "ok     " : "FAILED ") + name + (detail ? ": " + detail : ""));
  };

  const profile = mkdtempSync(join(tmpdir(), "pellmora-view-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 700 },
    deviceScaleFactor: 1,
  });
  try {
    const pageUrl = pathToFileURL(options.page).href;
    const consoleErrors = [];
    const requests = [];
    context.on("request", (request) => {
      if (request.url() !== pageUrl) requests.push(request.url());
    });
    const page = context.pages()[0] || (await context.newPage());
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(String(error)));

    const opened = Date.now();
    await page.goto(pageUrl, { waitUntil: "load", timeout: 120000 });
    await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 120000 });
    const stats = await page.evaluate(() => ({
      firstFrameMs: window.pellmoraView.firstFrameMs,
      decodeMs: window.pellmoraView.decodeMs,
      frames: window.pellmoraView.frames,
      joints: window.pellmoraView.joints,
    }));
    // Drawing cost per frame: what playback spends on each step.
    stats.drawMs = await page.evaluate(() => {
      const view = window.pellmoraView, count = Math.min(60, view.frames);
      const start = performance.now();
      for (let i = 0; i < count; i++) view.setFrame(i);
      view.setFrame(0);
      return (performance.now() - start) / (count + 1);
    });
    const bytes = statSync(options.page).size;
    console.log(`page ${bytes} bytes, ${stats.frames} frames x ${stats.joints} segments: ` +
      `first frame at ${stats.firstFrameMs.toFixed(0)} ms after navigation ` +
      `(data decoded in ${stats.decodeMs.toFixed(0)} ms; ${Date.now() - opened} ms wall clock); ` +
      `${stats.drawMs.toFixed(2)} ms to draw a frame`);
    writeFileSync(join(options.out, options.name + "-stats.json"), JSON.stringify({ bytes, ...stats }, null, 2));

    const nextFrame = () => page.evaluate(() => new Promise((done) =>
      requestAnimationFrame(() => requestAnimationFrame(done))));
    // Counts of the canvas pixels: all unlike the background, and those of
    // the capture's and the motion's colours.
    const pixels = () => page.evaluate(() => {
      const canvas = document.getElementById("view");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const near = (i, r, g, b) => Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 40;
      let drawn = 0, capture = 0, motion = 0, hash = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (!near(i, 244, 245, 247)) drawn++;
        if (near(i, 0x2b, 0x6c, 0xb0)) capture++;
        if (near(i, 0xdd, 0x6b, 0x20)) motion++;
        hash = (hash * 31 + data[i] + 7 * data[i + 1] + 13 * data[i + 2]) >>> 0;
      }
      return { drawn, capture, motion, hash, total: data.length / 4 };
    });

    await nextFrame();
    const before = await pixels();
    check("canvas is not blank", before.drawn > before.total * 0.002,
      `${before.drawn} of ${before.total} pixels drawn`);
    check("the capture's skeleton is drawn", before.capture > 100, `${before.capture} pixels`);
    if (options.motion) check("the motion's skeleton is drawn", before.motion > 50, `${before.motion} pixels`);
    await page.screenshot({ path: join(options.out, options.name + "-first.png") });

    const labelBefore = await page.textContent("#frame-label");
    await page.evaluate(() => {
      const slider = document.getElementById("frame");
      slider.value = String(Math.floor(Number(slider.max) / 2));
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await nextFrame();
    const after = await pixels();
    const labelAfter = await page.textContent("#frame-label");
    check("moving the slider changes the picture", after.hash !== before.hash && labelAfter !== labelBefore,
      labelAfter);
    await page.screenshot({ path: join(options.out, options.name + "-middle.png") });

    if (stats.frames > 1) {
      const start = await page.evaluate(() => window.pellmoraView.frame());
      await page.click("#play");
      await page.waitForFunction((from) => window.pellmoraView.frame() !== from, start, { timeout: 10000 })
        .catch(() => {});
      const played = await page.evaluate(() => window.pellmoraView.frame());
      await page.click("#play");
      check("play advances the frame", played !== start, `frame ${start} -> ${played}`);
    }

    // A capture joint that the panel does not cover.
    const joint = await page.evaluate(() => window.pellmoraView.projected().find((p) =>
      p.kind === "capture" && document.elementFromPoint(p.x, p.y) === document.getElementById("view")) || null);
    if (joint) {
      await page.mouse.move(joint.x, joint.y);
      await page.waitForTimeout(50);
      const tip = await page.evaluate(() => {
        const element = document.getElementById("tip");
        return { shown: getComputedStyle(element).display !== "none", text: element.textContent };
      });
      check("hovering a joint names its segment", tip.shown && tip.text.startsWith(joint.name), tip.text);
      await page.mouse.move(1, 1);
    } else {
      check("hovering a joint names its segment", false, "no joint on screen");
    }

    if (options.motion) {
      const readout = await page.evaluate(() => ({
        now: document.getElementById("distance").textContent,
        worst: Number(document.getElementById("distance-max").dataset.mm),
        text: document.getElementById("distance-max").textContent,
      }));
      check(`largest joint distance is below ${options.maxMm} mm`,
        Number.isFinite(readout.worst) && readout.worst < options.maxMm && readout.now.length > 0,
        readout.text);
    }

    check("no console errors", consoleErrors.length === 0, consoleErrors.join(" | "));
    check("no network requests", requests.length === 0, requests.join(" "));
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
