#!/usr/bin/env python3
"""Brings the memory layouts measured on real DOS machines into the tests:
copies each image (NAME.img.gz) to tests/dosmem/layouts/ and writes
real_layouts.inc there, one row per image with the facts the tests need.

    python3 scripts/import_layouts.py [FOLDER]   # default /work/shared/dos-layouts

Each folder entry NAME.json describes NAME.img.gz. Re-run after new layouts
arrive and commit what it writes."""

import glob
import json
import os
import shutil
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosmem", "layouts")
MOST_BATCH_BLOCKS = 4


def seg(text):
    value = int(text, 16)
    assert 0 <= value <= 0xFFFF, text
    return "0x%04X" % value


def c_text(text):
    out = ""
    for ch in text:
        if ch in '\\"':
            out += "\\" + ch
        elif 0x20 <= ord(ch) < 0x7F:
            out += ch
        else:
            raise ValueError("unexpected byte in %r" % text)
    return '"' + out + '"'


def env_row(environments, segment):
    env = next(e for e in environments if e["segment"] == segment)
    assert not any("|" in s for s in env["strings"]), env["strings"]
    strings = "".join(s + "|" for s in env["strings"])
    return "{%s, %d, %s}" % (seg(segment), env["bytes_L"], c_text(strings))


def row(layout):
    facts = layout["key_facts"]
    psps = {p["psp"]: p for p in layout["psps"]}
    parent = facts["probe_16h"]
    version = layout["int21_30h"]
    multiplex = layout["multiplex_D44Dh"]
    lol_segment, lol_offset = layout["list_of_lists"].split(":")
    batch = [b["segment"] for b in layout["batch_control_blocks"]]
    assert len(batch) <= MOST_BATCH_BLOCKS
    assert psps[facts["root_psp"]]["2Ch_env"] == facts["root_2Ch"]
    fields = [
        c_text(layout["name"]),
        seg(layout["probe_psp"]),
        "{%d, %d}" % (version["major"], version["minor"]),
        "{%s, %s}" % (seg(multiplex["AX"]), seg(multiplex["CX"])),
        "%s, %s" % (seg(lol_segment), seg(lol_offset)),
        seg(layout["first_mcb"]),
        seg(facts["root_psp"]),
        env_row(layout["environments"], facts["root_2Ch"]),
        seg(parent),
        env_row(layout["environments"], psps[parent]["2Ch_env"]),
        "{%s}" % ", ".join(seg(b) for b in batch),
        str(len(batch)),
    ]
    return "{" + ", ".join(fields) + "},"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/dos-layouts"
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path) as f:
            layout = json.load(f)
        image = os.path.join(folder, layout["image"]["file"])
        shutil.copyfile(image, os.path.join(OUT, os.path.basename(image)))
        rows.append(row(layout))
    with open(os.path.join(OUT, "real_layouts.inc"), "w") as f:
        f.write("// Written by scripts/import_layouts.py from the measured layouts; do not edit.\n")
        f.write("// name, program PSP, DOS version, multiplex answer (AX, CX), list of lists,\n")
        f.write("// first MCB, root PSP, root env {segment, length, strings}, parent PSP,\n")
        f.write("// parent env, batch control blocks and their count.\n")
        f.write("// clang-format off\n")
        for r in rows:
            f.write(r + "\n")
        f.write("// clang-format on\n")
    print("%d layouts" % len(rows))


if __name__ == "__main__":
    main()
