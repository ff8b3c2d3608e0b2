// Finds what the browser checks run on: playwright-core (installed by
// setup.sh) and a chromium binary (--chromium, then PELLMORA_CHROMIUM, then
// chromium on PATH). Says on stdout why a check skips.

import { existsSync, statSync } from "node:fs";
import { delimiter, join } from "node:path";

function findChromium(given) {
  const candidates = [given, process.env.PELLMORA_CHROMIUM].filter(Boolean);
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    if (dir) candidates.push(join(dir, "chromium"), join(dir, "chromium-browser"));
  }
  return candidates.find((path) => existsSync(path) && statSync(path).isFile());
}

// Returns { chromium, executablePath }, or null after printing why not.
export async function findBrowser(given) {
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    console.log("SKIPPED: playwright-core is not installed (npm ci in tools/view/browser)");
    return null;
  }
  const executablePath = findChromium(given);
  if (!executablePath) {
    console.log("SKIPPED: no chromium on PATH (Debian package chromium)");
    return null;
  }
  return { chromium, executablePath };
}
