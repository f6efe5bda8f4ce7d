#!/usr/bin/env python3
"""Reads a Windows shortcut (.lnk, the Shell Link binary format) and prints what starting it does:
one line each, "target=", "working_dir=", "arguments=", "icon=" (empty when the shortcut has none).

The target is the link's local path (its LinkInfo: the base path and the common path suffix); the
strings follow the header, the item list and the LinkInfo, in the format's fixed order, each
present when its flag is set. Some writers count a string's terminating NUL in its length: it is
dropped here.
    installer_lnk.py FILE.lnk
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def c_string(data, at, wide):
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("latin-1")


def parse(data):
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C or data[4:20] != LINK_CLSID:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        info = at
        size, header, info_flags, _volume, base, _network, suffix = struct.unpack_from("<7I", data, info)
        if header >= 0x24:  # the Unicode forms of both paths follow
            base_w, suffix_w = struct.unpack_from("<2I", data, info + 0x1C)
            if info_flags & 1:
                target = c_string(data, info + base_w, True)
            target += c_string(data, info + suffix_w, True)
        else:
            if info_flags & 1:
                target = c_string(data, info + base, False)
            target += c_string(data, info + suffix, False)
        at += size
    wide = bool(flags & IS_UNICODE)
    strings = {}
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"), (HAS_WORKING_DIR, "working_dir"),
                       (HAS_ARGUMENTS, "arguments"), (HAS_ICON_LOCATION, "icon")):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        at += 2
        length = count * (2 if wide else 1)
        raw = data[at:at + length]
        at += length
        strings[name] = (raw.decode("utf-16-le") if wide else raw.decode("latin-1")).rstrip("\0")
    return target, strings


def main():
    with open(sys.argv[1], "rb") as f:
        target, strings = parse(f.read())
    print(f"target={target}")
    for name in ("working_dir", "arguments", "icon"):
        print(f"{name}={strings.get(name, '')}")


if __name__ == "__main__":
    main()
