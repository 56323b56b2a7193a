#!/usr/bin/python3
"""Builds the game's shipped font files in assets/fonts from the packages scripts/setup installs.

The display face comes as separate Latin and Cyrillic subsets; each style is merged into one
TrueType file so Russian and English titles render in the same face. Noto Sans is cut down to
Latin and Cyrillic (the languages the game ships). Run it again after a font package update:
    /usr/bin/python3 tools/artgen/make_fonts.py
"""
import pathlib
import shutil

from fontTools import merge, subset
from fontTools.ttLib import TTFont

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "assets" / "fonts"
DISPLAY = ROOT / "third_party/npm/node_modules/@fontsource/cormorant-garamond"
NOTO = pathlib.Path("/usr/share/fonts/truetype/noto")
ICONS = pathlib.Path("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")

# Basic Latin, Latin-1, Latin Extended-A, Cyrillic, general punctuation, currency, arrows, the
# multiplication sign and the replacement character.
UNICODES = "U+0000-024F,U+0300-036F,U+0400-052F,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-21FF,U+2212,U+FFFD"

STYLES = {  # file suffix: (fontsource weight, style, OS/2 weight, subfamily)
    "Regular": ("400", "normal", 400, "Regular"),
    "SemiBold": ("600", "normal", 600, "SemiBold"),
    "Bold": ("700", "normal", 700, "Bold"),
    "BoldItalic": ("700", "italic", 700, "Bold Italic"),
}


def set_names(font, family, subfamily, weight):
    name = font["name"]
    full = f"{family} {subfamily}"
    for record in list(name.names):
        if record.nameID in (1, 16):
            name.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (2, 17):
            name.setName(subfamily, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            name.setName(full, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            name.setName(full.replace(" ", "-"), record.nameID, record.platformID, record.platEncID,
                         record.langID)
    font["OS/2"].usWeightClass = weight


def display_face():
    for suffix, (weight, style, os2, subfamily) in STYLES.items():
        parts = []
        for script in ("latin", "cyrillic"):
            source = DISPLAY / "files" / f"cormorant-garamond-{script}-{weight}-{style}.woff2"
            font = TTFont(source)
            font.flavor = None
            plain = OUT / f".{script}.ttf"
            font.save(plain)
            parts.append(str(plain))
        merged = merge.Merger().merge(parts)
        set_names(merged, "Cormorant", subfamily, os2)
        merged.save(OUT / f"CormorantGaramond-{suffix}.ttf")
        for part in parts:
            pathlib.Path(part).unlink()
    shutil.copy(DISPLAY / "LICENSE", OUT / "CormorantGaramond-OFL.txt")


def body_face():
    for suffix in ("Regular", "Bold", "Italic"):
        options = subset.Options()
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        font = TTFont(NOTO / f"NotoSans-{suffix}.ttf")
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=subset.parse_unicodes(UNICODES))
        subsetter.subset(font)
        font.save(OUT / f"NotoSans-{suffix}.ttf")
    shutil.copy("/usr/share/doc/fonts-noto-core/copyright", OUT / "NotoSans-OFL.txt")


def icons():
    shutil.copy(ICONS, OUT / "MaterialIcons-Regular.ttf")
    shutil.copy("/usr/share/common-licenses/Apache-2.0", OUT / "MaterialIcons-LICENSE.txt")


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    display_face()
    body_face()
    icons()
