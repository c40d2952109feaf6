#!/usr/bin/env python3
"""The modules depend on each other one way only: every #include "folder/..."
in src/ must name a folder that the including folder may use.

    python3 check_includes.py SRC_DIR
"""
import os
import re
import sys

# The shared seam: the headers at the top of src/platform (platform calls,
# exit statuses, the letter-case rule), which every module may use.
SEAM = "platform"

# folder            may include                      why
ALLOWED = {
    "calendar":      {SEAM},                         # texts and numbers only
    "parseargs":     {SEAM},                         # a general parser
    "dosmem":        {SEAM},                         # layouts over the DosMemory interface
    "envwriter":     {SEAM, "dosmem"},               # edits blocks found through DosMemory
    "front":         {SEAM, "calendar", "parseargs", "envwriter", "dosmem"},  # the run
    "platform":      {SEAM},                         # the seam itself
    "platform/host": {SEAM, "platform/host"},        # Linux beneath the seam
    "platform/windows": {SEAM, "platform/windows"},  # Windows beneath the seam
    # The DOS side realises DosMemory over the real memory, so it sees its
    # interface; nothing below it sees the DOS side.
    "platform/dos":  {SEAM, "platform/dos", "dosmem"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(relative_path):
    parts = relative_path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def target_folder(include):
    parts = include.split("/")
    if len(parts) == 1:
        return None  # beside the including file
    if parts[0] == "platform":
        return SEAM if len(parts) == 2 else "platform/" + parts[1]
    return parts[0]


def main():
    src = sys.argv[1]
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".S")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            folder = folder_of(relative)
            allowed = ALLOWED.get(folder)
            if allowed is None:
                faults.append(f"{relative}: folder {folder} has no rule here")
                continue
            with open(path, encoding="latin-1") as f:
                text = f.read()
            for include in INCLUDE.findall(text):
                target = target_folder(include)
                if target is not None and target != folder and target not in allowed:
                    faults.append(f"{relative}: {folder} may not include {include}")
    for fault in faults:
        print(fault)
    if not faults:
        print("every include runs the allowed way")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
