#!/usr/bin/env python3
"""Writes the browser build's font: the shipped font cut down to the
characters the game can draw, so the page downloads a few hundred kilobytes
instead of megabytes.

Kept: printable ASCII, Latin-1, general punctuation (numbers, timers with any
locale's separator, "+1", "10/10", "0%"), and every other character that
appears in the game's sources, scenes and theme (the text tables in both
languages, the level table's star tasks, what the engine draws itself).
Over-collecting costs a few glyphs; a character left out would be drawn as
nothing, so the collection is wide and the suite checks the result.
"""
import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ["app", "gameplay", "frontend", "level_objects", "progress", "sdk", "platform", "scenes", "data"]
SUFFIXES = {".cpp", ".h", ".json"}
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F)]


def characters(root):
    chars = set()
    for low, high in RANGES:
        chars.update(range(low, high + 1))
    for folder in SOURCES:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                chars.update(ord(c) for c in path.read_text(encoding="utf-8") if ord(c) > 0x7E)
    return chars


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", required=True, help="the full font (a .ttf, or a .ttc whose first face is used)")
    parser.add_argument("--out", required=True, help="the cut-down font to write (.ttf)")
    parser.add_argument("--root", default=str(ROOT), help="the source tree to collect characters from")
    args = parser.parse_args()
    try:
        from fontTools import subset, ttLib
    except ImportError:
        sys.exit("subset_font.py: fontTools is missing (the Debian package python3-fonttools)")

    font = ttLib.TTFont(args.font, fontNumber=0, lazy=False)
    wanted = characters(pathlib.Path(args.root))
    held = set(font.getBestCmap())
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]  # a font forge's timestamps, which fontTools cannot cut
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted & held))
    subsetter.subset(font)
    font.save(args.out)
    kept = len(wanted & held)
    print(f"subset_font.py: {args.out}: {kept} characters of {len(held)}", file=sys.stderr)


if __name__ == "__main__":
    main()
