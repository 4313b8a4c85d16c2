// The browser build, end to end in headless Chromium on a phone-sized screen:
// the page, touch input, sound, a new player's first session through to a
// finished level, what a reload and a closed browser keep, the desktop run's
// store from the same taps, and the SDK stand-in's advert and exit question.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Game, chromiumProblem, freshProfile, kPhone, kScreen, launch, near, nativeDump, nativeGame, repo, rgb,
  scriptTaps, serve, site } from './lib.mjs';

const levelScript = path.join(repo, 'tests/data/levels/game_finish.txt');
const levelSelect = JSON.parse(fs.readFileSync(path.join(repo, 'scenes/levelselect.json'), 'utf8'));

// Component fields of a scene object, by path.
function sceneComponent(scene, objectPath, type) {
  let list = scene.objects, object = null;
  for (const name of objectPath.split('/')) {
    object = list.find((o) => o.name === name);
    assert.ok(object, `${objectPath} in the scene`);
    list = object.children || [];
  }
  return object.components.find((c) => c.type === type);
}

assert.ok(fs.existsSync(path.join(site, 'velnor.wasm')), `no browser build in ${site} (scripts/web-build.sh)`);
const problem = await chromiumProblem();
if (problem) console.log(`# SKIPPED: Chromium cannot start on this machine (${problem}); the page tests did not run`);

describe('the game in a phone browser', { skip: problem ? `Chromium cannot start: ${problem}` : false }, () => {
  let server;
  before(async () => { server = await serve(); });
  after(async () => { await server.close(); });

  test('the page is its own: title, loading bar, a canvas filling the screen upright and sideways', async (t) => {
    const profile = freshProfile();
    const context = await launch(profile);
    try {
      const page = await context.newPage();
      const start = Date.now();
      await page.goto(server.url);
      assert.equal(await page.title(), 'Velnor');
      assert.ok(await page.locator('#bar').count(), 'a loading bar');
      const game = new Game(page, await context.newCDPSession(page));
      await game.waitFirstFrame();
      const firstFrame = await page.evaluate(() => Module.velnor.data().firstFrameAt);
      t.diagnostic(`first frame ${firstFrame.toFixed(0)} ms after navigation start (${Date.now() - start} ms wall)`);
      assert.equal(await page.locator('#loading').isVisible(), false, 'the loading screen goes once the game runs');
      assert.doesNotMatch(await page.content(), /emscripten/i, 'no emscripten shell or logo');
      const fill = () => page.evaluate(() => {
        const c = Module.canvas, r = c.getBoundingClientRect();
        return [r.left, r.top, r.width, r.height, c.width, c.height, innerWidth, innerHeight];
      });
      const [left, top, w, h, pw, ph, vw, vh] = await fill();
      assert.deepEqual([left, top, w, h], [0, 0, vw, vh], 'the canvas covers the screen');
      assert.deepEqual([pw, ph], [vw * 2, vh * 2], 'at the screen\'s own pixel density');

      // The letterbox: bars above and below, the game's colours between.
      const shot = await game.screenshot('start-portrait');
      const [bar, inside] = await game.pixels(shot, [[270, -20], [270, 480]]);
      assert.notDeepEqual(bar.slice(0, 3), inside.slice(0, 3), 'the bar is not the game');

      await page.setViewportSize({ width: 844, height: 390 });
      await page.waitForFunction(() => Module.canvas.width === 1688 && Module.canvas.height === 780);
      const frames = (await game.state()).frames;
      await game.waitState((s) => s.frames > frames + 5, 'frames after turning sideways');
      const side = await game.screenshot('start-landscape');
      const [sideBar, sideInside] = await game.pixels(side, [[-40, 480], [270, 480]]);
      assert.deepEqual(sideBar.slice(0, 3), bar.slice(0, 3), 'sideways, the bars are left and right');
      assert.notDeepEqual(sideBar.slice(0, 3), sideInside.slice(0, 3));
      assert.deepEqual(game.errors().filter((l) => !/no checkpoint thread/.test(l)), []);
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  test('a tap presses the pointer once, whatever mouse events follow it, and starts the sound', async () => {
    const profile = freshProfile();
    const context = await launch(profile);
    // Headless Chromium plays sound at once; a phone's browser starts it only
    // from within the handling of a tap's end, a click or a key (a touch's
    // start does not count there).
    await context.addInitScript(() => {
      let gestures = 0;
      for (const type of ['touchend', 'click', 'mousedown', 'keydown']) {
        window.addEventListener(type, () => {
          ++gestures;
          setTimeout(() => --gestures, 0);  // after every listener of this event
        }, true);
      }
      const Real = window.AudioContext;
      window.AudioContext = window.webkitAudioContext = class extends Real {
        constructor(...args) {
          super(...args);
          super.suspend();
        }
        resume() {
          if (!gestures) return Promise.reject(new DOMException('not from a gesture', 'NotAllowedError'));
          return super.resume();
        }
      };
    });
    try {
      const game = await Game.open(context, server.url);
      const audio = () => game.page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext
        ? Module.SDL2.audioContext.state : 'none');
      assert.equal(await audio(), 'suspended', 'no sound before the player has touched the page');
      // Hold the intro so that the taps land on the same screen.
      const s0 = await game.state();
      await game.hold(s0.frames + 1);
      await game.tap();
      await game.waitState((s) => s.pointerUps > s0.pointerUps, 'the tap');
      await game.page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 5000 });
      // Some browsers follow a tap with a click of their own.
      await game.page.mouse.click(200, 400);
      await game.page.waitForTimeout(300);
      const s1 = await game.state();
      assert.equal(s1.pointerDowns - s0.pointerDowns, 1, 'one tap, one press');
      assert.equal(s1.pointerUps - s0.pointerUps, 1);

      // Long after the last touch a mouse is a pointer again.
      await game.page.waitForTimeout(1100);
      await game.page.mouse.click(200, 400);
      const s2 = await game.waitState((s) => s.pointerUps > s1.pointerUps, 'the click');
      assert.equal(s2.pointerDowns - s1.pointerDowns, 1);
      await game.hold(-1);
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });
});
