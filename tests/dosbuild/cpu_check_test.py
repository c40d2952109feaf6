"""The first instructions of KORVEL.COM must run on any PC: the check for a 386
and its failure path are 8086 code, and they tell the CPUs apart as the FLAGS
test does (bits 12-15 always set on an 8086 or 186, always clear on a 286 in
real mode, free on a 386 but bit 15).

    cpu_check_test.py OBJDUMP KORVEL.COM exit_status.h

The image from 100h is disassembled as 8086 code. The check runs up to the
first instruction that an 8086 cannot run (on the 386 path); every conditional
jump before it leads to the failure path, which runs up to an INT 21h with
AX = 4Ch | STATUS_NEEDS_386. Both are run here on three model CPUs.
"""

import re
import subprocess
import sys

MESSAGE = b"KORVEL needs a 386 or later\r\n"
ORIGIN = 0x100

# First bytes of instructions (or prefixes) that an 8086 does not have: the
# 386's operand, address and segment prefixes, the two-byte opcodes, and the
# 186's additions (PUSHA, BOUND, PUSH and IMUL immediate, string I/O, shifts
# by an immediate count, ENTER, LEAVE).
NOT_8086 = {0x0F, 0x64, 0x65, 0x66, 0x67, 0x60, 0x61, 0x62, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
            0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9}

# FLAGS bits 12-15 as each CPU leaves them in real mode: (always set, always
# clear) masks.
CPUS = {"8086": (0xF000, 0x0000), "286": (0x0000, 0xF000), "386": (0x0000, 0x8000)}


class Instruction:
    def __init__(self, address, raw, text):
        self.address = address
        self.raw = raw
        self.mnemonic, _, operands = text.partition(" ")
        self.operands = [o.strip() for o in operands.strip().split(",")] if operands else []

    def __repr__(self):
        return "%x: %s %s" % (self.address, self.raw.hex(), self.mnemonic + " " +
                              ",".join(self.operands))


def disassemble(objdump, image_path):
    listing = subprocess.run([objdump, "-D", "-b", "binary", "-m", "i8086",
                              "--adjust-vma=0x%x" % ORIGIN, image_path],
                             check=True, capture_output=True, text=True).stdout
    out = {}
    for line in listing.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$", line)
        if m:
            address = int(m.group(1), 16)
            out[address] = Instruction(address, bytes.fromhex(m.group(2)),
                                       re.sub(r"\s+", " ", m.group(3)).strip())
    return out


def number(operand):
    return int(operand.lstrip("$"), 16)


def run(code, cpu, start, regs=None):
    """Runs the 8086 code from start on the model CPU, with the given
    registers (all 0 by default), up to the first instruction that is not
    8086 code (returned as ("386 path", address)) or an INT 21h (("int 21h",
    address, registers)). Knows only what the check and its failure path use."""
    always_set, always_clear = CPUS[cpu]
    regs = dict(regs) if regs else {"ax": 0, "bx": 0, "cx": 0, "dx": 0, "si": 0}
    flags = 0x0202  # IF set, as DOS starts a program
    status = {}  # the arithmetic flags the jumps read
    stack = []
    at = start
    for _ in range(200):
        ins = code[at]
        if ins.raw[0] in NOT_8086:
            return ("386 path", at, None)
        nxt = at + len(ins.raw)
        m, ops = ins.mnemonic, ins.operands
        if m == "pushf":
            stack.append(flags)
        elif m == "popf":
            flags = (stack.pop() | always_set) & ~always_clear & 0xFFFF
        elif m == "push" and ops == ["%ax"]:
            stack.append(regs["ax"])
        elif m == "pop" and ops == ["%ax"]:
            regs["ax"] = stack.pop()
        elif m in ("and", "or", "cmp", "test") and ops[1] == "%ah":
            ah, value = regs["ax"] >> 8, number(ops[0])
            result = {"and": ah & value, "or": ah | value, "cmp": (ah - value) & 0xFF,
                      "test": ah & value}[m]
            status = {"zero": result == 0, "carry": m == "cmp" and ah < value}
            if m in ("and", "or"):
                regs["ax"] = (result << 8) | (regs["ax"] & 0xFF)
        elif m in ("jae", "jb", "je", "jne"):
            taken = {"jae": not status["carry"], "jb": status["carry"],
                     "je": status["zero"], "jne": not status["zero"]}[m]
            if taken:
                nxt = number(ops[0].replace("0x", "$0x"))
        elif m == "mov" and ops[1][1:] in regs:
            source = ops[0][1:]
            regs[ops[1][1:]] = regs[source] if source in regs else number(ops[0])
        elif m == "mov" and ops[1] == "%ah":
            regs["ax"] = (number(ops[0]) << 8) | (regs["ax"] & 0xFF)
        elif m == "cld":
            flags &= ~0x0400
        elif m == "int" and ops == ["$0x21"]:
            return ("int 21h", at, dict(regs))
        else:
            raise AssertionError("not an instruction of the check: %r" % ins)
        at = nxt
    raise AssertionError("the check does not end")


def main():
    objdump, image_path, header = sys.argv[1:4]
    with open(image_path, "rb") as f:
        image = f.read()
    with open(header) as f:
        needs_386 = int(re.search(r"STATUS_NEEDS_386 = (\d+);", f.read()).group(1))
    code = disassemble(objdump, image_path)
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    # The 386 path: straight on to the first instruction an 8086 cannot run.
    outcome = run(code, "386", ORIGIN)
    check(outcome[0] == "386 path", "a 386 does not reach the 32-bit code: %r" % (outcome,))
    end_of_check = outcome[1]

    for cpu, named in (("8086", "an 8086"), ("286", "a 286")):
        outcome = run(code, cpu, ORIGIN)
        check(outcome[0] == "int 21h", "%s reaches the 32-bit code at %x" % (named, outcome[1]))
        if outcome[0] != "int 21h":
            continue
        # The first call writes the message on standard error...
        regs = outcome[2]
        text = image[regs["dx"] - ORIGIN:regs["dx"] - ORIGIN + regs["cx"]]
        check(regs["ax"] >> 8 == 0x40 and regs["bx"] == 2 and text == MESSAGE,
              "%s: the first DOS call is not the message on standard error: %r, %r"
              % (cpu, regs, text))
        # ...and the next one ends the run with STATUS_NEEDS_386. DOS leaves
        # the count written in AX and the other registers as they were.
        after = outcome[1] + len(code[outcome[1]].raw)
        ending = run(code, cpu, after, dict(regs, ax=regs["cx"]))
        check(ending[0] == "int 21h" and ending[2]["ax"] == 0x4C00 | needs_386,
              "%s: the run does not end with status %d: %r" % (cpu, needs_386, ending))

    # Nothing before the end of the check is 386 code, on either path's side
    # of a jump (the walks above stop at the first such instruction they meet).
    for address in sorted(code):
        if address >= end_of_check:
            break
        if code[address].raw[0] in NOT_8086:
            failures.append("not 8086 code in the check: %r" % code[address])

    if failures:
        for f in failures:
            print("FAIL " + f)
        print("\n".join(repr(code[a]) for a in sorted(code) if a < end_of_check + 0x40))
        return 1
    print("ok   the 386 check: %d bytes of 8086 code before the first 32-bit instruction"
          % (end_of_check - ORIGIN))
    return 0


if __name__ == "__main__":
    sys.exit(main())
