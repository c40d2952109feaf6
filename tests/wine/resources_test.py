"""KORVEL.EXE's version resource and application manifest, read from the
built file by a PE reader of its own (not by windres, which wrote them): the
fixed version numbers, every string of the version's table, the translation,
the manifest's XML element by element, and no time stamp anywhere in the
resource directory.

    resources_test.py KORVEL.EXE VERSION LICENSE

VERSION is the project's (CMakeLists.txt); the copyright line comes from
LICENSE.
"""

import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION = 16
RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
VS_VERSION_INFO = 1
US_ENGLISH = 0x0409
UTF16_CODE_PAGE = 1200
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VOS_NT_WINDOWS32 = 0x00040004
VFT_APP = 1
RESOURCE_DIRECTORY_INDEX = 2  # among the optional header's data directories

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# The supportedOS Ids that Microsoft gives each version.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
# Every element of the manifest, by its path: nothing a console program does
# not need (no DPI awareness, no dependency, no assembly identity).
MANIFEST_ELEMENTS = {
    ASM_V1 + "assembly",
    ASM_V1 + "assembly/" + ASM_V3 + "trustInfo",
    ASM_V1 + "assembly/" + ASM_V3 + "trustInfo/" + ASM_V3 + "security",
    ASM_V1 + "assembly/" + ASM_V3 + "trustInfo/" + ASM_V3 + "security/" + ASM_V3 +
    "requestedPrivileges",
    ASM_V1 + "assembly/" + ASM_V3 + "trustInfo/" + ASM_V3 + "security/" + ASM_V3 +
    "requestedPrivileges/" + ASM_V3 + "requestedExecutionLevel",
    ASM_V1 + "assembly/" + COMPATIBILITY + "compatibility",
    ASM_V1 + "assembly/" + COMPATIBILITY + "compatibility/" + COMPATIBILITY + "application",
    ASM_V1 + "assembly/" + COMPATIBILITY + "compatibility/" + COMPATIBILITY + "application/" +
    COMPATIBILITY + "supportedOS",
}


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def align4(at):
    return (at + 3) & ~3


class Image:
    """The PE file's sections and its resource tree."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = u32(data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        self.link_stamp = u32(data, coff + 4)
        sections, optional_size = u16(data, coff + 2), u16(data, coff + 16)
        optional = coff + 20
        if u16(data, optional) != 0x20B:
            raise ValueError("not a PE32+ image")
        directories = optional + 112
        self.resource_rva = u32(data, directories + 8 * RESOURCE_DIRECTORY_INDEX)
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))
        self.data = data

    def at_rva(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x lies in no section" % rva)

    def resources(self):
        """{(type, id, language): bytes} and the time stamps of every
        directory of the tree."""
        base = self.at_rva(self.resource_rva)
        found, stamps = {}, []

        def walk(offset, path):
            stamps.append(u32(self.data, base + offset + 4))
            named, ids = u16(self.data, base + offset + 12), u16(self.data, base + offset + 14)
            for i in range(named + ids):
                entry = base + offset + 16 + 8 * i
                name, target = u32(self.data, entry), u32(self.data, entry + 4)
                key = ("name@%#x" % (name & 0x7FFFFFFF)) if name & 0x80000000 else name
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + (key,))
                else:
                    rva, size = u32(self.data, base + target), u32(self.data, base + target + 4)
                    at = self.at_rva(rva)
                    found[path + (key,)] = self.data[at:at + size]

        walk(0, ())
        return found, stamps


def version_block(data, at):
    """A VS_VERSIONINFO block: (key, value, children, end)."""
    length, value_length, kind = u16(data, at), u16(data, at + 2), u16(data, at + 4)
    end = at + length
    key_end = at + 6
    while u16(data, key_end) != 0:
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align4(key_end + 2)
    if kind == 1:  # text: up to its NUL, whatever the length field counts
        text_end = value_at
        while text_end < end and u16(data, text_end) != 0:
            text_end += 2
        value = data[value_at:text_end].decode("utf-16-le")
        value_end = value_at + 2 * value_length
    else:
        value = data[value_at:value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = align4(value_end)
    while child < end:
        block = version_block(data, child)
        children.append(block)
        child = align4(block[3])
    return key, value, children, end


def version_problems(data, version, copyright_line):
    problems = []
    key, fixed, children, _ = version_block(data, 0)
    if key != "VS_VERSION_INFO":
        return ["the version resource's key is %r" % key]
    major, minor = (int(p) for p in version.split(".")[:2])
    number = major << 16 | minor
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, flags, os, kind, _, date_ms,
     date_ls) = struct.unpack_from("<13I", fixed)
    for label, got, want in [("signature", signature, VS_FIXEDFILEINFO_SIGNATURE),
                             ("FILEVERSION", (file_ms, file_ls), (number, 0)),
                             ("PRODUCTVERSION", (product_ms, product_ls), (number, 0)),
                             ("FILEFLAGS", flags, 0), ("FILEOS", os, VOS_NT_WINDOWS32),
                             ("FILETYPE", kind, VFT_APP),
                             ("the file date (a time stamp)", (date_ms, date_ls), (0, 0))]:
        if got != want:
            problems.append("%s is %r, expected %r" % (label, got, want))

    blocks = {c[0]: c for c in children}
    if sorted(blocks) != ["StringFileInfo", "VarFileInfo"]:
        problems.append("the version resource holds %s" % sorted(blocks))
        return problems
    text = "%s.%s" % (major, minor)
    expected = {"CompanyName": "KORVEL developers",
                "FileDescription": "Works out a date and stores it for a batch file",
                "FileVersion": text, "InternalName": "KORVEL",
                "LegalCopyright": copyright_line, "OriginalFilename": "KORVEL.EXE",
                "ProductName": "KORVEL", "ProductVersion": text}
    tables = blocks["StringFileInfo"][2]
    table_key = "%04X%04X" % (US_ENGLISH, UTF16_CODE_PAGE)
    if [t[0].upper() for t in tables] != [table_key]:
        problems.append("string tables %s, expected one, %s" % ([t[0] for t in tables], table_key))
    else:
        strings = {s[0]: s[1] for s in tables[0][2]}
        for name in sorted(set(strings) | set(expected)):
            if strings.get(name) != expected.get(name):
                problems.append("%s is %r, expected %r" % (name, strings.get(name),
                                                          expected.get(name)))
    variables = {v[0]: v[1] for v in blocks["VarFileInfo"][2]}
    translation = variables.get("Translation", b"")
    pairs = [struct.unpack_from("<HH", translation, i) for i in range(0, len(translation), 4)]
    if pairs != [(US_ENGLISH, UTF16_CODE_PAGE)]:
        problems.append("Translation is %r, expected the string table's %s" % (pairs, table_key))
    return problems


def manifest_problems(data):
    problems = []
    root = ET.fromstring(data.decode("utf-8"))
    paths = set()

    def walk(element, path):
        paths.add(path)
        for child in element:
            walk(child, path + "/" + child.tag)

    walk(root, root.tag)
    if paths != MANIFEST_ELEMENTS:
        problems.append("elements not expected: %s; missing: %s" %
                        (sorted(paths - MANIFEST_ELEMENTS), sorted(MANIFEST_ELEMENTS - paths)))
    if root.get("manifestVersion") != "1.0":
        problems.append("manifestVersion is %r" % root.get("manifestVersion"))
    level = root.find(".//%srequestedExecutionLevel" % ASM_V3)
    if level is None or dict(level.attrib) != {"level": "asInvoker", "uiAccess": "false"}:
        problems.append("requestedExecutionLevel is %r" %
                        (None if level is None else dict(level.attrib)))
    ids = [e.get("Id", "").lower() for e in root.iter(COMPATIBILITY + "supportedOS")]
    if sorted(ids) != sorted(SUPPORTED_OS):
        problems.append("supportedOS for %s, expected %s" %
                        ([SUPPORTED_OS.get(i, i) for i in ids], list(SUPPORTED_OS.values())))
    return problems


def main():
    exe, version, license_path = sys.argv[1:4]
    with open(exe, "rb") as f:
        image = Image(f.read())
    with open(license_path) as f:
        copyright_line = next(l.strip() for l in f if l.startswith("Copyright"))
    found, stamps = image.resources()
    problems = []
    if image.link_stamp != 0:
        problems.append("the image carries a link time: %#x" % image.link_stamp)
    if any(stamps):
        problems.append("resource directories with a time stamp: %s" % [hex(s) for s in stamps])
    expected_keys = [(RT_VERSION, VS_VERSION_INFO, US_ENGLISH),
                     (RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, US_ENGLISH)]
    if sorted(found) != expected_keys:
        problems.append("resources (type, id, language) %s, expected %s" %
                        (sorted(found), expected_keys))
    if (RT_VERSION, VS_VERSION_INFO, US_ENGLISH) in found:
        problems += version_problems(found[RT_VERSION, VS_VERSION_INFO, US_ENGLISH], version,
                                     copyright_line)
    manifest = found.get((RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, US_ENGLISH))
    if manifest is not None:
        problems += manifest_problems(manifest)
    for p in problems:
        print("FAIL " + p)
    print("version resource and manifest: %s" %
          ("%d problems" % len(problems) if problems else "as expected"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
