#!/usr/bin/env python3
"""Makes the cases of the settings tool's differential run (scripts/settings-differential.sh).

Each case is a folder holding what stands in the working directory before the run (user,
default: the bytes of userSettings.xml and defaultUserSettings.xml; a missing file is absent,
a folder in its place is user.folder / default.folder) and args, the command line after the
program name, each argument ended by a NUL byte. The same seed gives the same cases.

usage: generate_cases.py FOLDER [COUNT] [SEED]
"""

import os
import random
import sys

DECLARATION = b'<?xml version="1.0" encoding="utf-8"?>'
ROOT_START = b"<userSettings>"
ROOT_END = b"</userSettings>"

SETTINGS = [
    b"    <locale>en_US</locale>",
    b"    <dateFormat>yyyy-MM-dd</dateFormat>",
    b"    <timeFormat>HH:mm</timeFormat>",
    b"    <display>",
    b"        <brightness>70</brightness>",
    b"        <contrast>50</contrast>",
    b"    </display>",
    b"    <ringVolume>6</ringVolume>",
    b"    <localeFormat>1</localeFormat>",
    b'    <item id="7"/>',
    b'    <item id="8"/>',
    b"    <!-- note -->",
    b"    <>",
    b"    </>",
    b"    <a b/c>",
    b"x>y<z",
    b"    <greeting>Gr\xc3\xbc\xc3\x9fe</greeting>",
    b"    <name>\xe6\x97\xa5\xe6\x9c\xac</name>",
    b"    <raw>\xff\xfe\x80</raw>",
    b"    <nul>a\x00b</nul>",
    b"    <ctrlz>\x1a</ctrlz>",
    b"    <cr>a\rb</cr>",
    b"    <tab>\t</tab>",
    b"    ",
    b"",
]

LANGUAGES = [
    "",
    "de_DE",
    "en_US",
    "fr_FR",
    "   ",
    "\u00fc_DE",
    "\u65e5\u672c\u8a9e",
    "\U0001f600",
    "pt_BR.UTF-8",
    "a b",
    "x<y>&amp;",
    "\u00e9" * 40,
    "L" * 3000,
    "sr_RS@latin",
    "zh-Hant-TW",
]

LINE_ENDS = [b"\n", b"\r\n", b"\r\n", b"\n", b"\r", b"\r\r\n", b"\n\r"]


def random_bytes(rng, size):
    pool = b"\x00\x01\x1a\r\n\t \xef\xbb\xbf\xff\x80<>/ abcxyz_"
    return bytes(rng.choice(pool) for _ in range(size))


def settings_lines(rng):
    lines = [DECLARATION, ROOT_START]
    lines += [rng.choice(SETTINGS) for _ in range(rng.randint(0, 14))]
    lines.append(ROOT_END)
    if rng.random() < 0.1:
        lines.insert(0, b"\xef\xbb\xbf" + lines.pop(0))
    if rng.random() < 0.1:
        lines.append(b"")
    return lines


def join(rng, lines, mixed):
    out = bytearray()
    fixed = rng.choice(LINE_ENDS)
    for index, line in enumerate(lines):
        out += line
        last = index == len(lines) - 1
        if last and rng.random() < 0.25:
            break
        out += rng.choice(LINE_ENDS) if mixed else fixed
    return bytes(out)


def settings_file(rng):
    kind = rng.random()
    if kind < 0.05:
        return None
    if kind < 0.09:
        return b""
    if kind < 0.12:
        return b"\n" * rng.randint(1, 4) + (b"\r\n" if rng.random() < 0.5 else b"")
    if kind < 0.20:
        return random_bytes(rng, rng.randint(1, 400))
    lines = settings_lines(rng)
    if rng.random() < 0.08:
        long_line = b"    <long>" + bytes([rng.choice(b"xyz\x1a\xff")]) * rng.randint(5000, 200000)
        lines.insert(rng.randint(2, len(lines) - 1), long_line + b"</long>")
    return join(rng, lines, mixed=rng.random() < 0.5)


def defaults_from(rng, user):
    """A default file that shares most settings with the user's file, so that merges happen."""
    if user is None or rng.random() < 0.5:
        return settings_file(rng)
    lines = user.replace(b"\r\n", b"\n").split(b"\n")
    extra = [rng.choice(SETTINGS) for _ in range(rng.randint(1, 6))]
    for line in extra:
        lines.insert(rng.randint(min(2, len(lines)), max(2, len(lines) - 1)), line)
    return join(rng, lines, mixed=rng.random() < 0.3)


def arguments(rng):
    kind = rng.random()
    if kind < 0.03:
        return []
    if kind < 0.05:
        return [rng.choice(LANGUAGES), rng.choice(LANGUAGES)]
    return [rng.choice(LANGUAGES)]


def write_case(folder, user, defaults, args, user_folder=False, default_folder=False):
    os.makedirs(folder)
    for name, data, as_folder in (("user", user, user_folder), ("default", defaults, default_folder)):
        if as_folder:
            os.makedirs(os.path.join(folder, name + ".folder"))
        elif data is not None:
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
    with open(os.path.join(folder, "args"), "wb") as out:
        for argument in args:
            out.write(argument.encode("utf-8") + b"\0")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 2027)
    for number in range(count):
        folder = os.path.join(root, "%05d" % number)
        user = settings_file(rng)
        defaults = defaults_from(rng, user)
        user_folder = user is None and rng.random() < 0.3
        default_folder = defaults is None and rng.random() < 0.3
        write_case(folder, user, defaults, arguments(rng), user_folder, default_folder)


if __name__ == "__main__":
    main()
