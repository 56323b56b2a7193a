#!/usr/bin/env python3
"""Builds the campaign's text from the story source in this folder.

Reads characters.txt and every *.story file (see README.md for the format) and writes:
  assets/narrative.json      scenes, lines, characters and ending variants in English
  assets/narrative.ru.json   the Russian lines, names, chapter titles and decision texts
  content/catalogue.json     its "chapters" and "decisions" members and the champions' names;
                             every other member of that file is left exactly as it is

Usage: storygen.py [--root DIR] [--check]
  --check  writes nothing; exits 1 and names the stale files when an output differs from what
           the source gives (the build runs the writing form, a test can run this one).
"""

import argparse
import json
import os
import re
import sys

ID = r"[a-z0-9][a-z0-9_-]*"
SPEAKER_LINE = re.compile(r"^(" + ID + r"):\s+(\S.*)$")
SCENE_HEADER = re.compile(r"^\[([a-z0-9_.-]+)\]$")
DIRECTIVE = re.compile(r"^@([a-z_.]+)(?:\s+(.*))?$")
CHAPTER_COUNT = 24


class StoryError(Exception):
    pass


class Source:
    """The parsed story: everything the three outputs are made of."""

    def __init__(self):
        self.characters = {}      # id -> {"name", "name_ru"}, in file order
        self.scenes = {}          # scene id -> [line id, ...], in source order
        self.lines = {}           # line id -> {"speaker_id", "text_en", "text_ru"}
        self.chapters = {}        # number -> {"title", "title_ru", "player", "opponent"}
        self.decisions = []       # [{"decision_id", "chapter", "flag", "options": [...]}]
        self.prologue = None
        self.ending = None


def fail(where, message):
    raise StoryError(f"{where}: {message}")


def read_characters(path, story):
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = [part.strip() for part in line.split("|")]
            where = f"{os.path.basename(path)}:{number}"
            if len(parts) < 3 or not re.fullmatch(ID, parts[0]) or not parts[1] or not parts[2]:
                fail(where, "expected: id | English name | Russian name | voice note")
            if parts[0] in story.characters:
                fail(where, f"character {parts[0]} listed twice")
            story.characters[parts[0]] = {"name": parts[1], "name_ru": parts[2]}


def read_story_file(path, story):
    name = os.path.basename(path)
    chapter = None          # the chapter number this file describes, if any
    decision = None         # the decision being described
    option = None           # the option being described
    scene = None            # the scene lines are added to
    last_line = None        # the English line a "=" line translates
    with open(path, encoding="utf-8") as handle:
        rows = handle.read().splitlines()

    def expand(short, where):
        if short in ("intro", "victory", "defeat"):
            if chapter is None:
                fail(where, f"[{short}] belongs in a chapter file")
            return f"witness-{chapter}.{short}"
        if short == "outcome":
            if option is None:
                fail(where, "[outcome] follows an @option")
            return f"decision.{decision['decision_id']}.{option['option_id']}"
        return short

    for number, raw in enumerate(rows, 1):
        where = f"{name}:{number}"
        text = raw.strip()
        if not text or text.startswith("#"):
            continue
        if raw[0].isspace():
            fail(where, "lines start at the first column")

        header = SCENE_HEADER.match(text)
        if header:
            scene = expand(header.group(1), where)
            if scene in story.scenes:
                fail(where, f"scene {scene} appears twice")
            story.scenes[scene] = []
            last_line = None
            continue

        directive = DIRECTIVE.match(text)
        if directive:
            key, value = directive.group(1), (directive.group(2) or "").strip()
            scene, last_line = None, None
            if key == "chapter":
                if not value.isdigit() or not 1 <= int(value) <= CHAPTER_COUNT:
                    fail(where, "@chapter takes a number from 1 to 24")
                chapter = int(value)
                if chapter in story.chapters:
                    fail(where, f"chapter {chapter} is described twice")
                story.chapters[chapter] = {}
            elif key in ("title", "title.ru", "player", "opponent"):
                if chapter is None or not value:
                    fail(where, f"@{key} needs a value inside a chapter file")
                story.chapters[chapter][key] = value
            elif key == "decision":
                if chapter is None or not re.fullmatch(ID, value):
                    fail(where, "@decision takes an id inside a chapter file")
                decision = {"decision_id": value, "chapter": chapter, "options": []}
                story.decisions.append(decision)
                option = None
            elif key == "flag":
                if decision is None or not re.fullmatch(r"[a-z0-9_]+", value):
                    fail(where, "@flag takes a name after @decision")
                decision["flag"] = value
            elif key == "option":
                if decision is None or not re.fullmatch(ID, value):
                    fail(where, "@option takes an id after @decision")
                option = {"option_id": value}
                decision["options"].append(option)
            elif key in ("label", "label.ru", "consequence", "consequence.ru"):
                if option is None or not value:
                    fail(where, f"@{key} needs a value after @option")
                option[key] = value
            else:
                fail(where, f"unknown directive @{key}")
            continue

        if text.startswith("="):
            russian = text[1:].strip()
            if last_line is None or not russian:
                fail(where, "a Russian line follows the English line it translates")
            if "text_ru" in story.lines[last_line]:
                fail(where, "a line has one Russian translation")
            story.lines[last_line]["text_ru"] = russian
            continue

        if scene is None:
            fail(where, "a line belongs to a scene: start one with [scene]")
        if text.startswith("- "):
            speaker, english = "", text[2:].strip()
        else:
            spoken = SPEAKER_LINE.match(text)
            if not spoken:
                fail(where, "a line is '- narration' or 'speaker: words'")
            speaker, english = spoken.group(1), spoken.group(2)
            if speaker not in story.characters:
                fail(where, f"unknown speaker {speaker}")
        if last_line is not None and "text_ru" not in story.lines[last_line]:
            fail(where, f"{last_line} has no Russian line")
        index = len(story.scenes[scene]) + 1
        line_id = f"vo.{scene}.{index:02d}"
        story.scenes[scene].append(line_id)
        story.lines[line_id] = {"speaker_id": speaker, "text_en": english}
        last_line = line_id

    if last_line is not None and "text_ru" not in story.lines[last_line]:
        fail(name, f"{last_line} has no Russian line")


def check(story):
    if sorted(story.chapters) != list(range(1, CHAPTER_COUNT + 1)):
        fail("story", "chapters 1..24 are each described once")
    for number, chapter in story.chapters.items():
        for key in ("title", "title.ru", "player", "opponent"):
            if key not in chapter:
                fail(f"chapter {number}", f"lacks @{key}")
        for part in ("intro", "victory", "defeat"):
            if not story.scenes.get(f"witness-{number}.{part}"):
                fail(f"chapter {number}", f"lacks a [{part}] scene")
    for decision in story.decisions:
        where = f"decision {decision['decision_id']}"
        if "flag" not in decision:
            fail(where, "lacks @flag")
        if decision["chapter"] >= CHAPTER_COUNT:
            fail(where, "the last chapter holds no decision: its flag would not exist at the end")
        if len(decision["options"]) < 2:
            fail(where, "offers at least two options")
        for option in decision["options"]:
            for key in ("label", "label.ru", "consequence", "consequence.ru"):
                if key not in option:
                    fail(f"{where} option {option['option_id']}", f"lacks @{key}")
            for scene in (f"decision.{decision['decision_id']}.{option['option_id']}",
                          f"ending.{decision['decision_id']}.{option['option_id']}"):
                if not story.scenes.get(scene):
                    fail(where, f"lacks the scene {scene}")
    if not story.scenes.get("prologue") or not story.scenes.get("ending"):
        fail("story", "lacks the [prologue] or the [ending] scene")


def narrative_en(story):
    variants = []
    for decision in story.decisions:
        for option in decision["options"]:
            variants.append({"flag": decision["flag"], "value": option["option_id"],
                             "scene_id": f"ending.{decision['decision_id']}.{option['option_id']}"})
    return {
        "prologue_scene_id": "prologue",
        "ending_scene_id": "ending",
        "ending_variants": variants,
        "characters": {cid: {"name": c["name"]} for cid, c in story.characters.items()},
        "scenes": {sid: {"line_ids": ids} for sid, ids in story.scenes.items()},
        "lines": {lid: {"speaker_id": line["speaker_id"], "text_en": line["text_en"]}
                  for lid, line in story.lines.items()},
    }


def narrative_ru(story):
    return {
        "lines": {lid: line["text_ru"] for lid, line in story.lines.items()},
        "characters": {cid: c["name_ru"] for cid, c in story.characters.items()},
        "decisions": {d["decision_id"]: {"options": {
            o["option_id"]: {"label": o["label.ru"], "consequence": o["consequence.ru"]}
            for o in d["options"]}} for d in story.decisions},
        "chapters": {f"witness-{n}": story.chapters[n]["title.ru"]
                     for n in sorted(story.chapters)},
    }


def dumps(value):
    return json.dumps(value, ensure_ascii=False)


def campaign_text(story):
    """The catalogue's "decisions" and "chapters" members, in the file's hand-written layout."""
    out = ['  "decisions": [']
    for i, d in enumerate(story.decisions):
        out.append("    {")
        out.append(f'      "decision_id": {dumps(d["decision_id"])}, "chapter": {d["chapter"]}, '
                   f'"flag": {dumps(d["flag"])},')
        out.append('      "options": [')
        for j, o in enumerate(d["options"]):
            out.append(f'        {{"option_id": {dumps(o["option_id"])}, "label": {dumps(o["label"])},')
            out.append(f'         "consequence": {dumps(o["consequence"])}}}'
                       + ("," if j + 1 < len(d["options"]) else ""))
        out.append("      ]")
        out.append("    }" + ("," if i + 1 < len(story.decisions) else ""))
    out.append("  ],")
    out.append('  "chapters": [')
    for n in sorted(story.chapters):
        c = story.chapters[n]
        out.append(f'    {{"chapter": {n}, "title": {dumps(c["title"])}, '
                   f'"player_deck_id": {dumps(c["player"])}, "opponent_deck_id": {dumps(c["opponent"])}}}'
                   + ("," if n < CHAPTER_COUNT else ""))
    out.append("  ],")
    return out


def catalogue_text(story, current):
    """The catalogue with its campaign members and champion names taken from the story."""
    rows = current.splitlines()
    member = re.compile(r'^  "([a-z_]+)":')
    kept = []
    skipping = False
    placed = False
    for row in rows:
        found = member.match(row)
        if found:
            skipping = found.group(1) in ("decisions", "chapters")
            if skipping and not placed:
                kept.extend(campaign_text(story))
                placed = True
        if not skipping:
            kept.append(row)
    if not placed:
        raise StoryError("content/catalogue.json has no \"decisions\" or \"chapters\" member")
    text = "\n".join(kept) + "\n"

    deck_row = re.compile(r'("character_id": "(' + ID + r')", "name": )"[^"]*"')
    seen = set()

    def rename(match):
        cid = match.group(2)
        if cid not in story.characters:
            raise StoryError(f"catalogue champion {cid} is not in characters.txt")
        seen.add(cid)
        return match.group(1) + dumps(story.characters[cid]["name"])

    text = deck_row.sub(rename, text)
    parsed = json.loads(text)   # the splice must still be valid JSON
    decks = {deck["id"] for deck in parsed["decks"]}
    for n, c in story.chapters.items():
        for key in ("player", "opponent"):
            if c[key] not in decks:
                fail(f"chapter {n}", f"@{key} {c[key]} is not a catalogue deck")
    return text


def build(root):
    folder = os.path.join(root, "content", "story")
    story = Source()
    read_characters(os.path.join(folder, "characters.txt"), story)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".story"):
            read_story_file(os.path.join(folder, name), story)
    check(story)
    catalogue_path = os.path.join(root, "content", "catalogue.json")
    with open(catalogue_path, encoding="utf-8") as handle:
        current = handle.read()
    return {
        os.path.join(root, "assets", "narrative.json"):
            json.dumps(narrative_en(story), ensure_ascii=False, indent=1) + "\n",
        os.path.join(root, "assets", "narrative.ru.json"):
            json.dumps(narrative_ru(story), ensure_ascii=False, indent=1) + "\n",
        catalogue_path: catalogue_text(story, current),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    try:
        outputs = build(args.root)
    except (StoryError, OSError, ValueError) as error:
        print(f"storygen: {error}", file=sys.stderr)
        return 2
    stale = []
    for path, text in outputs.items():
        try:
            with open(path, encoding="utf-8") as handle:
                same = handle.read() == text
        except FileNotFoundError:
            same = False
        if same:
            continue
        stale.append(path)
        if not args.check:
            with open(path + ".tmp", "w", encoding="utf-8") as handle:
                handle.write(text)
            os.replace(path + ".tmp", path)
    if args.check and stale:
        print("storygen: out of date, run content/story/storygen.py: " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
