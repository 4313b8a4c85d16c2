#!/usr/bin/env python3
"""Writes the play scenes (scenes/game.json, level2.json, level3.json).

Every play scene shares the same frame: camera, managers, the player box, the
side walls and the interface (percentage, result panels with stars, revive
dialog, countdown, add-life dialog, retry and back buttons). What differs is
the level itself: its height, hazards, doors and coins, written below as plain
lists so that a level can be retuned by editing numbers. The coin trail of
"level2" is read from tools/level2_coin_trail.json (points along a line a good
run follows); the generated JSON files are what the game loads and may also be
edited by hand.

Usage: tools/make_play_scenes.py            (from the repository root)
"""
import json
import os
import sys

from scene_kit import COLORS, ROOT, addlife_dialog, button, canvas, image, levels, music, text, ui, write

WALL_LAYER = 8     # what the aim ray and the centring rays hit
HAZARD_LAYER = 9   # deadly, but never aimed at
WALL_INNER = 3.6   # inner faces of the side walls at x = -3.6 and 3.6
WALL_THICK = 0.5
START = (0, -2.82, 0)
BOX_HALF = 0.25    # the player box is a 0.5 cube


def solid(name, x, y, w, h, layer=HAZARD_LAYER, tag=None, trigger=False, extra=None):
    o = {"name": name, "layer": layer, "position": [x, y, 0],
         "components": [{"type": "BoxCollider", "size": [w, h, 1], **({"isTrigger": True} if trigger else {})}]}
    if tag:
        o["tag"] = tag
    if extra:
        o["components"].extend(extra)
    return o


def block_from_wall(name, side, y, reach, h=0.6):
    """A deadly block sticking out `reach` units from the left (-1) or right (+1) wall."""
    x = side * (WALL_INNER - reach / 2)
    return solid(name, round(x, 3), y, reach, h)


# Per scene: the number the player knows it by, the level its "next" buttons
# lead to, which way it goes, its coin goal and whether it shows the tap hint.
LEVELS = levels()


def next_button(name, parent, x, y, target):
    """A next-level button, locked (NONNEXT shown, button off) until the level is first completed."""
    return ui(name, x, y, 180, 80, image(COLORS["button"]),
              {"type": "Button", "enabled": False,
               "onClick": [{"target": parent + "/" + name, "method": "ChangeScene"}]},
              {"type": "ChangeSceneButtonEvent", "targetSceneName": target},
              children=[ui(name + "label", 0, 0, 180, 80, text("Next", 30)),
                        ui("NONNEXT", 0, 0, 180, 80, image([0.2, 0.2, 0.25, 0.85]))])


# A line saying what the level asks, shown for the first seconds (none: the level has its own hint).
GOAL_HINT = {"game": "Climb to the top", "level3": "Fall to the bottom"}


def intro_texts(scene):
    """The level's number popping up with a bounce as the level opens (Number
    removes it after 1.2 s) and, for some levels, a goal line that goes after
    a few seconds."""
    popup = ui("levelnumber", 0, -250, 200, 60, text("Level %d" % LEVELS[scene]["number"], 20, COLORS["star_on"]),
               {"type": "Number"})
    popup["scale"] = [0.4, 0.4, 1]
    out = [popup]
    if scene in GOAL_HINT:
        out.append(ui("goalhint", 0, -170, 460, 50, text(GOAL_HINT[scene], 28),
                      {"type": "RemoveAfter", "timecount": 3.5}))
    return out


def decorations(spots):
    """Background shapes behind the shaft (no collider), bobbing on their own.
    spots: (x, y, frequency, amplitude)."""
    return [{"name": "decor%d" % (i + 1), "position": [x, y, 2], "scale": [1.8, 1.8, 1], "components": [
        {"type": "Image", "sprite": "cloud", "color": [0.3, 0.36, 0.56, 0.45], "raycastTarget": False},
        {"type": "ShipWoogle", "frequency": f, "amplitude": a}]} for i, (x, y, f, a) in enumerate(spots)]


def interface(scene):
    coins = LEVELS[scene]["coinGoal"] > 0
    top = -440
    hud = [
        ui("percent", 0, top, 200, 60, text("0%", 44)),
        ui("lifetext", -220, top, 80, 50, text("10", 30)),
        ui("timesspantext", -150, top, 110, 50, text("", 24)),
        ui("coincount", 200, top, 100, 50, text("0", 30), active=coins),
        ui("bestscore", 200, top + 45, 100, 40, text("0", 22), active=coins),
        ui("starthint", 0, 250, 460, 60, text("Tap to jump", 36)),
    ]
    if LEVELS[scene]["tapHint"]:
        hud.append(ui("taphint", 0, 320, 480, 80,
                      text("Tap before the box touches a wall", 26)))
    if coins:
        hud.append(ui("gameoverhint", 0, -200, 480, 60,
                      text("The end needs %d coins" % LEVELS[scene]["coinGoal"], 28, [1, 0.8, 0.3, 1]), active=True))
    stars = [ui("star%d" % i, (i - 2) * 110, 0, 90, 90, image(COLORS["star_off"], "star"))
             for i in (1, 2, 3)]
    panels = [
        ui("gameover", 0, -120, 440, 120, image(COLORS["panel"]),
           children=[ui("gameovertitle", 0, 0, 440, 120, text("Game over", 48))]),
        ui("gamefinished", 0, -160, 440, 200, image(COLORS["panel"]),
           children=[ui("finishedtitle", 0, -50, 440, 80, text("Level complete", 48)),
                     next_button("next2", "Canvas/gamefinished", 0, 45, LEVELS[scene]["next"])]),
        ui("gametaskpanel", 0, 20, 440, 130, image(COLORS["panel"]), children=stars),
        # Shown with either result; the next buttons (one beside retry, one on
        # the finish panel) open once the level has been completed.
        ui("resultbuttons", 0, 170, 540, 110, {"type": "UImanager", "next1": "Canvas/resultbuttons/next1",
                                               "next2": "Canvas/gamefinished/next2"}, children=[
            button("retrybutton", -180, 0, 160, 80, "Retry", "Canvas/resultbuttons/retrybutton", "playgame"),
            button("backbutton", 0, 0, 160, 80, "Levels", "gamemanager", "backtomainmenu", COLORS["cancel"]),
            next_button("next1", "Canvas/resultbuttons", 180, 0, LEVELS[scene]["next"]),
        ]),
    ]
    # The retry button carries the scene button that charges a life and reloads.
    panels[3]["children"][0]["components"].append({"type": "RetryButtonEvents", "levelname": scene})
    dialogs = [
        ui("revivedialog", 0, 0, 460, 360, image(COLORS["panel"]), active=False, children=[
            ui("revivetitle", 0, -110, 420, 60, text("Watch a video to go on?", 30)),
            button("reviveconfirm", 0, 0, 300, 80, "Revive", "LifeManager", "continusDialogsubmit"),
            button("revivecancel", 0, 110, 300, 70, "No thanks", "LifeManager", "continusDialogcancel", COLORS["cancel"]),
        ]),
        ui("countdown", 0, 0, 200, 200, active=False, children=[
            ui("num3", 0, 0, 200, 200, text("3", 120), active=False),
            ui("num2", 0, 0, 200, 200, text("2", 120), active=False),
            ui("num1", 0, 0, 200, 200, text("1", 120), active=False),
        ]),
        addlife_dialog(),
    ]
    dialogs[1]["components"].append({"type": "CountDown", "num3": "Canvas/countdown/num3",
                                     "num2": "Canvas/countdown/num2", "num1": "Canvas/countdown/num1"})
    return canvas(hud + intro_texts(scene) + panels + dialogs)


def frame_objects(scene, sumheight, start, camera, shaft_bottom, shaft_top, mass=1):
    height = shaft_top - shaft_bottom
    centre = (shaft_top + shaft_bottom) / 2
    wall_x = WALL_INNER + WALL_THICK / 2
    camera_y = start[1] + (-2.55 if LEVELS[scene]["descending"] else 2.9)
    return [
        {"name": "Main Camera", "position": [0, round(camera_y, 3), -10], "components": [
            {"type": "Camera", "orthographicSize": 7, "backgroundColor": [0.08, 0.09, 0.14, 1]},
            {"type": camera, "lerpTime": 3}]},
        {"name": "gamemanager", "components": [{
            "type": "GameManager", "Player": "playerbody", "sumheight": sumheight,
            "percent": "Canvas/percent", "gameover": "Canvas/gameover",
            "gamefinished": "Canvas/gamefinished", "gametaskpanel": "Canvas/gametaskpanel",
            "addlifepanel": "Canvas/resultbuttons", "gamestarthint": "Canvas/starthint",
            "boxdeadparticle": "boxdeadparticle", "starcolor": COLORS["star_on"],
            "star1": "Canvas/gametaskpanel/star1", "star2": "Canvas/gametaskpanel/star2",
            "star3": "Canvas/gametaskpanel/star3"}]},
        {"name": "soundmanager", "components": [
            {"type": "AudioSource", "volume": 1},
            {"type": "SoundManger", "ColliderSound": "soundmanager", "colliderClip": "jump",
             "deadsound": "hit", "deadsound2": "fall", "jumpsound": "bounce", "coinsound": "coin"}]},
        {"name": "LifeManager", "components": [{
            "type": "LifeManager", "addlifepanel": "Canvas/addlifedialog",
            "continuspanel": "Canvas/revivedialog", "timesspantext": "Canvas/timesspantext",
            "lifetext": "Canvas/lifetext", "addlifetitletext": "Canvas/addlifedialog/addlifetitle"}]},
        music(),
        {"name": "playerbody", "tag": "Player", "position": list(start), "components": [
            {"type": "Rigidbody", "mass": mass, "drag": 0, "isKinematic": True, "continuous": True,
             "freezePositionZ": True, "freezeRotationX": True, "freezeRotationY": True, "freezeRotationZ": True},
            {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]},
            {"type": "LineRenderer", "color": COLORS["line"], "width": 0.05},
            {"type": "Box", "layermask": [WALL_LAYER], "countdownpanel": "Canvas/countdown"},
            {"type": "coinmanager", "sound": "soundmanager", "bestscore": "Canvas/bestscore"}]},
        {"name": "boxdeadparticle", "components": [
            {"type": "ParticleSystem", "color": [1, 0.4, 0.3, 1], "duration": 0.8, "count": 24}]},
        solid("leftwall", -wall_x, centre, WALL_THICK, height, layer=WALL_LAYER),
        solid("rightwall", wall_x, centre, WALL_THICK, height, layer=WALL_LAYER),
        solid("floor", 0, shaft_bottom, 2 * WALL_INNER, 0.5),
        solid("ceiling", 0, shaft_top, 2 * WALL_INNER, 0.5),
        interface(scene),
    ]


def end_point(top, h=1.0):
    """The end band, starting where the box's top edge is once its centre reaches
    `top` (the height that counts as 100 %), so a finish always reads "100%"."""
    return solid("terminalpoint", 0, top + BOX_HALF + h / 2, 2 * WALL_INNER, h, layer=0, tag="terminalpoint",
                 trigger=True)


def door(name, x, y, w=0.8, h=0.8):
    return solid(name, x, y, w, h, layer=0, tag="door", trigger=True)


def coin(i, x, y):
    return {"name": "coin%d" % i, "tag": "coin", "position": [round(x, 3), round(y, 3), 0], "components": [
        {"type": "SphereCollider", "radius": 0.3, "isTrigger": True}, {"type": "coin"}]}


# --- the levels -------------------------------------------------------------

def game_level():
    """The first level: learn the rhythm, then dodge a few blocks; one door."""
    top = 60
    hazards = [
        block_from_wall("block1", -1, 16, 1.2),
        block_from_wall("block2", 1, 23, 1.2),
        block_from_wall("block3", -1, 30, 1.5),
        block_from_wall("block4", 1, 36, 1.5),
        block_from_wall("block5", -1, 44, 1.4),
        block_from_wall("block6", 1, 44, 1.4),
        block_from_wall("block7", 1, 52, 1.6),
        door("door1", 0, 40.5),
    ]
    objects = frame_objects("game", 60, START, "cameracontrol", -7, top + 6)
    scenery = decorations([(-2.3, 9, 1.3, 0.3), (2.4, 27, 1.6, 0.25), (-2.2, 48, 1.1, 0.35)])
    return objects + hazards + scenery + [end_point(top)]


def coin_level():
    """The coin level: a long climb along a trail of coins; the end needs 50."""
    top = 110
    hazards = [
        block_from_wall("block1", 1, 24, 1.0),
        block_from_wall("block2", -1, 48, 1.0),
        block_from_wall("block3", 1, 72, 1.2),
        block_from_wall("block4", -1, 92, 1.2),
    ]
    trail_file = os.path.join(ROOT, "tools", "level2_coin_trail.json")
    trail = []
    if os.path.exists(trail_file):
        with open(trail_file) as f:
            trail = json.load(f)
    coins = [coin(i + 1, x, y) for i, (x, y) in enumerate(trail)]
    objects = frame_objects("level2", 110, START, "cameracontrol2", -7, top + 6)
    scenery = decorations([(2.3, 14, 1.2, 0.3), (-2.4, 60, 1.5, 0.25), (2.2, 100, 1.0, 0.35)])
    return objects + hazards + coins + scenery + [end_point(top)]


def descending_level():
    """The descending level: the box falls down the shaft, taps only brake it."""
    start_y = 45
    hazards = [
        block_from_wall("block1", 1, 33, 1.2),
        block_from_wall("block2", -1, 24, 1.2),
        block_from_wall("block3", 1, 15, 1.4),
        door("door1", -2.6, 7.5),
    ]
    # A heavier box: the taps' lift and the drift's push weigh less against
    # gravity, so it sinks about a unit and a half per hop.
    objects = frame_objects("level3", 45, (0, start_y, 0), "cameracontrol", -9, start_y + 6, mass=1.6)
    # The landing zone reaches below the doors' reset point, so a door is a shortcut down.
    scenery = decorations([(-2.3, 38, 1.4, 0.3), (2.3, 20, 1.1, 0.3)])
    # Its top edge meets the box's bottom edge when the box's centre reaches y 0 (100 %).
    return objects + hazards + scenery + [solid("terminalpoint", 0, -3 - BOX_HALF, 2 * WALL_INNER, 6, layer=0,
                                                tag="terminalpoint", trigger=True)]


def main():
    write("game", game_level())
    write("level2", coin_level())
    write("level3", descending_level())
    return 0


if __name__ == "__main__":
    sys.exit(main())
