#!/usr/bin/env python3
"""Writes the menu scenes: scenes/start.json, login.json, levelselect.json,
thanks.json and hide.json.

The flow: "start" (agreement links, yes / no, the intro overlay, and the
"BG music" object that lives through the whole run) -> "login" (agreement
panel once per installation, then the login button of ADManager) ->
"levelselect" (the first level "game" and the buttons l1..l8, locked until
their unlock flag is set, stars per level, lives, music settings). A special
door in a level leads to "hide", the secret room, which lets the player into
the secret level "level9" or back to "levelselect"; "thanks" (the credits,
music muted) comes after "level9" and leads back to "levelselect".

"levelselect" and "thanks" carry their own copy of "BG music" so they also
work when started on their own; when the music object of "start" is already
alive, the copy removes itself as it is created.

The generated JSON files are what the game loads and are not to be edited
by hand: change this file and run it.
Usage: tools/make_menu_scenes.py [--out DIR | --check]   (--check compares
with scenes/ and fails on a difference)
"""
import sys

import scene_kit

from scene_kit import (COLORS, PANEL, SCENE_COLORS, addlife_dialog, button, canvas, click, float_bob, image, level_rows,
                       music, text, ui, write)

# The level-select buttons in screen order: (object, scene it opens), in the
# unlock order of the level table. The first level is always open; l1..l8
# open as completing the level before sets the unlock flags "level0".."level7"
# that levelmanager reads (completing "game" sets "level0", which opens l1,
# and so on). The secret level is reached through "hide" only.
LEVEL_BUTTONS = [("first" if row["number"] == 1 else "l%d" % (row["number"] - 1), row["scene"])
                 for row in level_rows() if not row["secret"]]


# --- building blocks -----------------------------------------------------------


def link(name, x, y, w, label, target, method, underlined=False):
    """A line of text that opens a page when tapped; underlined, it gets a row
    of underscores laid over it (drawn after its parent's other children)."""
    o = ui(name, x, y, w, 50, text(label, 26, COLORS["link"], catches=True), click(target, method))
    if underlined:
        o["components"].append({"type": "Underline"})
    return o


def title(label, y, size, height=14, speed=2):
    """A screen's title, bobbing gently."""
    return ui("title", 0, y, 480, 100, text(label, size), float_bob(height, speed))


def fade_in():
    """A black overlay over the whole screen that clears as the scene opens."""
    return {"name": "fadein", "components": [{"type": "fading", "fadeOutTexture": "black"}]}


def scene_button(path, name, x, y, w, h, label, scene, color=None):
    """A button that changes scene through ChangeSceneButtonEvent (charging a
    life when the scene has a LifeManager)."""
    o = button(name, x, y, w, h, label, path, "ChangeScene", color)
    o["components"].append({"type": "ChangeSceneButtonEvent", "targetSceneName": scene})
    return o


def hidden(o):
    o["active"] = False
    return o


def camera():
    return {"name": "Main Camera", "position": [0, 0, -10], "components": [
        {"type": "Camera", "orthographicSize": 7, "backgroundColor": COLORS["background"]}]}


# --- the scenes ------------------------------------------------------------------

def start_scene():
    manager = "startmanager"
    intro = ui("intro", 0, 0, 540, 960, image(COLORS["overlay"]), {"type": "intromanager"},
               {"type": "Animator", "scale": [0, 0, 1], "duration": 0.6, "ease": "easeOutExpo"},
               children=[ui("introtitle", 0, -60, 480, 100, text("Velnor", 72)),
                         ui("introhint", 0, 60, 480, 60, text("Tap anywhere", 32))])
    return [
        camera(),
        music(),
        {"name": manager, "components": [{"type": "StartManager"}]},
        fade_in(),
        canvas([
            title("Velnor", -300, 72),
            ui("agreementtext", 0, -120, 480, 120,
               text("Please read the User Agreement and the Privacy Policy before you play.", 26)),
            link("protocollink", 0, -20, 400, "User Agreement", manager, "protocollink"),
            link("privatelink", 0, 40, 400, "Privacy Policy", manager, "privatelink"),
            button("yes", -110, 200, 180, 80, "Agree", manager, "yes"),
            button("no", 110, 200, 180, 80, "Decline", manager, "no", COLORS["cancel"]),
            intro,  # last: drawn on top, so the first tap lands on it
        ]),
    ]


def login_scene():
    manager = "loginmanager"
    panel = ui("firstpanel", 0, 0, 480, 620, image(PANEL), children=[
        ui("paneltitle", 0, -250, 440, 60, text("User Agreement and Privacy Policy", 26)),
        ui("paneltext", 0, -120, 440, 180,
           text("Before you log in, please read and accept the User Agreement and the Privacy Policy.", 24)),
        link("protocollink", 0, 10, 400, "User Agreement", manager, "protocollink", underlined=True),
        link("privatelink", 0, 70, 400, "Privacy Policy", manager, "privatelink", underlined=True),
        button("yes", -110, 220, 180, 80, "Accept", manager, "yes"),
        button("no", 110, 220, 180, 80, "Decline", manager, "no", COLORS["cancel"]),
    ])
    return [
        camera(),
        {"name": manager, "components": [
            {"type": "LoginManager", "loginbutton": "Canvas/loginbutton", "firstpanel": "Canvas/firstpanel"}]},
        # The SDK listener; it survives scene changes and answers the login.
        {"name": "ADManager", "components": [{"type": "ADManager"}]},
        canvas([
            title("Velnor", -300, 72),
            button("loginbutton", 0, 150, 300, 90, "Log in", "ADManager", "login"),
            panel,  # after the button: the pop-up is drawn on top
        ]),
    ]


def level_button(name, scene, number, x, y):
    """A level button: locked look ("enable") shown, own image and button off,
    except the first level, which is always open; three stars below."""
    path = "Canvas/levels/" + name
    w, h = 130, 130
    locked = name != "first"
    stars = [ui("star%d" % i, (i - 2) * 40, 0, 34, 34, image(COLORS["star_off"], "star")) for i in (1, 2, 3)]
    children = [ui(name + "label", 0, -8, w, h, text(str(number), 48))]
    if locked:
        children.append(ui("enable", 0, 0, w, h, image(COLORS["locked"], "lock")))
    children.append(ui("stars", 0, 52, 130, 34, {
        "type": "setlevelstar", "scenename": scene, "starcolor": COLORS["star_on"],
        "star1": path + "/stars/star1", "star2": path + "/stars/star2", "star3": path + "/stars/star3"},
        children=stars))
    return ui(name, x, y, w, h, image(COLORS["button"], enabled=not locked),
              {"type": "Button", "onClick": [{"target": path, "method": "ChangeScene"}],
               **({"enabled": False} if locked else {})},
              {"type": "ChangeSceneButtonEvent", "targetSceneName": scene},
              children=children)


def levelselect_scene():
    grid = []
    for i, (name, scene) in enumerate(LEVEL_BUTTONS):
        grid.append(level_button(name, scene, i + 1, (i % 3 - 1) * 160, (i // 3 - 1) * 170))
    return [
        camera(),
        music(),
        {"name": "LifeManager", "components": [{
            "type": "LifeManager", "addlifepanel": "Canvas/addlifedialog",
            "timesspantext": "Canvas/timesspantext", "lifetext": "Canvas/lifetext",
            "addlifetitletext": "Canvas/addlifedialog/addlifetitle"}]},
        {"name": "levelmanager", "components": [dict(
            {"type": "levelmanager"}, **{n: "Canvas/levels/" + n for n, _ in LEVEL_BUTTONS if n != "first"})]},
        {"name": "uievents", "components": [{"type": "uievents"}]},
        # The publisher's more-games page exists only on the one channel that has it.
        {"name": "moregamesgate", "components": [
            {"type": "showbaseonid", "uiobj": "Canvas/moregames", "isforbutton": True}]},
        canvas([
            ui("title", 0, -335, 480, 80, text("Levels", 56), float_bob(10, 3)),
            # Hidden until its channel check shows it.
            hidden(button("moregames", 0, 400, 260, 70, "More games", "LifeManager", "moregames", COLORS["cancel"])),
            ui("lifeicon", -225, -440, 40, 40, image(SCENE_COLORS["life_heart"], "heart")),
            ui("lifetext", -180, -440, 50, 50, text("10", 30)),
            ui("timesspantext", -110, -440, 90, 50, text("", 24)),
            button("morelives", -35, -440, 50, 50, "+", "LifeManager", "showviewadDialog"),
            ui("musicimage", 60, -440, 50, 50, image(COLORS["hud"], "music_on")),
            ui("musicmute", 60, -440, 50, 50, image(COLORS["cancel"], "music_off")),
            ui("volume", 170, -440, 160, 30, image(COLORS["locked"]), {
                "type": "Slider", "value": 0.6, "minValue": 0, "maxValue": 1,
                "onValueChanged": [{"target": "uievents", "method": "ChangeMusicLevel"}]},
               {"type": "AudioSourceSlider", "audioSourceHolderName": "BG music", "audioSourceIndex": 0}),
            ui("levels", 0, 20, 540, 560, children=grid),
            addlife_dialog(),
        ]),
    ]


def thanks_scene():
    back = scene_button("Canvas/back", "back", 0, 300, 300, 90, "Back to levels", "levelselect")
    return [
        camera(),
        music(),
        {"name": "thanks", "components": [{"type": "thanksplay"}]},
        canvas([
            title("Thanks for playing", -300, 52),
            ui("credits", 0, -60, 480, 300,
               text("Velnor\n\nDesign, code and levels: the Velnor team\n\nYou reached the end of the shaft.", 28)),
            back,
        ]),
    ]


def hide_scene():
    return [
        camera(),
        canvas([
            title("A secret room", -250, 52, height=10, speed=1),
            ui("hint", 0, -120, 480, 120, text("Few boxes find this door. One more shaft waits behind it.", 26)),
            scene_button("Canvas/secretlevel", "secretlevel", 0, 60, 300, 90, "Enter", "level9"),
            scene_button("Canvas/back", "back", 0, 200, 300, 80, "Back to levels", "levelselect",
                         COLORS["cancel"]),
        ]),
    ]


def write_all():
    write("start", start_scene())
    write("login", login_scene())
    write("levelselect", levelselect_scene())
    write("thanks", thanks_scene())
    write("hide", hide_scene())


if __name__ == "__main__":
    sys.exit(scene_kit.run(write_all, "usage: tools/make_menu_scenes.py [--out DIR | --check]"))
