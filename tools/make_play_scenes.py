#!/usr/bin/env python3
"""Writes the play scenes: scenes/game.json and level1.json to level9.json.

Every play scene shares the same frame: camera, managers, the player box, the
side walls and the interface (percentage, result panels with stars, revive
dialog, countdown, add-life dialog, retry and back buttons). What differs is
the level itself: its height, hazards, doors, coins, darts, bubbles and
elastic lines, written below as plain lists so that a level can be retuned by
editing numbers. The coin trail of "level2" is read from
tools/level2_coin_trail.json (points along a line a good run follows). The
generated files are not to be edited by hand: change a level here,
regenerate it, and search its scripts again with velnor_autoplay (see the
README, "Adding a level").

Usage: tools/make_play_scenes.py [--out DIR | --check]   (--out writes a
trial copy elsewhere instead of scenes/; --check compares with scenes/ and
fails on a difference)
"""
import json
import os
import sys

import scene_kit
from scene_kit import (COLORS, HAZARD_LAYER, PANEL, ROOT, SCENE_COLORS, WALL_LAYER, addlife_dialog, button, canvas,
                       clear_of_pointer, image, levels, music, object_pool, text, ui, write)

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


def next_button(name, parent, x, y, target, w=180):
    """A next-level button, locked (NONNEXT shown, button off) until the level is first completed."""
    return ui(name, x, y, w, 80, image(COLORS["button"]),
              {"type": "Button", "enabled": False,
               "onClick": [{"target": parent + "/" + name, "method": "ChangeScene"}]},
              {"type": "ChangeSceneButtonEvent", "targetSceneName": target},
              children=[ui(name + "label", 0, 0, w, 80, text("Next", 30)),
                        ui("NONNEXT", 0, 0, w, 80, image(SCENE_COLORS["locked_next"]))])


# A line saying what the level asks, shown for the first seconds (none: the level has its own hint).
GOAL_HINT = {"game": "Climb to the top", "level3": "Fall to the bottom",
             "level1": "Darts: nine hits are survived", "level4": "To the top within 100 s for a star",
             "level5": "Doors send you back to the start", "level8": "Darts, doors and blocks",
             "level6": "Green lines catch and throw", "level7": "Ride the green bands up",
             "level9": "The last shaft"}


# What a star's task asks, from the level table's counter, comparison and
# threshold; a level without the task cannot earn that star.
def task_label(task):
    if task is None:
        return "-"
    counter, compare, at = task["counter"], task["compare"], task["at"]
    if counter == "currentcoins":
        return "%d coins" % at
    if counter == "darthit":
        return "No dart hit" if compare == "==" and at == 10 else "%d hits left" % at
    if counter == "bubblehitcount":
        return "1 bubble" if at == 1 else "%d bubbles" % at
    if counter == "timecount":
        return "Within %d s" % at
    sys.exit("no words for the task %r" % task)


def star_labels(scene):
    row = LEVELS[scene]
    return ["Finish", task_label(row["task2"]), task_label(row["task3"])]


def star_asks(scene, y, spacing, star, label_size, prefix, earnable_only=False):
    """The three stars in a row (or only those a task can earn, centred),
    each with what it asks under it."""
    labels = [l for l in star_labels(scene) if l != "-"] if earnable_only else star_labels(scene)
    out = []
    for i, label in enumerate(labels, start=1):
        x = (i - (len(labels) + 1) / 2) * spacing
        out.append(ui("%sstar%d" % (prefix, i), x, y, star, star, image(COLORS["star_off"], "star")))
        out.append(ui("%sask%d" % (prefix, i), x, y + star / 2 + 16, spacing - 6, 30, text(label, label_size)))
    return out


def intro_texts(scene):
    """The level's number popping up with a bounce as the level opens (Number
    removes it after 1.2 s), for some levels a goal line, and what each star
    asks; these go after a few seconds."""
    popup = ui("levelnumber", 0, -250, 200, 60, text("Level %d" % LEVELS[scene]["number"], 20, COLORS["star_on"]),
               {"type": "Number"})
    popup["scale"] = [0.4, 0.4, 1]
    out = [popup]
    if scene in GOAL_HINT:
        out.append(ui("goalhint", 0, -170, 460, 50, text(GOAL_HINT[scene], 28),
                      {"type": "RemoveAfter", "timecount": 3.5}))
    out.append(ui("starasks", 0, -100, 420, 90, {"type": "RemoveAfter", "timecount": 3.5},
                  children=star_asks(scene, -15, 140, 36, 20, "intro", earnable_only=True)))
    return out


def decorations(spots):
    """Background shapes behind the shaft (no collider), bobbing on their own.
    spots: (x, y, frequency, amplitude)."""
    return [{"name": "decor%d" % (i + 1), "position": [x, y, 2], "scale": [1.8, 1.8, 1], "components": [
        {"type": "Image", "sprite": "cloud", "color": SCENE_COLORS["cloud"], "raycastTarget": False},
        {"type": "ShipWoogle", "frequency": f, "amplitude": a}]} for i, (x, y, f, a) in enumerate(spots)]


def interface(scene, hud_extra=()):
    coins = LEVELS[scene]["coinGoal"] > 0
    top = -436
    # A dark strip behind the top line, so the shaft scrolling under it never
    # muddles the numbers; it lets taps through.
    strip = image(SCENE_COLORS["hud_strip"])
    strip["raycastTarget"] = False
    hud = [
        ui("hudstrip", 0, top + 5, 540, 90, strip),
        ui("percent", 0, top, 200, 60, text("0%", 44)),
        ui("lifetext", -205, top, 70, 50, text("10", 30)),
        ui("timesspantext", -150, top, 110, 50, text("", 24)),
        ui("coinicon", 165, top, 30, 30, image(COLORS["star_on"], "coin"), active=coins),
        ui("coincount", 220, top, 70, 50, text("0", 30, align="left"), active=coins),
        ui("bestlabel", 166, top + 42, 60, 30, text("best", 20, align="right"), active=coins),
        ui("bestscore", 230, top + 42, 46, 30, text("0", 22, align="left"), active=coins),
        ui("starthint", 0, 250, 460, 60, text("Tap to jump", 36)),
        *hud_extra,
    ]
    if LEVELS[scene]["tapHint"]:
        hud.append(ui("taphint", 0, 320, 480, 80,
                      text("Tap before the box touches a wall", 26)))
    if coins:
        hud.append(ui("gameoverhint", 0, -200, 480, 60,
                      text("The end needs %d coins" % LEVELS[scene]["coinGoal"], 28, SCENE_COLORS["coin_hint"]), active=True))
    # One layout per outcome, centred, over one row of buttons shown with
    # either: game over is its title; the finish is its title over the stars,
    # each with what it asks.
    panels = [
        ui("gameover", 0, -60, 440, 130, image(PANEL),
           children=[ui("gameovertitle", 0, 0, 440, 120, text("Game over", 48))]),
        ui("gamefinished", 0, -230, 440, 110, image(PANEL),
           children=[ui("finishedtitle", 0, 0, 440, 90, text("Level complete", 48))]),
        ui("gametaskpanel", 0, -85, 440, 150, image(PANEL), children=star_asks(scene, -20, 140, 90, 22, "")),
        # The row's one next button opens once the level has been completed
        # (UImanager's two next buttons are both this one).
        ui("resultbuttons", 0, 80, 540, 100, {"type": "UImanager", "next1": "Canvas/resultbuttons/next1",
                                               "next2": "Canvas/resultbuttons/next1"}, children=[
            # The retry button carries the scene button that charges a life and reloads.
            button("retrybutton", -165, 0, 150, 80, "Retry", "Canvas/resultbuttons/retrybutton", "playgame",
                   extra=[{"type": "RetryButtonEvents", "levelname": scene}]),
            button("backbutton", 0, 0, 150, 80, "Levels", "gamemanager", "backtomainmenu", COLORS["cancel"]),
            next_button("next1", "Canvas/resultbuttons", 165, 0, LEVELS[scene]["next"], 150),
        ]),
    ]
    dialogs = [
        # It opens while the player is tapping: it takes the first of three
        # places whose buttons are clear of the last tap.
        ui("revivedialog", 0, 0, 460, 360, image(PANEL), clear_of_pointer(), active=False, children=[
            ui("revivetitle", 0, -110, 420, 60, text("Watch a video to go on?", 30)),
            button("reviveconfirm", 0, 0, 300, 80, "Revive", "LifeManager", "continusDialogsubmit"),
            button("revivecancel", 0, 110, 300, 70, "No thanks", "LifeManager", "continusDialogcancel", COLORS["cancel"]),
        ]),
        ui("countdown", 0, 0, 200, 200, {"type": "CountDown", "num3": "Canvas/countdown/num3",
                                         "num2": "Canvas/countdown/num2", "num1": "Canvas/countdown/num1"},
           active=False, children=[
            ui("num3", 0, 0, 200, 200, text("3", 120), active=False),
            ui("num2", 0, 0, 200, 200, text("2", 120), active=False),
            ui("num1", 0, 0, 200, 200, text("1", 120), active=False),
        ]),
        addlife_dialog(),
    ]
    return canvas(hud + intro_texts(scene) + panels + dialogs)


def frame_objects(scene, *, top, start, camera, shaft_bottom, shaft_top, mass=1, box_extra=(), hud_extra=()):
    """What every play scene has. `top` is the level's own height: the end
    point's when it climbs, the start's when it descends; the percentage
    counts against it."""
    height = shaft_top - shaft_bottom
    centre = (shaft_top + shaft_bottom) / 2
    wall_x = WALL_INNER + WALL_THICK / 2
    camera_y = start[1] + (-2.55 if LEVELS[scene]["descending"] else 2.9)
    return [
        {"name": "Main Camera", "position": [0, round(camera_y, 3), -10], "components": [
            {"type": "Camera", "orthographicSize": 7, "backgroundColor": COLORS["background"]},
            {"type": camera, "lerpTime": 3}]},
        {"name": "gamemanager", "components": [{
            "type": "GameManager", "Player": "playerbody", "sumheight": top,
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
            {"type": "coinmanager", "sound": "soundmanager", "bestscore": "Canvas/bestscore"}, *box_extra]},
        {"name": "boxdeadparticle", "components": [
            {"type": "ParticleSystem", "color": SCENE_COLORS["death_burst"], "duration": 0.8, "count": 24}]},
        solid("leftwall", -wall_x, centre, WALL_THICK, height, layer=WALL_LAYER),
        solid("rightwall", wall_x, centre, WALL_THICK, height, layer=WALL_LAYER),
        solid("floor", 0, shaft_bottom, 2 * WALL_INNER, 0.5),
        solid("ceiling", 0, shaft_top, 2 * WALL_INNER, 0.5),
        interface(scene, hud_extra),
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


# --- level objects ----------------------------------------------------------

DART_COLOR = SCENE_COLORS["dart_counter"]


def burst(name, color, duration=0.6, count=16):
    """An effect template: one burst of particles, removed once it has played
    (a pooled copy goes back to the pool)."""
    return {"name": name, "components": [
        {"type": "ParticleSystem", "color": color, "duration": duration, "count": count},
        {"type": "RemoveAfter", "timecount": duration + 0.2}]}


def counter_text(name, value, color, label):
    """A number in the HUD's top right corner (the coin level's counter stands
    there), with a small word under it saying what it counts."""
    return [ui(name, 195, -444, 110, 44, text(value, 30, color)),
            ui(name + "label", 195, -409, 110, 26, text(label, 18, color))]


class Darts:
    """Launch points on the walls fire pooled darts across the shaft every
    four seconds, all in step; the box can take nine hits, the tenth kills.
    speed: world units a second. A dart flies ten seconds, so each launch
    point has up to three out at once: the pool holds that many, made as the
    scene loads, and never grows."""

    def __init__(self, speed):
        self.speed = speed
        self.launchers = []

    def launcher(self, side, y):
        """A launch point just inside the left (-1) or right (+1) wall, shown as a
        dark socket half sunk in the wall (it has no collider of its own)."""
        n = len(self.launchers) // 2 + 1
        self.launchers.append({"name": "launcher%d" % n, "position": [side * (WALL_INNER - 0.3), y, 0],
                               "components": [{"type": "spawn"}]})
        self.launchers.append({"name": "socket%d" % n, "position": [side * WALL_INNER, y, 1], "scale": [0.7, 0.7, 1],
                               "components": [{"type": "Image", "color": SCENE_COLORS["dart_socket"], "raycastTarget": False}]})

    def box_components(self):
        return [{"type": "AudioSource", "clip": "dart"}, {"type": "dratmanager"}]

    def hud(self):
        return counter_text("dratcount", "10/10", DART_COLOR, "dart hits left")

    def pool_item(self):
        return ("dart", 3 * len(self.launchers) // 2, False)

    def objects(self):
        return self.launchers

    def templates(self):
        return [{"name": "dart", "tag": "dart", "layer": HAZARD_LAYER, "components": [
            {"type": "BoxCollider", "size": [0.8, 0.24, 0.24]}, {"type": "dartmove", "speed": self.speed}]}]


def door_effect():
    """The door effect on the box, and its template."""
    return ({"type": "DoorTriggerManager", "effect": "template:doorburst"},
            burst("doorburst", SCENE_COLORS["door_burst"]))


def bubble(name, x, y, r=0.4):
    return {"name": name, "tag": "bubble", "position": [round(x, 3), round(y, 3), 0], "components": [
        {"type": "SphereCollider", "radius": r, "isTrigger": True},
        {"type": "BubbleTrigger", "effect": "template:pop"}]}


BUBBLE_POP = burst("pop", SCENE_COLORS["bubble_pop"], 0.5, 14)


def elastic(name, y, force, h=1.0):
    """An elastic line across the shaft at height y: a drawn rope from wall to
    wall whose middle follows the box, over a band of height h that catches it."""
    rope = {"name": name + "rope", "position": [0, y, 0], "components": [
        {"type": "LineRenderer", "positions": [[-WALL_INNER, y, 0], [0, y, 0], [WALL_INNER, y, 0]],
         "color": SCENE_COLORS["rope"], "width": 0.08}]}
    band = {"name": name, "tag": "elastic", "position": [0, y, 0], "components": [
        {"type": "BoxCollider", "size": [2 * WALL_INNER, h, 1], "isTrigger": True},
        {"type": "LineTrigger", "effect": "template:snap", "line": name + "rope", "force": force}]}
    return [rope, band]


LINE_SNAP = burst("snap", SCENE_COLORS["line_snap"], 0.4, 10)

# Copies of each effect template that the scene's pool makes as it loads:
# the most alive at once in any committed script of any level is one (a
# burst lives less than a second). The pool grows past it rather than miss
# an effect.
EFFECT_COPIES = 1


def is_effect(template):
    return any(c["type"] == "RemoveAfter" for c in template["components"])


def scene_pool(templates, darts=None):
    """The scene's object pool: its darts, then an item per effect template."""
    items = [darts.pool_item()] if darts else []
    items += [(t["name"], EFFECT_COPIES, True) for t in templates if is_effect(t)]
    return [object_pool(items)] if items else []


def hide_door(x, y, r=0.45):
    """The special door into the secret room: a bright ring as large as its
    trigger (discs drawn through images, the inner one dark),
    glowing at the centre; it fades the screen to white."""
    def disc(name, d, color):
        return {"name": name, "position": [x, y, 1], "scale": [d, d, 1],
                "components": [{"type": "Image", "color": color, "raycastTarget": False}]}
    door_object = {"name": "hidedoor", "position": [x, y, 0], "components": [
        {"type": "SphereCollider", "radius": r, "isTrigger": True},
        {"type": "AudioSource", "clip": "door"},
        {"type": "doorhidetrigger"}]}
    return [door_object, disc("hidedoorring", 2 * r, SCENE_COLORS["secret_ring"]),
            disc("hidedoorinside", 1.5 * r, SCENE_COLORS["secret_inside"]), disc("hidedoorlight", 0.6 * r, SCENE_COLORS["secret_light"])]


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
    objects = frame_objects("game", top=top, start=START, camera="cameracontrol", shaft_bottom=-7, shaft_top=top + 6)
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
    objects = frame_objects("level2", top=top, start=START, camera="cameracontrol2", shaft_bottom=-7,
                            shaft_top=top + 6)
    scenery = decorations([(2.3, 14, 1.2, 0.3), (-2.4, 60, 1.5, 0.25), (2.2, 100, 1.0, 0.35)])
    return objects + hazards + coins + scenery + [end_point(top)]


def descending_level():
    """The descending level: the box falls down the shaft, taps only brake it.
    Two bubbles hang a little off the way down, one for each extra star."""
    start_y = 45
    hazards = [
        block_from_wall("block1", 1, 33, 1.2),
        block_from_wall("block2", -1, 24, 1.2),
        block_from_wall("block3", 1, 15, 1.4),
        door("door1", -2.6, 7.5),
    ]
    # A heavier box: the taps' lift and the drift's push weigh less against
    # gravity, so it sinks about a unit and a half per hop.
    objects = frame_objects("level3", top=start_y, start=(0, start_y, 0), camera="cameracontrol", shaft_bottom=-9,
                            shaft_top=start_y + 6, mass=1.6)
    # The landing zone reaches below the doors' reset point, so a door is a shortcut down.
    scenery = decorations([(-2.3, 38, 1.4, 0.3), (2.3, 20, 1.1, 0.3)])
    # Its top edge meets the box's bottom edge when the box's centre reaches y 0 (100 %).
    end = solid("terminalpoint", 0, -3 - BOX_HALF, 2 * WALL_INNER, 6, layer=0, tag="terminalpoint", trigger=True)
    bubbles = [bubble("bubble1", -1.2, 31.2), bubble("bubble2", 2.1, 12.2)]
    templates = [BUBBLE_POP]
    return objects + scene_pool(templates) + hazards + scenery + [end] + bubbles, templates


def dart_level():
    """The dart level: launch points on both walls fire darts across the shaft,
    all in step every four seconds; nine hits are survived, none earns every star."""
    top = 160
    darts = Darts(speed=3.0)
    for side, y in [(1, 18), (-1, 26), (1, 34), (-1, 42),
                    (1, 52), (-1, 52), (1, 62), (-1, 66), (1, 70),
                    (-1, 80), (1, 82), (-1, 84), (1, 96), (-1, 99), (1, 102),
                    (-1, 112), (1, 114), (-1, 116), (1, 118), (1, 130), (-1, 133), (1, 136), (-1, 139),
                    (1, 148), (-1, 150)]:
        darts.launcher(side, y)
    hazards = [
        block_from_wall("block1", -1, 57, 1.2),
        block_from_wall("block2", 1, 75, 1.3),
        block_from_wall("block3", -1, 91, 1.3),
        block_from_wall("block4", 1, 107, 1.5),
        block_from_wall("block5", -1, 124, 1.5),
        block_from_wall("block6", 1, 143, 1.6),
    ]
    objects = frame_objects("level1", top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6, box_extra=darts.box_components(), hud_extra=darts.hud())
    scenery = decorations([(-2.3, 10, 1.3, 0.3), (2.4, 70, 1.6, 0.25), (-2.2, 128, 1.1, 0.35)])
    templates = darts.templates()
    return (objects + scene_pool(templates, darts) + darts.objects() + hazards + scenery + [end_point(top)],
            templates)


def gate(name, y, reach, h=0.6):
    """Blocks from both walls at the same height: the box passes in the middle of a hop."""
    return [block_from_wall(name + "l", -1, y, reach, h), block_from_wall(name + "r", 1, y, reach, h)]


def timed_level():
    """The timed climb: the longest shaft, against the level clock. In its last
    fifth doors wait beside the line: touching one there costs the star for
    finishing within 100 s."""
    top = 265
    hazards = [
        block_from_wall("block1", 1, 16, 1.0),
        block_from_wall("block2", -1, 23, 1.1),
        block_from_wall("block3", 1, 30, 1.1),
        block_from_wall("block4", -1, 37, 1.2),
        *gate("gate1", 45, 0.9),
        block_from_wall("block5", 1, 52, 1.2),
        block_from_wall("block6", -1, 59, 1.3),
        *gate("gate2", 66, 1.0),
        block_from_wall("block7", 1, 73, 1.3),
        block_from_wall("block8", -1, 80, 1.4),
        *gate("gate3", 88, 1.1),
        block_from_wall("block9", 1, 95, 1.4),
        *gate("gate4", 102, 1.1),
        block_from_wall("block10", -1, 109, 1.5),
        block_from_wall("block11", 1, 112, 1.5),
        *gate("gate5", 120, 1.2),
        block_from_wall("block12", -1, 127, 1.5),
        block_from_wall("block13", 1, 134, 1.6),
        *gate("gate6", 141, 1.2),
        block_from_wall("block14", -1, 148, 1.6),
        block_from_wall("block15", 1, 151, 1.4),
        *gate("gate7", 159, 1.2),
        block_from_wall("block16", 1, 166, 1.6),
        *gate("gate8", 174, 1.3),
        block_from_wall("block17", -1, 181, 1.6),
        block_from_wall("block18", 1, 188, 1.5),
        *gate("gate9", 195, 1.2),
        block_from_wall("block19", -1, 202, 1.6),
        block_from_wall("block20", 1, 208, 1.6),
        # The last fifth: doors beside the line. Back at the start from here,
        # the climb again takes the clock past 100 s.
        door("door1", 1.6, 214),
        block_from_wall("block21", 1, 220, 1.5),
        door("door2", -1.4, 226),
        *gate("gate10", 233, 1.2),
        door("door3", 0.2, 240),
        block_from_wall("block22", -1, 246, 1.6),
        door("door4", 1.8, 252),
        *gate("gate11", 258, 1.3),
    ]
    fx, doorburst = door_effect()
    clock = counter_text("timecount", "", COLORS["hud"], "seconds")
    objects = frame_objects("level4", top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6, box_extra=[{"type": "timecountmanager"}, fx], hud_extra=clock)
    scenery = decorations([(2.3, 8, 1.2, 0.3), (-2.4, 90, 1.5, 0.25), (2.2, 190, 1.0, 0.35)])
    return objects + scene_pool([doorburst]) + hazards + scenery + [end_point(top)], [doorburst]


def door_level():
    """Doors as setbacks: doors hang in the shaft, alone, in pairs and in
    rows; touching one sends the box back to the start (the door is gone)."""
    top = 165
    hazards = [
        door("door1", 0, 14),
        door("door2", 0, 22),
        door("door3", -1.8, 29),
        block_from_wall("block1", 1, 35, 1.1),
        door("door5", 0, 40, 1.0, 1.0),
        door("door6", -1.6, 46),
        door("door7", 1.6, 49),
        block_from_wall("block2", -1, 54, 1.2),
        door("door8", 0, 59, 1.0, 1.0),
        door("door9", -2.0, 64),
        door("door11", 2.0, 68),
        block_from_wall("block3", 1, 74, 1.3),
        door("door12", -1.0, 79),
        door("door13", 1.0, 82),
        block_from_wall("block4", -1, 91, 1.3),
        door("door15", 0, 96, 1.2, 0.8),
        door("door16", -1.9, 101),
        door("door17", 1.9, 101),
        block_from_wall("block5", 1, 107, 1.4),
        door("door18", 0.8, 112),
        door("door19", -0.8, 115),
        door("door20", 0.8, 118),
        block_from_wall("block6", -1, 124, 1.4),
        door("door21", 0, 129, 1.4, 0.8),
        door("door22", -2.1, 134),
        door("door23", 2.1, 136),
        block_from_wall("block7", 1, 141, 1.5),
        door("door24", 0, 146, 1.0, 1.0),
        door("door25", -1.5, 151),
        door("door26", 1.5, 153),
        block_from_wall("block8", -1, 158, 1.5),
    ]
    fx, doorburst = door_effect()
    objects = frame_objects("level5", top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6, box_extra=[fx])
    scenery = decorations([(-2.3, 9, 1.3, 0.3), (2.4, 88, 1.6, 0.25), (-2.2, 140, 1.1, 0.35)])
    return objects + scene_pool([doorburst]) + hazards + scenery + [end_point(top)], [doorburst]


def darts_and_doors_level(scene, top, darts, rest, effects=()):
    """A climbing level with darts and doors: the shared frame, the scene's
    pool, the darts, then `rest` (lines, hazards, scenery) and the end point;
    and the scene's templates."""
    fx, doorburst = door_effect()
    objects = frame_objects(scene, top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6, box_extra=darts.box_components() + [fx], hud_extra=darts.hud())
    templates = darts.templates() + [doorburst, *effects]
    return objects + scene_pool(templates, darts) + darts.objects() + rest + [end_point(top)], templates


def mixed_level():
    """Everything so far at once: blocks, gates, darts and doors."""
    top = 185
    darts = Darts(speed=3.4)
    for side, y in [(1, 20), (-1, 32), (1, 44), (-1, 47), (1, 70), (-1, 73), (1, 76),
                    (-1, 100), (1, 103), (-1, 128), (1, 131), (-1, 134), (1, 160), (-1, 163), (1, 166)]:
        darts.launcher(side, y)
    hazards = [
        block_from_wall("block1", -1, 15, 1.1),
        block_from_wall("block2", 1, 26, 1.1),
        door("door1", 0, 38),
        *gate("gate1", 53, 1.1),
        block_from_wall("block3", -1, 59, 1.5),
        door("door2", -1.7, 64),
        door("door3", 1.7, 64),
        *gate("gate2", 82, 1.2),
        block_from_wall("block4", 1, 88, 1.6),
        door("door4", 0, 94, 1.2, 0.8),
        block_from_wall("block5", -1, 108, 1.6),
        *gate("gate3", 114, 1.3),
        door("door5", 1.2, 120),
        door("door6", -1.2, 123),
        block_from_wall("block6", 1, 128, 1.7),
        *gate("gate4", 140, 1.3),
        block_from_wall("block7", 1, 146, 1.8),
        door("door7", 0, 152, 1.2, 0.8),
        block_from_wall("block8", -1, 157, 1.8),
        *gate("gate5", 169, 1.3),
        block_from_wall("block9", -1, 175, 1.8),
        *gate("gate6", 180, 1.4),
        block_from_wall("block10", 1, 33, 1.4),
        *gate("gate7", 44, 1.1),
        block_from_wall("block11", 1, 70, 1.6),
        block_from_wall("block12", -1, 101, 1.7),
        *gate("gate8", 133, 1.3),
        block_from_wall("block13", -1, 163, 1.8),
    ]
    scenery = decorations([(2.3, 8, 1.2, 0.3), (-2.4, 90, 1.5, 0.25), (2.2, 150, 1.0, 0.35)])
    return darts_and_doors_level("level8", top, darts, hazards + scenery)


def bubble_line_level():
    """Bubbles and elastic lines: ropes across the shaft catch the box; a slack
    net holds it (drag, no push) so it crawls through tap by tap, a taut line
    throws it upward. Two bubbles hang a little off the line."""
    top = 180
    lines = [
        *elastic("net1", 16, 25, h=0.8),
        *elastic("spring1", 30, 90, h=1.2),
        *elastic("net2", 46, 25, h=1.0),
        *elastic("spring2", 66, 100, h=1.4),
        *elastic("net3", 84, 25, h=1.0),
        *elastic("spring3", 104, 110, h=1.6),
        *elastic("net4", 124, 25, h=1.2),
        *elastic("spring4", 146, 110, h=1.6),
        *elastic("net5", 164, 25, h=1.2),
    ]
    hazards = [
        block_from_wall("block1", 1, 22, 1.4),
        block_from_wall("block2", -1, 38, 1.6),
        block_from_wall("block3", 1, 46, 1.3),
        # Past a taut line the box flies higher than a hop: blocks wait there.
        block_from_wall("block10", 1, 35, 1.6),
        block_from_wall("block11", 1, 109, 1.8),
        block_from_wall("block12", -1, 151, 1.9),
        *gate("gate5", 26, 1.2),
        block_from_wall("block13", -1, 61, 1.7),
        block_from_wall("block14", 1, 78, 1.8),
        *gate("gate6", 100, 1.4),
        block_from_wall("block15", -1, 118, 1.8),
        *gate("gate7", 140, 1.5),
        block_from_wall("block16", 1, 159, 1.9),
        *gate("gate8", 41, 1.3),
        *gate("gate9", 88, 1.4),
        *gate("gate10", 129, 1.5),
        block_from_wall("block17", 1, 68, 1.8),
        block_from_wall("block18", -1, 168, 1.9),
        *gate("gate1", 55, 1.3),
        block_from_wall("block4", -1, 73, 1.8),
        block_from_wall("block5", 1, 84, 1.4),
        *gate("gate2", 93, 1.4),
        block_from_wall("block6", 1, 113, 1.9),
        block_from_wall("block7", -1, 124, 1.5),
        *gate("gate3", 134, 1.4),
        block_from_wall("block8", -1, 155, 1.9),
        block_from_wall("block9", 1, 164, 1.5),
        *gate("gate4", 172, 1.5),
    ]
    bubbles = [bubble("bubble1", 2.4, 60.5), bubble("bubble2", 2.4, 121)]
    objects = frame_objects("level6", top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6)
    scenery = decorations([(2.3, 8, 1.2, 0.3), (-2.4, 100, 1.5, 0.25), (2.2, 150, 1.0, 0.35)])
    templates = [LINE_SNAP, BUBBLE_POP]
    return objects + scene_pool(templates) + lines + hazards + bubbles + scenery + [end_point(top)], templates


def carrier(name, bottom, height, force):
    """A tall elastic band that carries the box up through it: inside, the box
    drifts slowly sideways while the line pulls it up fast. The rope hangs
    from the band's lower corners and its middle follows the box."""
    y = bottom + height / 2
    rope = {"name": name + "rope", "position": [0, bottom, 0], "components": [
        {"type": "LineRenderer", "positions": [[-WALL_INNER, bottom, 0], [0, bottom, 0], [WALL_INNER, bottom, 0]],
         "color": SCENE_COLORS["rope"], "width": 0.08}]}
    band = {"name": name, "tag": "elastic", "position": [0, round(y, 3), 0], "components": [
        {"type": "BoxCollider", "size": [2 * WALL_INNER, height, 1], "isTrigger": True},
        {"type": "LineTrigger", "effect": "template:snap", "line": name + "rope", "force": force}]}
    return [rope, band]


def carrier_level():
    """Elastic lines that carry the box: tall bands lift it fast while it drifts
    slowly, so the rhythm changes inside them; blocks stand in and between
    them. The special door to the secret room waits in a pocket by the left wall."""
    top = 200
    lines = [
        *carrier("carry1", 18, 8, 130),
        *carrier("carry2", 50, 12, 140),
        *carrier("carry3", 92, 14, 150),
        *carrier("carry4", 140, 16, 150),
    ]
    hazards = [
        block_from_wall("block1", 1, 14, 1.3),
        # The first band carries the box up an empty stretch.
        block_from_wall("block3", 1, 31, 1.6),
        *gate("gate1", 37, 1.3),
        block_from_wall("block4", -1, 43, 1.5),
        block_from_wall("block5", 1, 54, 2.0),
        block_from_wall("block6", -1, 59, 2.0),
        *gate("gate2", 70, 1.4),
        block_from_wall("block7", 1, 77, 1.6),
        # The pocket of the special door.
        block_from_wall("block8", -1, 82.2, 1.6),
        block_from_wall("block9", -1, 85.8, 1.6),
        block_from_wall("block10", 1, 96, 2.2),
        block_from_wall("block11", -1, 101, 2.2),
        block_from_wall("block12", 1, 104, 2.2),
        *gate("gate3", 114, 1.5),
        block_from_wall("block13", -1, 121, 1.7),
        *gate("gate4", 128, 1.5),
        block_from_wall("block14", 1, 134, 1.7),
        block_from_wall("block15", -1, 145, 2.3),
        block_from_wall("block16", 1, 150, 2.3),
        block_from_wall("block17", -1, 154, 2.3),
        *gate("gate5", 164, 1.5),
        block_from_wall("block18", 1, 171, 2.0),
        *gate("gate6", 180, 1.6),
        block_from_wall("block19", -1, 188, 2.0),
        block_from_wall("block20", -1, 47, 1.7),
        *gate("gate7", 88, 1.4),
        block_from_wall("block21", -1, 125, 1.8),
        block_from_wall("block22", 1, 160, 1.9),
        *gate("gate8", 194, 1.6),
    ]
    objects = frame_objects("level7", top=top, start=START, camera="cameracontrol", shaft_bottom=-7,
                            shaft_top=top + 6)
    scenery = decorations([(2.3, 8, 1.2, 0.3), (-2.4, 110, 1.5, 0.25), (2.2, 175, 1.0, 0.35)])
    templates = [LINE_SNAP]
    return (objects + scene_pool(templates) + lines + hazards + hide_door(-3.0, 84) + scenery + [end_point(top)],
            templates)


def last_level():
    """The secret level, the hardest: tight gates, darts, doors and elastic
    lines together, with less room between them."""
    top = 205
    darts = Darts(speed=4.2)
    for side, y in [(1, 24), (-1, 27), (1, 60), (-1, 63), (1, 66), (-1, 110), (1, 113), (-1, 116),
                    (1, 170), (-1, 173), (1, 176)]:
        darts.launcher(side, y)
    lines = [
        *elastic("net1", 40, 25, h=1.0),
        *carrier("carry1", 78, 12, 140),
        *elastic("net2", 126, 25, h=1.2),
        *carrier("carry2", 140, 14, 150),
    ]
    hazards = [
        block_from_wall("block1", 1, 14, 1.5),
        block_from_wall("block2", -1, 19, 1.6),
        *gate("gate1", 32, 1.5),
        block_from_wall("block3", 1, 40, 1.2),
        door("door1", 0, 48),
        *gate("gate2", 54, 1.6),
        door("door2", -1.8, 71),
        door("door3", 1.8, 73),
        block_from_wall("block4", -1, 82, 2.2),
        block_from_wall("block5", 1, 87, 2.2),
        block_from_wall("block6", -1, 92, 2.3),
        *gate("gate3", 98, 1.6),
        door("door4", 0, 104, 1.2, 0.8),
        *gate("gate4", 121, 1.6),
        block_from_wall("block7", -1, 126, 1.3),
        door("door5", 1.4, 133),
        block_from_wall("block8", 1, 144, 2.4),
        block_from_wall("block9", -1, 149, 2.4),
        block_from_wall("block10", 1, 153, 2.4),
        *gate("gate5", 160, 1.7),
        door("door6", -1.2, 166),
        *gate("gate6", 182, 1.7),
        block_from_wall("block11", 1, 188, 2.1),
        door("door7", 0, 194),
        *gate("gate7", 199, 1.7),
        block_from_wall("block12", -1, 36, 1.8),
        block_from_wall("block13", 1, 60, 1.9),
        block_from_wall("block14", -1, 66, 1.9),
        *gate("gate8", 110, 1.6),
        block_from_wall("block15", 1, 116, 2.0),
        block_from_wall("block16", -1, 171, 2.0),
        block_from_wall("block17", 1, 176, 2.0),
        *gate("gate9", 44, 1.6),
        block_from_wall("block18", 1, 49, 1.9),
        *gate("gate10", 131, 1.6),
        block_from_wall("block19", -1, 137, 1.9),
        block_from_wall("block20", -1, 193, 2.1),
    ]
    scenery = decorations([(2.3, 8, 1.2, 0.3), (-2.4, 95, 1.5, 0.25), (2.2, 160, 1.0, 0.35)])
    return darts_and_doors_level("level9", top, darts, lines + hazards + scenery, effects=[LINE_SNAP])


def write_all():
    write("game", game_level())
    write("level2", coin_level())
    write("level3", *descending_level())
    write("level1", *dart_level())
    write("level4", *timed_level())
    write("level5", *door_level())
    write("level8", *mixed_level())
    write("level6", *bubble_line_level())
    write("level7", *carrier_level())
    write("level9", *last_level())


if __name__ == "__main__":
    sys.exit(scene_kit.run(write_all, "usage: tools/make_play_scenes.py [--out DIR | --check]"))
