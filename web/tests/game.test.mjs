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
// The colours of the player's box and the walls, as the game's theme gives
// them (both are drawn lit, so their pixels spread round them).
const theme = JSON.parse(fs.readFileSync(path.join(repo, 'data/theme.json'), 'utf8'));
const boxFill = theme.styles.find((s) => s.tag === 'Player').fill;
const wallFill = theme.styles.find((s) => s.layer === 'wall').fill;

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

// No tap opened a tab (an agreement page) behind the game's back: a page in
// the background gets its frames slowed down to one a second.
function onlyTheGame(context) {
  for (const page of context.pages()) assert.match(page.url(), /^(about:blank|http:\/\/127\.0\.0\.1:)/, 'no other tab');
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

  test('the first level\'s committed taps give the desktop run\'s store, bit for bit', async (t) => {
    const clock = '2026-12-23 10:00:00';
    const seconds = 15;
    const native = fs.mkdtempSync(path.join(os.tmpdir(), 'velnor-native-'));
    const args = ['--headless', '--scene', 'game', '--seconds', String(seconds), '--input', levelScript,
      '--data-dir', native, '--clock', clock];
    execFileSync(nativeGame, args, { stdio: 'ignore' });
    const expected = nativeDump(native);
    assert.equal(expected.level0, 1, 'the native run finishes the level');

    const profile = freshProfile();
    const context = await launch(profile);
    try {
      const query = new URLSearchParams({ scene: 'game', clock, hold: '0' });
      const game = await Game.open(context, `${server.url}?${query}`);
      const taps = scriptTaps(levelScript);
      await game.tapAtFrames('game', taps);
      const end = await game.runTo(seconds * 60);
      await game.waitSaved();
      const copied = await game.copyData();
      assert.deepEqual(nativeDump(copied), expected);
      assert.deepEqual(JSON.parse(fs.readFileSync(path.join(copied, 'game-services.json'), 'utf8')),
        JSON.parse(fs.readFileSync(path.join(native, 'game-services.json'), 'utf8')));
      // What a frame costs: the same script headless for an hour of game
      // (the level, then its finish panel) in the page and in the desktop
      // build, whose start-up alone is taken off. Shorter runs drown in the
      // desktop process's start-up.
      const long = 3600;
      const script = fs.readFileSync(levelScript, 'utf8');
      const browserMs = await game.page.evaluate(([s, n]) => Module.velnor.timeHeadless('game', s, n), [script, long]);
      assert.ok(browserMs > 0, 'the page plays the script headless');
      const fastest = (runArgs) => {
        let best = Infinity;
        for (let i = 0; i < 3; ++i) {
          fs.rmSync(native, { recursive: true, force: true });
          const started = process.hrtime.bigint();
          execFileSync(nativeGame, runArgs, { stdio: 'ignore' });
          best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e6);
        }
        return best;
      };
      const nativeMs = fastest([...args.slice(0, 3), '--seconds', String(long), ...args.slice(5)]) -
        fastest([...args.slice(0, 3), '--seconds', '0', ...args.slice(5)]);
      const frames = long * 60;
      t.diagnostic(`headless frame: page ${(browserMs / frames * 1000).toFixed(1)} us, desktop ` +
        `${(nativeMs / frames * 1000).toFixed(1)} us (${frames} frames, ${(browserMs / nativeMs).toFixed(1)} x); ` +
        `in the page's own loop a whole pass ` +
        `(events, frames, drawing) took ${(end.passSeconds / end.passes * 1000).toFixed(3)} ms on average`);
      fs.rmSync(copied, { recursive: true, force: true });
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(native, { recursive: true, force: true });
    }
  });

  test('a new player plays the first level to its end, and a reload and a closed browser keep it', async (t) => {
    const starColour = rgb(sceneComponent(levelSelect, 'Canvas/levels/first/stars', 'setlevelstar').starcolor);
    const dimColour = rgb(sceneComponent(levelSelect, 'Canvas/levels/first/stars/star1', 'Image').color);
    const centre = (r) => [r[0] + r[2] / 2, r[1] + r[3] / 2];
    const stars = async (game) => {
      await game.waitState((s) => s.scene === 'levelselect' && !s.fading && s.sceneFrames > 5, 'level select shown');
      const shot = await game.screenshot('levelselect');
      const points = [];
      for (const n of [1, 2]) points.push(centre(await game.waitRect(`Canvas/levels/first/stars/star${n}`)));
      return game.pixels(shot, points);
    };
    const profile = freshProfile();
    let context = await launch(profile);
    try {
      let game = await Game.open(context, server.url);
      await game.throughLogin(true);
      const [star1, star2] = await stars(game);
      assert.ok(near(star1, dimColour) && near(star2, dimColour), `no star yet: ${star1} ${star2}`);
      // The second tile is locked: a tap on it goes nowhere.
      await game.tapObject('Canvas/levels/l1');
      await game.page.waitForTimeout(1500);
      assert.equal((await game.state()).scene, 'levelselect');

      // The level, tapped at its script's frames from the frame it loads.
      const taps = scriptTaps(levelScript);
      await game.hold(taps[0], 'game');
      // Once: each start of the level costs a life.
      await game.tapUntil('Canvas/levels/first', async () => (await game.state()).scene === 'game', 'the level',
        { tries: 1, patience: 20000 });
      await game.tapAtFrames('game', taps.slice(0, 6));
      const inPlay = await game.screenshot('level-in-play');
      assert.ok(await game.count(inPlay, rgb(boxFill), 32) > 50, 'the player\'s box is drawn');
      assert.ok(await game.count(inPlay, rgb(wallFill), 16) > 5000, 'the shaft\'s walls are drawn');
      await game.tapAtFrames('game', taps.slice(6));
      await game.runTo(15 * 60, 'game');
      await game.screenshot('level-finished');
      await game.waitSaved();
      let copied = await game.copyData();
      const finished = nativeDump(copied);
      assert.equal(finished.level0, 1, 'the level is finished');
      assert.equal(finished.gametask1, 1, 'and its first star earned');
      assert.equal(finished.life, 9, 'for one life');
      // Saved after the frames that wrote it, with nothing else asked of the
      // page (no reload, no hiding): the browser's storage holds it already.
      const stored = await game.copyStoredData();
      assert.deepEqual(nativeDump(stored), finished);
      const openId = fs.readFileSync(path.join(stored, 'sdk-standin-openid.txt'), 'utf8');
      assert.match(openId, /^desktop-[0-9a-f]{16}/);
      assert.deepEqual(JSON.parse(fs.readFileSync(path.join(stored, 'game-services.json'), 'utf8')).achievements,
        { pardimquest1: 100 }, 'the game services\' file too');
      await game.hold(-1);

      await game.reload();
      const afterReload = await game.copyData();
      assert.deepEqual(nativeDump(afterReload), finished);
      await game.page.close();

      // The whole browser closed and opened again on the same profile.
      await context.close();
      context = await launch(profile);
      game = await Game.open(context, server.url);
      copied = await game.copyData();
      assert.deepEqual(nativeDump(copied), finished);
      assert.equal(fs.readFileSync(path.join(copied, 'sdk-standin-openid.txt'), 'utf8'), openId);
      await game.throughLogin(false);
      assert.ok(game.log.some((l) => l.includes(`"dvOpenId":"${openId.trim()}"`)), 'the same player logs in again');
      const [lit, unlit] = await stars(game);
      assert.ok(near(lit, starColour), `the level's star is lit: ${lit} (star colour ${starColour})`);
      assert.ok(near(unlit, dimColour), `the second is not: ${unlit}`);
      await game.tapUntil('Canvas/levels/l1', async () => (await game.state()).scene !== 'levelselect',
        'the second level');
      assert.equal((await game.state()).scene, 'level2');
      t.diagnostic(`saves to IndexedDB in the last session: ${(await game.data()).saves}`);
      assert.deepEqual(game.errors().filter((l) => !/no checkpoint thread/.test(l)), []);
      onlyTheGame(context);
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  test('the SDK stand-in plays as on the desktop: login, an advert closed early or watched, the exit question', async () => {
    const profile = freshProfile();
    const context = await launch(profile);
    try {
      const game = await Game.open(context, server.url);
      const lines = (pattern) => game.log.filter((l) => pattern.test(l));
      await game.throughLogin(true);
      assert.equal(lines(/sdk stand-in: loginCb \{"code":0/).length, 1, 'one login, answered by the stand-in');

      // The back key asks; N goes on.
      await game.page.keyboard.press('Escape');
      await game.waitFor(async () => lines(/the exit question waits/).length === 1, 'the exit question');
      const asking = await game.screenshot('exit-question');
      const [frame] = await game.pixels(asking, [[91, 381]]);
      assert.ok(near(frame, rgb([0.98, 0.78, 0.24])), `the question's frame is drawn: ${frame}`);
      await game.page.keyboard.press('n');
      await game.waitFor(async () => lines(/exitCb \{"code":1\}/).length === 1, 'the answer to stay');

      // Six hops of the first level and none after: the box hits a wall.
      const taps = scriptTaps(levelScript).slice(0, 6);
      await game.hold(taps[0], 'game');
      await game.tapUntil('Canvas/levels/first', async () => (await game.state()).scene === 'game', 'the level',
        { tries: 1, patience: 20000 });
      await game.tapAtFrames('game', taps);
      await game.tapUntil('Canvas/revivedialog/reviveconfirm', async () => lines(/the advert plays for 3/).length === 1,
        'the advert');
      const advert = await game.screenshot('advert');
      const [bar] = await game.pixels(advert, [[80, 480]]);
      assert.ok(near(bar, rgb([0.98, 0.78, 0.24])), `the advert's time bar is drawn: ${bar}`);
      // A tap on the advert does nothing; its own close button, shown after a
      // second in the top right corner (away from that tap), closes it early:
      // no reward, and the dialog stays.
      const closing = await game.state();
      await game.tap();
      await game.page.waitForTimeout(1500);
      assert.equal(lines(/showAdCb \{"code":3\}/).length, 0, 'a tap on the advert closes nothing');
      await game.tap(486, 54);
      await game.waitFor(async () => lines(/showAdCb \{"code":3\}/).length === 1, 'the early close');
      assert.equal(lines(/showAdCb \{"code":0\}/).length, 0, 'no reward for an advert closed early');
      assert.equal((await game.state()).pointerDowns, closing.pointerDowns, 'the closing tap is not the game\'s');
      // Watched to its end (3 s), it pays out the revive.
      await game.tapUntil('Canvas/revivedialog/reviveconfirm', async () => lines(/the advert plays for 3/).length === 2,
        'the second advert');
      await game.waitFor(async () => lines(/showAdCb \{"code":0\}/).length === 1, 'the reward', 30000);
      await game.waitRect('Canvas/countdown');

      // The back key again, and Y ends the game: the page says so.
      await game.page.keyboard.press('Escape');
      await game.waitFor(async () => lines(/the exit question waits/).length === 2, 'the second exit question');
      await game.page.keyboard.press('y');
      await game.page.locator('#status', { hasText: 'Thanks for playing' }).waitFor({ timeout: 10000 });
      await game.waitSaved();
      onlyTheGame(context);
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });
});
