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
NO_UPPER_MEMORY = 0xFFFF
UPPER_MCB_WORD = 0x66  # in the list of lists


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
    # Where the measurement found no count word after the closing string,
    # the image holds zeros there (the free space was cleared), which read
    # as a count of 0.
    count = env.get("tail_count_word")  # absent or null: none found
    program = env.get("tail_program")
    if count is None:
        assert program is None, env
        count, program = 0, ""
    program = program or ""
    assert 0 <= count <= 0xFFFF and (count == 1 or program == ""), env
    return "{%s, %d, %s, %d, %s}" % (seg(segment), env["bytes_L"], c_text(strings), count,
                                     c_text(program))


def kept(layout, address, size):
    """Whether the image keeps the `size` bytes at `address`."""
    for piece in layout["image"]["kept"]:
        if isinstance(piece, str):  # "FIRST-LAST", both kept
            first, last = (int(x, 16) for x in piece.split("-"))
        else:  # [FIRST, SIZE, what]
            first, last = int(piece[0], 16), int(piece[0], 16) + piece[1] - 1
        if first <= address and address + size - 1 <= last:
            return True
    return False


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
    # The writers look for a shell in upper memory as a walk over the chain
    # with the upper memory blocks linked would find it.
    linked = layout["walks"].get("root_walk_with_the_umbs_linked")
    if linked:
        assert linked["ends_at"] == facts["root_psp"], layout["name"]
        assert linked["env_2Ch"] == facts["root_2Ch"], layout["name"]
    # The word at the list of lists + 66h; measured only with upper memory
    # in mind, FFFFh (none) elsewhere.
    upper = layout.get("first_umb_mcb_lol_66h", "%04X" % NO_UPPER_MEMORY)
    upper_at = int(lol_segment, 16) * 16 + int(lol_offset, 16) + UPPER_MCB_WORD
    upper_kept = kept(layout, upper_at, 2)
    assert upper_kept == ("first_umb_mcb_lol_66h" in layout), layout["name"]
    fields = [
        c_text(layout["name"]),
        seg(layout["probe_psp"]),
        "{%d, %d}" % (version["major"], version["minor"]),
        "{%s, %s}" % (seg(multiplex["AX"]), seg(multiplex["CX"])),
        "%s, %s" % (seg(lol_segment), seg(lol_offset)),
        seg(layout["first_mcb"]),
        seg(upper),
        "true" if upper_kept else "false",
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
        f.write("// first MCB, first upper MCB (list of lists + 66h) and whether the image\n")
        f.write("// keeps that word, root PSP, root env {segment, length, strings, tail count\n")
        f.write("// word, tail program}, parent PSP, parent env, batch control blocks and\n")
        f.write("// their count.\n")
        f.write("// clang-format off\n")
        for r in rows:
            f.write(r + "\n")
        f.write("// clang-format on\n")
    print("%d layouts" % len(rows))


if __name__ == "__main__":
    main()
