// Opens a page written by pellmora-view from disk in headless Chromium and
// checks it as a user would see it: no console errors, no network requests,
// a canvas with the skeleton on it, a slider that changes the picture,
// playback that advances, a name on hover and, with motion files, a small
// joint distance; then the controls by real clicks and key presses: Space on
// a focused control, step buttons and keys, play speed, the loop range, the
// views, copying a frame, "#frame=N" in the address, the panel at 700 x 500
// and collapsed (with the frame, time and play control left on the drawing),
// at 390 px wide, and the keys' help. With --focus, one thing a page was
// made to show instead: "take2" (take 2 named in the title, the frame label
// and on the drawing), "high" (the floor in view below a figure 20 m up),
// "failed-proof" (the failed proof in red words, on the drawing and in the
// panel), "rows-relative" and "rows-whole" (a capture whose rows repeat its base
// pose: drawn twice its size with rows-hold-pose on the drawing, or with
// --rows=whole at its base pose, the page naming that composition). Screenshots
// go to --out.
//
//   node check_page.mjs --page PAGE.html --out DIR [--motion] [--max-mm MM]
//                       [--focus WHAT] [--chromium PATH] [--name LABEL]
//
// Exit status: 0 passed, 1 failed, 77 when Chromium or playwright-core is
// missing (reported as skipped).

import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { findBrowser } from "./chromium.mjs";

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
    else if (arg === "--focus") options.focus = value();
    else throw new Error("unknown argument " + arg);
  }
  if (!options.page || !options.out) throw new Error("--page and --out are needed");
  return options;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const browser = await findBrowser(options.chromium);
  if (!browser) return SKIP;
  const { chromium, executablePath } = browser;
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
    permissions: ["clipboard-read", "clipboard-write"],
  });
  try {
    const pageUrl = pathToFileURL(options.page).href;
    const consoleErrors = [];
    const requests = [];
    context.on("request", (request) => {
      if (request.url().split("#")[0] !== pageUrl) requests.push(request.url());
    });
    const watch = (watched) => {
      watched.on("console", (message) => {
        if (message.type() === "error") consoleErrors.push(message.text());
      });
      watched.on("pageerror", (error) => consoleErrors.push(String(error)));
    };
    const page = context.pages()[0] || (await context.newPage());
    watch(page);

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
    if (options.focus) {
      await checkFocus(page, options, check, nextFrame);
      check("no console errors", consoleErrors.length === 0, consoleErrors.join(" | "));
      check("no network requests", requests.length === 0, requests.join(" "));
      return finish(results);
    }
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

    await checkControls(page, context, { pageUrl, options, check, nextFrame, pixels, watch });

    check("no console errors", consoleErrors.length === 0, consoleErrors.join(" | "));
    check("no network requests", requests.length === 0, requests.join(" "));
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return finish(results);
}

function finish(results) {
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

// Pixels of the floor's grid lines on the canvas.
function gridPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("view");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let grid = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - 0xd3) + Math.abs(data[i + 1] - 0xd8) + Math.abs(data[i + 2] - 0xde) < 12) grid++;
    }
    return grid;
  });
}

// The one thing a page was made to show.
async function checkFocus(page, options, check, nextFrame) {
  const shownText = (selector) => page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    const box = element.getBoundingClientRect(), style = getComputedStyle(element);
    return { text: element.textContent, shown: box.width > 0 && box.height > 0 && style.visibility !== "hidden",
      colour: style.color, weight: Number(style.fontWeight) };
  }, selector);
  await nextFrame();
  await page.screenshot({ path: join(options.out, options.name + ".png") });
  if (options.focus === "take2") {
    const title = await page.title();
    const label = await page.textContent("#frame-label");
    const finding = await shownText("#findings li");
    check("take 2 is named in the title, the frame label and on the drawing",
      title.includes("take 2 of 2") && label.includes("take 2 of 2") && finding && finding.shown &&
      finding.text.startsWith("take 2 of 2"), `${title} | ${label} | ${finding && finding.text}`);
    const frames = await page.evaluate(() => window.pellmoraView.frames);
    check("the page holds take 2's frames", frames === 60, `${frames} frames`);
    const proof = await page.textContent("#proof");
    check("the motion files of the take-2 conversion pass the proof", proof.startsWith("proof passed"), proof);
  } else if (options.focus === "high") {
    for (const [view, key] of [["the first view", null], ["the front view", "f"], ["the side view", "s"]]) {
      if (key) await page.keyboard.press(key);
      await nextFrame();
      const grid = await gridPixels(page);
      const joints = await page.evaluate(() => {
        const canvas = document.getElementById("view").getBoundingClientRect();
        const shown = window.pellmoraView.projected().filter((p) => p.kind === "capture");
        return { all: shown.length, inside: shown.filter((p) => p.x >= canvas.left && p.x <= canvas.right &&
          p.y >= canvas.top && p.y <= canvas.bottom).length };
      });
      check(`at 20 m up, ${view} shows the floor and the whole figure`,
        grid > 100 && joints.all > 0 && joints.inside === joints.all,
        `${grid} grid pixels, ${joints.inside} of ${joints.all} joints inside`);
    }
    await page.keyboard.press("r");
    await page.evaluate(() => window.pellmoraView.setFrame(window.pellmoraView.frames - 1));
    await nextFrame();
    const grid = await gridPixels(page);
    check("the floor stays in view while following the walk", grid > 100, `${grid} grid pixels at the last frame`);
  } else if (options.focus === "failed-proof") {
    const proof = await shownText("#proof");
    const finding = await shownText("#findings li.failed");
    const red = (c) => c === "rgb(197, 48, 48)";
    check("the failed proof is in red bold words in the panel",
      proof.text.startsWith("proof FAILED") && red(proof.colour) && proof.weight >= 700,
      `${proof.text.slice(0, 60)} (${proof.colour}, ${proof.weight})`);
    check("the failed proof is on the drawing in red bold words",
      finding && finding.shown && finding.text.startsWith("proof FAILED") && red(finding.colour) && finding.weight >= 700,
      finding ? `${finding.text} (${finding.colour})` : "no finding drawn");
  } else if (options.focus === "rows-relative" || options.focus === "rows-whole") {
    // A at a base of 950 mm, B 389 mm above it, each row repeating its base.
    const whole = options.focus === "rows-whole";
    const heights = await page.evaluate(() => [0, 1].map((j) => window.pellmoraView.joint(0, j)[1]));
    const expected = whole ? [0.95, 1.339] : [1.9, 2.678];
    check(whole ? "read whole, the rows stand at the base pose" : "composed with the base, the rows double it",
      heights.every((h, j) => Math.abs(h - expected[j]) < 1e-4), `${heights} against ${expected}`);
    const composition = await page.textContent("#composition");
    check("the page names the composition it draws by",
      composition.includes("whole local transform") === whole, composition);
    const drawn = await page.evaluate(() =>
      [...document.querySelectorAll("#findings li")].map((li) => li.textContent));
    check(whole ? "rows-hold-pose is no finding on the drawing" : "rows-hold-pose is on the drawing",
      drawn.some((t) => t.startsWith("rows-hold-pose")) === !whole, drawn.join(" | "));
    const proof = await page.textContent("#proof");
    check("the plain conversion's files pass the proof", proof.startsWith("proof passed"), proof);
  } else {
    check("a known --focus", false, options.focus);
  }
}

// The controls as a person uses them: real clicks and key presses.
async function checkControls(page, context, { pageUrl, options, check, nextFrame, pixels, watch }) {
  const view = (name, ...args) => page.evaluate(([name, args]) => {
    const value = window.pellmoraView[name];
    return typeof value === "function" ? value(...args) : value;
  }, [name, args]);
  const blur = () => page.evaluate(() => document.activeElement && document.activeElement.blur());
  const frames = await view("frames");
  const first = await view("firstFrame");

  // Space on a focused control acts on that control, elsewhere it plays.
  await page.click("#play"); // a mouse click leaves the keys to the page
  const playedByClick = await view("playing");
  await page.keyboard.press("Space");
  check("Space after clicking Play pauses", playedByClick && !(await view("playing")));
  for (const id of ["#show-grid", "#show-capture", "#follow"]) {
    const was = await page.isChecked(id);
    await page.focus(id);
    await page.keyboard.press("Space");
    const now = await page.isChecked(id);
    const playing = await view("playing");
    await page.keyboard.press("Space");
    check(`Space on the focused ${id} toggles it, not playback`,
      now === !was && !playing && (await page.isChecked(id)) === was, `checked ${was} -> ${now}, playing ${playing}`);
  }
  await page.focus("#play");
  await page.keyboard.press("Space");
  const playingOnce = await view("playing");
  await page.keyboard.press("Space");
  check("Space on the focused Play button plays and pauses once each",
    playingOnce && !(await view("playing")));
  await blur();
  await page.keyboard.press("Space");
  const playingFromPage = await view("playing");
  await page.keyboard.press("Space");
  check("Space with no control focused plays and pauses", playingFromPage && !(await view("playing")));

  // Steps by button and key: each moves by its step, within the take.
  const steps = [
    ["press Home", () => page.keyboard.press("Home"), -Infinity],
    ["press ArrowRight", () => page.keyboard.press("ArrowRight"), 1],
    ["press Shift+ArrowRight", () => page.keyboard.press("Shift+ArrowRight"), 10],
    ["press ArrowLeft", () => page.keyboard.press("ArrowLeft"), -1],
    ["click next", () => page.click("#next"), 1],
    ["click previous", () => page.click("#prev"), -1],
    ["press Shift+ArrowLeft", () => page.keyboard.press("Shift+ArrowLeft"), -10],
    ["press ArrowLeft at the first frame", () => page.keyboard.press("ArrowLeft"), -1],
    ["press End", () => page.keyboard.press("End"), Infinity],
    ["press ArrowRight at the last frame", () => page.keyboard.press("ArrowRight"), 1],
  ];
  let expected = 0;
  for (const [what, act, by] of steps) {
    expected = Math.max(0, Math.min(frames - 1, expected + by));
    await act();
    const now = await view("frame");
    check(`${what} shows frame index ${expected}`, now === expected, `frame index ${now}`);
  }
  await page.waitForFunction((hash) => location.hash === hash, "#frame=" + (first + frames - 1), { timeout: 5000 })
    .catch(() => {});
  check("the address follows the frame", await page.evaluate(() => location.hash) === "#frame=" + (first + frames - 1),
    await page.evaluate(() => location.hash));

  // Play speed: the list and the - / + keys.
  const base = await view("playRate");
  await page.selectOption("#speed", "2");
  const doubled = await view("playRate");
  await blur();
  const speedKeys = [["-", 1], ["-", 0.5], ["-", 0.25], ["-", 0.25], ["+", 0.5], ["+", 1], ["+", 2], ["+", 2]];
  const speeds = [];
  for (const [key] of speedKeys) {
    await page.keyboard.press(key);
    speeds.push((await view("playRate")) / base);
  }
  check("speed x2, then - and + step through x0.25 ... x2",
    doubled === base * 2 && speeds.join() === speedKeys.map(([, s]) => s).join(), speeds.join(" "));
  await nextFrame();
  const speedLabel = await page.textContent("#frame-label");
  check("the readout names the speed", speedLabel.includes("\u00d72"), speedLabel);

  // A loop range from the fields, played through, and from the keys.
  if (frames > 20) {
    await page.fill("#loop-from", String(first + 10));
    await page.fill("#loop-to", String(first + 14));
    await page.press("#loop-to", "Tab");
    const range = await view("loop");
    await blur();
    await page.keyboard.press("Space");
    const seen = await page.evaluate(() => new Promise((done) => {
      const frames = [];
      const look = () => {
        frames.push(window.pellmoraView.frame());
        const wrapped = frames.some((f, i) => i > 0 && f < frames[i - 1]);
        if (wrapped || frames.length > 3000) done(frames); else requestAnimationFrame(look);
      };
      look();
    }));
    await page.keyboard.press("Space");
    const inside = seen.every((f) => f >= 10 && f <= 14);
    const wrapped = seen.some((f, i) => i > 0 && f < seen[i - 1]);
    check("playback keeps to the loop range and starts it over", range.from === 10 && range.to === 14 &&
      inside && wrapped, `range ${range.from}..${range.to}, frames ${[...new Set(seen)].join(" ")}`);
    await page.evaluate(() => window.pellmoraView.setFrame(20));
    await page.keyboard.press("[");
    await page.evaluate(() => window.pellmoraView.setFrame(18));
    await page.keyboard.press("]");
    const byKeys = await view("loop");
    const fields = [await page.inputValue("#loop-from"), await page.inputValue("#loop-to")];
    await page.keyboard.press("\\");
    const whole = await view("loop");
    check("[ and ] set the loop at the current frame, \\ takes the whole take",
      byKeys.from === 0 && byKeys.to === 18 && fields.join() === [first, first + 18].join() &&
      whole.from === 0 && whole.to === frames - 1, `${JSON.stringify(byKeys)} ${fields} ${JSON.stringify(whole)}`);
    await page.keyboard.press("[");
    await page.evaluate(() => window.pellmoraView.setFrame(12));
    await page.keyboard.press("]");
    const afterStart = await view("loop");
    await page.click("#loop-all");
    const allAgain = await view("loop");
    check("] before the loop's start moves the start; the button takes the whole take",
      afterStart.from === 0 && afterStart.to === 12 && allAgain.from === 0 && allAgain.to === frames - 1,
      `${JSON.stringify(afterStart)} ${JSON.stringify(allAgain)}`);
  }

  // Views, by button and key; each shows another picture.
  const views = [["#view-front", "f", 0, 0], ["#view-side", "s", Math.PI / 2, 0], ["#view-top", "t", 0, Math.PI / 2],
    ["#reset", "r", 0.6, 0.25]];
  let previous = (await pixels()).hash;
  for (const [button, key, yaw, pitch] of views) {
    await page.click(button);
    await nextFrame();
    const byButton = await view("camera");
    const picture = await pixels();
    if (button === "#view-top") await page.screenshot({ path: join(options.out, options.name + "-top.png") });
    await page.keyboard.press(key === "r" ? "f" : "r");
    await page.keyboard.press(key);
    const byKey = await view("camera");
    const same = (c) => Math.abs(c.yaw - yaw) < 1e-12 && Math.abs(c.pitch - pitch) < 1e-12;
    check(`${button} and key ${key.toUpperCase()} give that view`,
      same(byButton) && same(byKey) && picture.hash !== previous && picture.capture > 50,
      `yaw ${byButton.yaw.toFixed(3)} pitch ${byButton.pitch.toFixed(3)}, ${picture.capture} capture pixels`);
    previous = picture.hash;
  }

  // Copying a frame: by button, then by key at another frame.
  for (const [how, act, at] of [["Copy frame", () => page.click("#copy"), Math.min(7, frames - 1)],
    ["key C", () => page.keyboard.press("c"), Math.min(3, frames - 1)]]) {
    await page.evaluate(() => navigator.clipboard.writeText(""));
    await page.evaluate((f) => window.pellmoraView.setFrame(f), at);
    await act();
    // The confirmation comes once the clipboard holds the text.
    await page.waitForFunction((said) => document.getElementById("copied").textContent.startsWith(said),
      "copied frame " + (first + at) + " ", { timeout: 5000 }).catch(() => {});
    const said = await page.evaluate(() => {
      const element = document.getElementById("copied");
      const box = element.getBoundingClientRect();
      return { text: element.textContent, shown: box.width > 0 && box.height > 0 };
    });
    const text = await page.evaluate(() => navigator.clipboard.readText());
    const lines = text.split("\n").filter((line) => line.length > 0);
    // Each row: the segment's name and its numbers, which read back as the
    // page's 32-bit floats.
    const rows = await page.evaluate(([f, withMotion]) => {
      const names = JSON.parse(document.getElementById("meta").textContent).names;
      return names.map((name, j) => [name].concat(window.pellmoraView.joint(f, j, false),
        withMotion ? window.pellmoraView.joint(f, j, true) : []));
    }, [at, options.motion]);
    let rowsMatch = lines.length === rows.length + 2 && lines[0].includes("frame " + (first + at) + " ");
    for (let j = 0; rowsMatch && j < rows.length; j++) {
      const fields = lines[j + 2].split("\t");
      rowsMatch = fields.length === rows[j].length && fields[0] === rows[j][0] &&
        fields.slice(1).every((v, i) => Math.fround(Number(v)) === rows[j][i + 1]);
    }
    check(`${how} puts frame ${first + at}'s joint positions on the clipboard, and says so`,
      rowsMatch && said.shown && said.text.includes("copied frame " + (first + at)),
      `${lines.length} lines, "${said.text}"`);
  }

  // The address: read on opening and when it changes.
  const second = await context.newPage();
  watch(second);
  await second.goto(pageUrl + "#frame=" + (first + 20), { waitUntil: "load", timeout: 120000 });
  await second.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 120000 });
  const opened = await second.evaluate(() => window.pellmoraView.frame());
  const openedLabel = await second.textContent("#frame-label");
  await second.evaluate((hash) => { location.hash = hash; }, "#frame=" + (first + 30));
  await second.waitForFunction(() => window.pellmoraView.frame() === 30, null, { timeout: 5000 }).catch(() => {});
  const changed = await second.evaluate(() => window.pellmoraView.frame());
  await second.evaluate(() => { location.hash = "#frame=999999"; });
  await second.waitForFunction((last) => window.pellmoraView.frame() === last, frames - 1, { timeout: 5000 })
    .catch(() => {});
  const clamped = await second.evaluate(() => window.pellmoraView.frame());
  check("#frame=N opens at frame N and follows a change of the address",
    opened === Math.min(20, frames - 1) && openedLabel.startsWith("frame " + (first + opened)) &&
    changed === Math.min(30, frames - 1) && clamped === frames - 1,
    `opened at ${opened} (${openedLabel.split(" (")[0]}), then ${changed}, then ${clamped}`);
  await second.close();

  // Sizes: at 700 x 500 the panel sits beside the figure and folds away; at
  // a large size too.
  const uncovered = () => page.evaluate(() => {
    const joints = window.pellmoraView.projected().filter((p) => p.kind === "capture");
    const canvas = document.getElementById("view");
    const covered = joints.filter((p) => document.elementFromPoint(p.x, p.y) !== canvas);
    return { joints: joints.length, covered: covered.length, canvasWidth: canvas.clientWidth };
  });
  await page.click("#reset");
  for (const [width, height, label] of [[700, 500, "small"], [1600, 1000, "large"]]) {
    await page.setViewportSize({ width, height });
    await nextFrame();
    const shown = await uncovered();
    await page.screenshot({ path: join(options.out, `${options.name}-${label}.png`) });
    check(`at ${width} x ${height} the panel covers no joint`, shown.joints > 0 && shown.covered === 0,
      `${shown.covered} of ${shown.joints} joints covered`);
  }
  await page.setViewportSize({ width: 700, height: 500 });
  await page.click("#hide-panel");
  await nextFrame();
  const folded = await uncovered();
  const panelHidden = await page.isHidden("#panel");
  await page.screenshot({ path: join(options.out, options.name + "-small-collapsed.png") });
  // With the panel hidden the frame, its time and the play control stay on the drawing.
  const hud = await page.evaluate(() => ({ label: document.getElementById("hud-label").textContent,
    shown: document.getElementById("hud-play").getBoundingClientRect().width > 0 }));
  await page.click("#hud-play");
  const hudPlaying = await view("playing");
  await page.click("#hud-play");
  await page.evaluate(() => window.pellmoraView.setFrame(5));
  await nextFrame();
  const hudLater = await page.textContent("#hud-label");
  check("with the panel hidden, the drawing shows the frame and time and plays",
    hud.shown && hud.label.startsWith("frame ") && hud.label.includes("t = ") && hudPlaying &&
    !(await view("playing")) && hudLater.startsWith("frame " + (first + 5) + " "), `${hud.label} | ${hudLater}`);
  await page.keyboard.press("p");
  await nextFrame();
  const unfolded = await page.isVisible("#panel");
  await page.keyboard.press("p");
  await page.click("#show-panel");
  check("the panel folds away (button and key P) and the figure takes the window",
    panelHidden && folded.canvasWidth === 700 && folded.covered === 0 && unfolded && (await page.isVisible("#panel")),
    `canvas ${folded.canvasWidth} px wide when folded`);

  // The keys' help: opened by ?, naming every key.
  await blur();
  await page.keyboard.press("?");
  const help = await page.evaluate(() => ({ open: document.getElementById("help").open,
    text: document.getElementById("help").textContent }));
  await page.screenshot({ path: join(options.out, options.name + "-small-help.png") });
  await page.keyboard.press("?");
  const named = ["Space", "\u2190 / \u2192", "Shift", "Home / End", "- / +", "[ / ]", "\\", "F / S / T", "R", "C", "P", "?",
    "Esc", "#frame=N"];
  const unnamed = named.filter((key) => !help.text.includes(key));
  check("? opens the help, which names every key", help.open && unnamed.length === 0, unnamed.join(" "));
  // A phone's width: the figure whole above the panel, no control beyond the window.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.click("#reset");
  await nextFrame();
  const narrow = await page.evaluate(() => {
    const canvas = document.getElementById("view");
    const box = canvas.getBoundingClientRect();
    const joints = window.pellmoraView.projected().filter((p) => p.kind === "capture");
    const outside = joints.filter((p) => p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom ||
      document.elementFromPoint(p.x, p.y) !== canvas);
    const over = [...document.querySelectorAll("#panel button, #panel select, #panel input, #panel h1")]
      .filter((e) => e.getBoundingClientRect().width > 0 && e.getBoundingClientRect().right > window.innerWidth + 0.5)
      .map((e) => e.id || e.tagName);
    return { joints: joints.length, outside: outside.length, over, scroll: document.documentElement.scrollWidth };
  });
  await page.screenshot({ path: join(options.out, options.name + "-narrow.png") });
  check("at 390 x 844 the figure is whole and no control overflows",
    narrow.joints > 0 && narrow.outside === 0 && narrow.over.length === 0 && narrow.scroll <= 390,
    `${narrow.outside} of ${narrow.joints} joints cut or covered; beyond the window: ${narrow.over.join(" ")}`);
  await page.setViewportSize({ width: 1100, height: 700 });
}

main().then((code) => process.exit(code), (error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
