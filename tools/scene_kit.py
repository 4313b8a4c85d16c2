"""Building blocks of the scene generators: interface elements, the music
object, the physics layers, and the writer that keeps the JSON readable
(short lists of numbers on one line).

The scene files are generated: change a generator and run it, never the JSON
(see scenes/README.md). `--check` compares what a generator would write with
the files instead of writing them, and fails on any difference (CI runs it)."""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "scenes")

def _theme():
    """The game's look, data/theme.json: the interface's colours and those the
    play scenes give their objects come from there, as the renderer's do."""
    with open(os.path.join(ROOT, "data", "theme.json"), encoding="utf-8") as f:
        return json.load(f)


THEME = _theme()
COLORS = THEME["interface"]
SCENE_COLORS = THEME["scene"]
# Dialogs and result panels are opaque, so the game behind never muddles them.
PANEL = COLORS["panel"][:3] + [1]


def _layers():
    """The physics layers, read from the game's own header so that a number is
    written once."""
    with open(os.path.join(ROOT, "gameplay", "layers.h"), encoding="utf-8") as f:
        found = dict(re.findall(r"inline constexpr int (k\w+Layer) = (\d+);", f.read()))
    return int(found["kWallLayer"]), int(found["kHazardLayer"])


WALL_LAYER, HAZARD_LAYER = _layers()


def level_rows():
    """The play scenes' rules in the unlock order: tools/level_table.json, the
    copy of gameplay/level_table.cpp that a test keeps equal to it."""
    with open(os.path.join(ROOT, "tools", "level_table.json"), encoding="utf-8") as f:
        return json.load(f)["levels"]


def levels():
    """The level table's rows by scene name."""
    return {row["scene"]: row for row in level_rows()}


def rect(x, y, w, h):
    return {"type": "RectTransform", "x": x, "y": y, "width": w, "height": h}


def text(value, size=32, color=None, align="center", catches=False):
    t = {"type": "Text", "text": value, "fontSize": size, "color": color or COLORS["hud"], "alignment": align}
    if catches:
        t["raycastTarget"] = True
    return t


def image(color, sprite=None, enabled=True):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = sprite
    if not enabled:
        c["enabled"] = False
    return c


def ui(name, x, y, w, h, *components, children=None, active=True):
    o = {"name": name, "components": [rect(x, y, w, h), *components]}
    if not active:
        o["active"] = False
    if children:
        o["children"] = children
    return o


def click(target, method):
    return {"type": "Button", "onClick": [{"target": target, "method": method}]}


def button(name, x, y, w, h, label, target, method, color=None, extra=()):
    """A labelled button calling `method` on `target`; `extra` components
    follow its Button."""
    return ui(name, x, y, w, h, image(color or COLORS["button"]), click(target, method), *extra,
              children=[ui(name + "label", 0, 0, w, h, text(label, 30))])


def music():
    # AudioSources first: a copy (the scene's own, when the music of an earlier
    # scene survived) removes itself before its audio source starts.
    return {"name": "BG music", "components": [
        {"type": "AudioSources"},
        {"type": "AudioSource", "clip": "music", "loop": True, "playOnAwake": True, "volume": 0.6}]}


def clear_of_pointer():
    """Places a dialog, as it opens, where no button of it is under the last tap."""
    return {"type": "ClearOfPointer", "places": [[0, 0, 0], [0, -230, 0], [0, 230, 0]], "clearance": 60}


def addlife_dialog():
    """The LifeManager's pop-up offering two lives for a video. It opens on a
    tap (a level tile with no life left): it takes the first of three places
    whose buttons are clear of that tap."""
    return ui("addlifedialog", 0, 0, 460, 320, image(PANEL), clear_of_pointer(), active=False, children=[
        ui("addlifetitle", 0, -100, 420, 60, text("", 32)),
        button("addlifeconfirm", 0, 10, 300, 80, "Two lives for a video", "LifeManager", "viewadDialogsubmit"),
        button("addlifecancel", 0, 110, 300, 70, "Later", "LifeManager", "viewadDialogcancel", COLORS["cancel"]),
    ])


def object_pool(items):
    """The scene's ObjectPool: ready-made copies of templates, switched on and
    off in play instead of made and destroyed. items: (template name, capacity,
    grow)."""
    return {"name": "pool", "components": [{"type": "ObjectPool", "items": [
        {"template": "template:" + name, "capacity": capacity, **({"grow": True} if grow else {})}
        for name, capacity, grow in items]}]}


def canvas(children):
    return {"name": "Canvas", "components": [rect(0, 0, 540, 960)], "children": children}


def dump(value, indent=0):
    """JSON with short lists of numbers kept on one line."""
    pad = "  " * indent
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = [pad + "  " + json.dumps(k) + ": " + dump(v, indent + 1) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in value):
            return json.dumps(value)
        if not value:
            return "[]"
        return "[\n" + ",\n".join(pad + "  " + dump(v, indent + 1) for v in value) + "\n" + pad + "]"
    return json.dumps(value, ensure_ascii=False)


def float_bob(height, speed):
    """Float: bobs an element up and down (screen units for interface elements)."""
    return {"type": "Float", "Height": height, "Speed": speed}


def add_click_sounds(objects, prefix=""):
    """Every button clicks: a ButtonClickSound beside it, bound first in its
    onClick so the click is heard before the button's own action runs."""
    for o in objects:
        path = prefix + o["name"]
        for c in o.get("components", []):
            if c.get("type") == "Button":
                c["onClick"] = [{"target": path, "method": "PlayClick"}] + c.get("onClick", [])
                o["components"].append({"type": "ButtonClickSound"})
                break
        add_click_sounds(o.get("children", []), path + "/")


CHECK = False   # --check: compare with the files instead of writing them
_DIFFERENT = []


def write(name, objects, templates=None):
    """Writes scenes/NAME.json; templates are objects copied only at run time
    ("template:NAME")."""
    add_click_sounds(objects)
    path = os.path.join(SCENES, name + ".json")
    scene = {"objects": objects}
    if templates:
        scene["templates"] = templates
    content = dump(scene) + "\n"
    shown = os.path.relpath(path, ROOT)
    if CHECK:
        try:
            with open(path, encoding="utf-8") as f:
                same = f.read() == content
        except OSError:
            same = False
        if not same:
            _DIFFERENT.append(shown)
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    print("wrote", shown, "with", len(objects), "objects")


def run(write_all, usage):
    """A generator's command line: no arguments writes scenes/, `--out DIR` a
    trial copy elsewhere, `--check` only compares."""
    global CHECK, SCENES
    args = sys.argv[1:]
    if args == ["--check"]:
        CHECK = True
    elif len(args) == 2 and args[0] == "--out":
        SCENES = args[1]
    elif args:
        print(usage, file=sys.stderr)
        return 2
    write_all()
    if _DIFFERENT:
        print("generated scenes differ from the files (run the generator, never edit the JSON): " +
              ", ".join(_DIFFERENT), file=sys.stderr)
        return 1
    return 0
