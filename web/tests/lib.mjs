// What the page tests share: the site served on loopback, Debian's Chromium
// driven by playwright-core (no browser download), and the game in a page,
// tapped by real touch events at the 540 x 960 screen's coordinates.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const site = process.env.VELNOR_WEB_SITE || path.join(repo, 'build/web/site');
export const nativeGame = process.env.VELNOR_NATIVE || path.join(repo, 'build/release/velnor');
export const outputDir = path.join(repo, 'build/web/test-output');
export const kScreen = { w: 540, h: 960 };
export const kFps = 60;

// The flags these machines need; Playwright adds --headless and --no-sandbox.
const kFlags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch { /* not here */ }
    }
  }
  return null;
}

// A phone held upright: 390 x 844 CSS pixels at twice the density.
export const kPhone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

// A new folder under the system's temporary one, removed when the test
// file's process ends (browser profiles are megabytes each).
const madeFolders = [];
process.on('exit', () => {
  for (const dir of madeFolders) fs.rmSync(dir, { recursive: true, force: true });
});
function tempFolder(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.push(dir);
  return dir;
}

export function freshProfile() { return tempFolder('velnor-chromium-'); }

// A browser with its own profile folder (kept between launches, like a
// phone's browser between visits).
export async function launch(profile, { device = kPhone, args = [] } = {}) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH');
  return chromium.launchPersistentContext(profile,
    { executablePath, headless: true, args: [...kFlags, ...args], ...device });
}

// Why Chromium cannot run here, or null when it can.
export async function chromiumProblem() {
  const profile = freshProfile();
  try {
    const context = await launch(profile);
    await context.close();
    return null;
  } catch (e) {
    // Playwright's first line, with what the browser itself said on stderr.
    const lines = String(e.message || e).split('\n');
    const said = lines.map((l) => /^\[pid=\d+\]\[err\] (.*)/.exec(l)).filter(Boolean).map((m) => m[1].trim());
    return [lines[0], ...said.slice(-3)].join('; ');
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };

// The site on 127.0.0.1 at a free port.
export async function serve(dir = site) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir)) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// The frame at which an input-script event at `seconds` fires (the headless
// runner's rule: the first frame that starts at or after it).
export function frameOf(seconds) { return Math.ceil(seconds * kFps - 1e-6); }

// The tap times of an input script that only taps the middle of the screen.
export function scriptTaps(file) {
  const frames = [];
  for (const line of fs.readFileSync(file, 'utf8').split(/\r?\n/)) {
    const words = line.trim().split(/\s+/);
    if (!words[0] || words[0].startsWith('#')) continue;
    if (words[1] !== 'tap' || words.length !== 2) throw new Error(`${file}: not a plain tap: ${line}`);
    frames.push(frameOf(Number(words[0])));
  }
  return frames;
}

// `velnor store dump` of a data folder, as parsed JSON.
export function nativeDump(dataDir) {
  return JSON.parse(execFileSync(nativeGame, ['store', 'dump', '--data-dir', dataDir], { encoding: 'utf8' }));
}

export class Game {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.log = [];
    page.on('console', (m) => this.log.push(m.text()));
    page.on('pageerror', (e) => this.log.push('pageerror: ' + e.message));
  }

  // A new tab on the page, once the game has drawn its first frame.
  static async open(context, url) {
    const page = await context.newPage();
    const game = new Game(page, await context.newCDPSession(page));
    await game.goto(url);
    return game;
  }

  async goto(url) {
    await this.page.goto(url);
    await this.waitFirstFrame();
  }

  async reload() {
    await this.page.reload();
    await this.waitFirstFrame();
  }

  async waitFirstFrame() {
    await this.page.waitForFunction(() => window.Module && Module.velnor && Module.velnor.data().firstFrameAt > 0,
      null, { timeout: 60000, polling: 20 });
  }

  state() { return this.page.evaluate(() => Module.velnor.state()); }
  data() { return this.page.evaluate(() => Module.velnor.data()); }
  rect(name) { return this.page.evaluate((n) => Module.velnor.objectRect(n), name); }
  errors() { return this.log.filter((l) => l.startsWith('error ') || l.startsWith('pageerror')); }

  async waitState(predicate, what, timeout = 60000) {
    const start = Date.now();
    for (;;) {
      const s = await this.state();
      if (s && predicate(s)) return s;
      if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms for ${what}; state ${JSON.stringify(s)}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  waitScene(scene, timeout) { return this.waitState((s) => s.scene === scene, `scene ${scene}`, timeout); }

  async waitRect(name, timeout = 30000) {
    const start = Date.now();
    for (;;) {
      const r = await this.rect(name);
      if (r) return r;
      if (Date.now() - start > timeout) throw new Error(`no active ${name} within ${timeout} ms`);
      await new Promise((res) => setTimeout(res, 20));
    }
  }

  // Where a point of the 540 x 960 screen is on the page: the game fills the
  // canvas with its portrait screen, letterboxed, centred.
  async toPage(x, y) {
    const box = await this.page.evaluate(() => {
      const r = Module.canvas.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const scale = Math.min(box.width / kScreen.w, box.height / kScreen.h);
    return { x: box.left + (box.width - kScreen.w * scale) / 2 + x * scale,
      y: box.top + (box.height - kScreen.h * scale) / 2 + y * scale };
  }

  async touch(type, x, y) {
    const p = await this.toPage(x, y);
    await this.cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1 }] });
  }

  async tap(x = kScreen.w / 2, y = kScreen.h / 2) {
    await this.touch('touchStart', x, y);
    await this.touch('touchEnd', x, y);
  }

  // An object's rectangle once it has stopped moving (a panel that pops in
  // grows from its middle) and no scene change covers the screen.
  async steadyRect(name, timeout = 30000) {
    const start = Date.now();
    let last = null;
    for (;;) {
      const s = await this.state();
      const r = await this.rect(name);
      if (r && last && !s.fading && JSON.stringify(r) === JSON.stringify(last)) return r;
      if (Date.now() - start > timeout) throw new Error(`${name} did not settle within ${timeout} ms (${r})`);
      last = r;
      await this.waitState((st) => st.frames >= s.frames + 3, 'three frames');
    }
  }

  // Taps the middle of an interface object once it is active and still;
  // returns the game state from just before.
  async tapObject(name) {
    const [x, y, w, h] = await this.steadyRect(name);
    const before = await this.state();
    await this.tap(x + w / 2, y + h / 2);
    await this.waitState((s) => s.pointerUps > before.pointerUps, `the tap on ${name} to arrive`);
    return before;
  }

  async hold(frame, scene = '') { await this.page.evaluate(([f, s]) => Module.velnor.hold(f, s), [frame, scene]); }

  // Touches at exact frames of a scene, as an input script's `tap` lines
  // would: down before frame f, up before frame f + 1, in the middle.
  async tapAtFrames(scene, frames) {
    for (const f of frames) {
      for (const [type, at] of [['touchStart', f], ['touchEnd', f + 1]]) {
        await this.hold(at, scene);
        const s = await this.waitState((st) => st.scene === scene && st.sceneFrames >= at, `frame ${at} of ${scene}`);
        if (s.sceneFrames !== at) throw new Error(`ran past frame ${at} of ${scene} to ${s.sceneFrames}`);
        await this.touch(type, kScreen.w / 2, kScreen.h / 2);
        const key = type === 'touchStart' ? 'pointerDowns' : 'pointerUps';
        await this.waitState((st) => st[key] > s[key], `the ${type} before frame ${at}`);
      }
    }
    await this.hold(-1);
  }

  // Runs to `frame` frames of the scene and stops there.
  async runTo(frame, scene = '') {
    await this.hold(frame, scene);
    return this.waitState((s) => (scene ? s.scene === scene && s.sceneFrames === frame : s.frames === frame),
      `frame ${frame}${scene ? ' of ' + scene : ''}`, 120000);
  }

  // Waits until everything written so far is in the browser's storage.
  async waitSaved(timeout = 20000) {
    await this.page.waitForFunction(() => { const d = Module.velnor.data(); return !d.dirty && !d.saving; },
      null, { timeout, polling: 20 });
  }

  // The page's data folder copied into a new folder on disk.
  async copyData() {
    const dir = tempFolder('velnor-webdata-');
    const names = await this.page.evaluate(() => Module.velnor.dataFiles());
    for (const name of names) {
      const bytes = await this.page.evaluate((n) => Module.velnor.readDataFile(n), name);
      fs.writeFileSync(path.join(dir, name), Buffer.from(bytes));
    }
    return dir;
  }

  // The data folder as the browser's storage holds it (not the page's copy
  // in memory), written into a new folder on disk.
  async copyStoredData() {
    const files = await this.page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('/data');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const read = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAll();
        const keys = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
        read.onerror = keys.onerror = () => reject(read.error || keys.error);
        keys.onsuccess = () => {
          const all = read.result || [];
          resolve(keys.result.map((k, i) => [k, all[i] && all[i].contents ? Array.from(all[i].contents) : null]));
        };
      };
    }));
    const dir = tempFolder('velnor-stored-');
    for (const [key, bytes] of files) {
      if (bytes && key.startsWith('/data/')) fs.writeFileSync(path.join(dir, key.slice(6)), Buffer.from(bytes));
    }
    return dir;
  }

  // The colour of screenshot pixels at points of the 540 x 960 screen,
  // decoded by the browser itself.
  async pixels(png, points) {
    const css = [];
    for (const [x, y] of points) css.push(await this.toPage(x, y));
    const dpr = await this.page.evaluate(() => devicePixelRatio);
    return this.page.evaluate(async ([b64, at, ratio]) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return at.map((p) => Array.from(g.getImageData(Math.floor(p.x * ratio), Math.floor(p.y * ratio), 1, 1).data));
    }, [png.toString('base64'), css, dpr]);
  }

  // How many screenshot pixels have about this colour.
  async count(png, colour, tolerance = 6) {
    return this.page.evaluate(async ([b64, c, tol]) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const canvas = new OffscreenCanvas(img.width, img.height);
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, img.width, img.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.abs(d[i] - c[0]) <= tol && Math.abs(d[i + 1] - c[1]) <= tol && Math.abs(d[i + 2] - c[2]) <= tol) ++n;
      return n;
    }, [png.toString('base64'), colour, tolerance]);
  }

  async waitFor(check, what, timeout = 30000) {
    const start = Date.now();
    for (;;) {
      const got = await check();
      if (got) return got;
      if (Date.now() - start > timeout) {
        throw new Error(`waited ${timeout} ms for ${what}; state ${JSON.stringify(await this.state())}; ` +
          `last log lines:\n${this.log.slice(-8).join('\n')}`);
      }
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // Taps an object (or the middle of the screen) until `check()` holds: a
  // tap during a fade or an animation may come too early to count. Each tap
  // gets `patience` ms to show, since a second one may land on what the
  // first brought up.
  async tapUntil(name, check, what, { tries = 3, patience = 10000 } = {}) {
    for (let i = 0; i < tries; ++i) {
      if (name) {
        await this.tapObject(name);
      } else {
        const before = await this.state();
        await this.tap();
        await this.waitState((s) => s.pointerUps > before.pointerUps, 'the tap to arrive');
      }
      try {
        return await this.waitFor(check, what, patience);
      } catch { /* again */ }
    }
    throw new Error(`${tries} taps on ${name || 'the screen'} did not lead to ${what}`);
  }

  // From the start screen to level select, as a player taps through it:
  // the intro, the agreement (once more on the login screen for a new
  // player), the login.
  async throughLogin(newPlayer) {
    await this.waitScene('start');
    await this.tapUntil(null, async () => !(await this.rect('Canvas/intro')), 'the intro to go');
    await this.tapUntil('Canvas/yes', async () => (await this.state()).scene === 'login', 'the login screen');
    if (newPlayer) {
      await this.tapUntil('Canvas/firstpanel/yes', async () => !(await this.rect('Canvas/firstpanel')),
        'the agreement panel to close');
    }
    await this.tapUntil('Canvas/loginbutton', async () => (await this.state()).scene === 'levelselect',
      'level select');
  }

  async screenshot(name) {
    fs.mkdirSync(outputDir, { recursive: true });
    return this.page.screenshot({ path: path.join(outputDir, name + '.png') });
  }
}

// A colour from the game's 0..1 RGBA, as 8-bit RGB.
export function rgb(c) { return c.slice(0, 3).map((v) => Math.round(v * 255)); }
export function near(actual, expected, tolerance = 6) {
  return expected.every((v, i) => Math.abs(actual[i] - v) <= tolerance);
}
