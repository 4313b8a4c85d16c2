#!/usr/bin/env python3
"""Writes tests/data/levels/whole_game.txt: the whole game played from a fresh
store, as a player would, with taps only: the start screen and its agreement,
the login, then every level of the main line in the unlock order, each chosen
on level select and played by its committed script; the extra-lives advert
once the lives run low; the last level again, this time through the special
door into the secret room; the secret level; the credits; and back to level
select, where every level is open.

Menus are tapped at their buttons' centres, read from the scene files. A
level's script is moved to the frame its scene loaded in this run, found by
playing the script written so far in the headless runner and reading the log;
a level that does not finish so is reported and the script is not written.

Usage: tools/make_whole_game_script.py [BUILD_DIR]   (default build/release)
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

from scene_kit import ROOT, SCENES, level_rows

LEVELS = os.path.join(ROOT, "tests", "data", "levels")
OUT = os.path.join(LEVELS, "whole_game.txt")
FPS = 60
CLOCK = "2026-12-23 10:00:00"

# The script that plays each level of the main line, in the unlock order.
LEVEL_SCRIPTS = {
    "game": "game_finish.txt", "level2": "level2_three_stars.txt", "level1": "level1_three_stars.txt",
    "level3": "level3_three_stars.txt", "level4": "level4_two_stars.txt", "level5": "level5_finish.txt",
    "level8": "level8_finish.txt", "level6": "level6_three_stars.txt", "level7": "level7_finish.txt",
}
SECRET_DOOR = ("level7", "level7_secret_door.txt")
SECRET_LEVEL = ("level9", "level9_finish.txt")


def screen_points(scene):
    """The screen centre of every interface object of a scene, by name (the
    540 x 960 screen, origin top left; a rectangle's offset is from its
    parent's centre)."""
    with open(os.path.join(SCENES, scene + ".json"), encoding="utf-8") as f:
        objects = json.load(f)["objects"]
    points = {}

    def walk(o, px, py):
        x, y = px, py
        for c in o.get("components", []):
            if c["type"] == "RectTransform":
                x, y = px + c["x"], py + c["y"]
        points.setdefault(o["name"], (round(x), round(y)))
        for child in o.get("children", []):
            walk(child, x, y)

    for o in objects:
        if o["name"] == "Canvas":
            walk(o, 270, 480)
    return points


def level_taps(name):
    """The tap frames of a committed level script, counted from its scene's start."""
    frames = []
    with open(os.path.join(LEVELS, name), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[1:] != ["tap"]:
                sys.exit(name + ": only plain taps can be moved into the whole game: " + line.strip())
            frames.append(math.ceil(float(words[0]) * FPS - 1e-6))  # the first frame at or after the time
    return frames


class Chain:
    def __init__(self, build):
        self.binary = os.path.join(build, "velnor")
        self.lines = []  # (frame, text)
        self.end = 0     # frame of the last event

    def at(self, frame, text):
        assert frame >= self.end, (frame, self.end, text)
        self.lines.append((frame, text))
        self.end = frame

    def note(self, text):
        self.lines.append((self.end, "# " + text))

    def text(self):
        out = []
        for frame, t in self.lines:
            # As the runner writes times: a frame's start, rounded down.
            out.append(t if t.startswith("#") else "%.4f %s" % (math.floor(frame * 10000 / FPS) / 10000, t))
        return "\n".join(out) + "\n"

    def play(self, seconds):
        """Plays the script so far from a fresh store: the log and the store."""
        with tempfile.TemporaryDirectory() as data:
            script = os.path.join(data, "script.txt")
            with open(script, "w", encoding="utf-8") as f:
                f.write(self.text())
            run = subprocess.run([self.binary, "--headless", "--scene", "start", "--seconds", "%.3f" % seconds,
                                  "--input", script, "--data-dir", os.path.join(data, "d"), "--clock", CLOCK],
                                 capture_output=True, text=True, check=True)
            dump = subprocess.run([self.binary, "store", "dump", "--data-dir", os.path.join(data, "d")],
                                  capture_output=True, text=True, check=True)
        return run.stdout + run.stderr, json.loads(dump.stdout)

    def loaded(self, scene, wait=6):
        """The frame the scene loaded, after the last event (it must load
        within `wait` seconds of it)."""
        log, _ = self.play(self.end / FPS + wait)
        for line in log.splitlines():
            m = re.match(r'debug (\d+): scene "([^"]+)" loaded', line)
            if m and m.group(2) == scene and int(m.group(1)) >= self.end:
                return int(m.group(1))
        sys.exit('"%s" did not load within %d s of %.2f s:\n%s' % (scene, wait, self.end / FPS, log[-2000:]))

    def tap(self, frame, points, name):
        x, y = points[name]
        self.at(frame, "tap %d %d" % (x, y))

    def level(self, scene, script, finished=True):
        """The level's script from the frame its scene loaded."""
        start = self.loaded(scene)  # a script's frame 0 is the frame that logs the load
        taps = level_taps(script)
        self.note("%s: %s, %d taps, from %.2f s" % (scene, script, len(taps), start / FPS))
        for t in taps:
            self.at(start + t, "tap")
        if finished:
            self.end += FPS  # the finish panels are up a moment later
            _, store = self.play(self.end / FPS)
            if store.get(scene + "task1") != 1:
                sys.exit("%s was not finished by %s in the whole game" % (scene, script))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    chain = Chain(build)
    start, login, select = screen_points("start"), screen_points("login"), screen_points("levelselect")
    tiles = {}
    for row in level_rows():
        if not row["secret"]:
            tiles[row["scene"]] = "first" if row["number"] == 1 else "l%d" % (row["number"] - 1)

    chain.lines.append((0, "# The whole game from a fresh store, with taps only (tools/make_whole_game_script.py)."))
    chain.note("start: the intro, then the agreement")
    chain.at(30, "tap")
    chain.tap(180, start, "yes")
    chain.note("login: the agreement once more, then the login through the SDK stand-in")
    chain.tap(chain.loaded("login") + 60, login, "yes")
    chain.tap(chain.end + 30, login, "loginbutton")
    for scene in (row["scene"] for row in level_rows() if not row["secret"]):
        chain.note("level select: %s (tile %s), one life" % (scene, tiles[scene]))
        chain.tap(chain.loaded("levelselect") + 60, select, tiles[scene])
        chain.level(scene, LEVEL_SCRIPTS[scene])
        chain.tap(chain.end, screen_points(scene), "backbutton")
    chain.note("level select with one life left: two more for watching the extra-lives advert (3 s)")
    chain.tap(chain.loaded("levelselect") + 60, select, "morelives")
    chain.tap(chain.end + 60, select, "addlifeconfirm")
    scene, script = SECRET_DOOR
    chain.note("%s again, through the special door" % scene)
    chain.tap(chain.end + 5 * FPS, select, tiles[scene])
    chain.level(scene, script, finished=False)
    chain.note("the secret room: into the secret level (no life: the room keeps none)")
    hide = screen_points("hide")
    chain.tap(chain.loaded("hide") + 90, hide, "secretlevel")
    scene, script = SECRET_LEVEL
    chain.level(scene, script)
    chain.note("the result row's next: the credits (one life), then back to level select")
    chain.tap(chain.end, screen_points(scene), "next1")
    chain.tap(chain.loaded("thanks") + 120, screen_points("thanks"), "back")
    chain.loaded("levelselect")
    chain.end += 2 * FPS
    chain.note("every level open at %.2f s" % (chain.end / FPS))
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(chain.text())
    print("wrote", os.path.relpath(OUT, ROOT), "ending at %.2f s" % (chain.end / FPS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
