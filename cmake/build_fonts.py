#!/usr/bin/python3
"""Builds the fonts carried inside the program from packages.

Ubuntu (Regular, Medium, Bold) and the rounded Material Symbols icon font come
from npm packages, fetched once into a cache folder; Noto Sans Hebrew and the two
Noto symbol fonts come from Debian's fonts-noto-core. The icon font and the
symbol fonts are cut down to the code points the program draws. The result is
one .ttf per font in the output folder plus a C++ file that embeds them.

Run with Debian's /usr/bin/python3, which has fontTools.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tarfile

try:
    from fontTools.ttLib import TTFont
    from fontTools import subset
    from fontTools.varLib import instancer
except ImportError as e:  # pragma: no cover - a build machine without the package
    sys.exit(f"building the fonts needs fontTools (Debian package python3-fonttools): {e}")

NOTO_DIR = pathlib.Path("/usr/share/fonts/truetype/noto")

NPM_PACKAGES = {
    "ubuntu": ("@expo-google-fonts/ubuntu", "0.4.1"),
    "symbols": ("@material-symbols/font-400", "0.47.5"),
}

# Every icon the interface draws, by code point. U+EBB9 is the hand with the
# index finger raised that the guide editor's hand marker draws (in Material
# Symbols U+F8FE is another symbol altogether).
ICON_CODE_POINTS = """
E034 E037 E047 E04B E14D E14F E15A E161 E166 E25F E264 E2C8 E312 E323 E3A5 E3B8
E3BE E3F4 E400 E425 E433 E43E E5CA E5CB E5CC E5CD E5D8 E5DB E5FA E6B8 E6D1 E762
E88E E89C E89E E8B6 E8B8 E8FF E900 E92E E941 EA10 EB53 EBB9 EC08 EF7A F097 F108
E7F4 F7D2 F82F F8FE
"""

KEYS_A_CODE_POINTS = "2190 2191 2192 2193 2303 238B"
KEYS_B_CODE_POINTS = "21E7 2318 2325 2326 232B 23CE 25B2 25BC"

# (output name, C++ symbol, how to make it)
FONTS = [
    ("ubuntu-regular.ttf", "ubuntu_regular", ("npm", "ubuntu", "package/400Regular/Ubuntu_400Regular.ttf")),
    ("ubuntu-medium.ttf", "ubuntu_medium", ("npm", "ubuntu", "package/500Medium/Ubuntu_500Medium.ttf")),
    ("ubuntu-bold.ttf", "ubuntu_bold", ("npm", "ubuntu", "package/700Bold/Ubuntu_700Bold.ttf")),
    ("noto-sans-hebrew.ttf", "noto_sans_hebrew", ("debian", "NotoSansHebrew-Bold.ttf", None)),
    ("icons-rounded.ttf", "icons_rounded",
     ("npm-subset", "symbols", "package/material-symbols-rounded.woff2", ICON_CODE_POINTS)),
    ("keys-a.ttf", "keys_a", ("debian-subset", "NotoSansSymbols-Regular.ttf", KEYS_A_CODE_POINTS)),
    ("keys-b.ttf", "keys_b", ("debian-subset", "NotoSansSymbols2-Regular.ttf", KEYS_B_CODE_POINTS)),
]


def fail(message):
    sys.exit(f"building the fonts: {message}")


def fetch_npm(cache: pathlib.Path, key: str) -> pathlib.Path:
    """The unpacked package folder, fetched with npm only when not cached yet."""
    name, version = NPM_PACKAGES[key]
    unpacked = cache / f"{key}-{version}"
    if (unpacked / "package" / "package.json").exists():
        return unpacked
    npm = shutil.which("npm")
    if npm is None:
        fail(f"npm is needed to fetch {name}@{version} and is not on PATH")
    cache.mkdir(parents=True, exist_ok=True)
    result = subprocess.run(
        [npm, "pack", f"{name}@{version}", "--pack-destination", str(cache), "--silent"],
        cwd=cache, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"npm could not fetch {name}@{version}: {result.stderr.strip()}")
    tarball = cache / result.stdout.strip().splitlines()[-1]
    if not tarball.exists():
        fail(f"npm pack of {name}@{version} left no {tarball.name}")
    staging = cache / f"{key}-{version}.partial"
    shutil.rmtree(staging, ignore_errors=True)
    with tarfile.open(tarball) as archive:
        members = [m for m in archive.getmembers() if m.isfile() and not m.name.startswith("/") and ".." not in m.name]
        archive.extractall(staging, members=members)
    shutil.rmtree(unpacked, ignore_errors=True)
    staging.rename(unpacked)
    tarball.unlink()
    return unpacked


def debian_font(file_name: str) -> pathlib.Path:
    path = NOTO_DIR / file_name
    if not path.exists():
        fail(f"{path} is missing: install the Debian package fonts-noto-core")
    return path


def code_points(text: str):
    return [int(word, 16) for word in text.split()]


def subset_font(source: pathlib.Path, wanted, target: pathlib.Path):
    font = TTFont(str(source))
    if "fvar" in font:
        # A static instance at the default axis values: the toolkit draws one style.
        font = instancer.instantiateVariableFont(font, {axis.axisTag: None for axis in font["fvar"].axes})
    options = subset.Options()
    options.layout_features = []
    options.notdef_outline = True
    options.hinting = False  # a handful of glyphs: the instructions would outweigh them
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    missing = [c for c in wanted if c not in font.getBestCmap()]
    if missing:
        fail(f"{source.name} lacks " + ", ".join(f"U+{c:04X}" for c in missing))
    font.flavor = None
    font.save(str(target), reorderTables=True)
    font.close()


def copy_if_changed(source: pathlib.Path, target: pathlib.Path):
    data = source.read_bytes()
    if not target.exists() or target.read_bytes() != data:
        target.write_bytes(data)


def build_one(cache: pathlib.Path, out: pathlib.Path, file_name: str, how):
    target = out / file_name
    kind = how[0]
    if kind == "npm":
        source = fetch_npm(cache, how[1]) / how[2]
        if not source.exists():
            fail(f"the npm package {NPM_PACKAGES[how[1]][0]} has no {how[2]}")
        copy_if_changed(source, target)
    elif kind == "debian":
        copy_if_changed(debian_font(how[1]), target)
    elif kind == "npm-subset":
        source = fetch_npm(cache, how[1]) / how[2]
        if not source.exists():
            fail(f"the npm package {NPM_PACKAGES[how[1]][0]} has no {how[2]}")
        subset_font(source, code_points(how[3]), target)
    elif kind == "debian-subset":
        subset_font(debian_font(how[1]), code_points(how[2]), target)
    else:
        fail(f"unknown font source {kind}")


def write_embedding(out: pathlib.Path, cpp: pathlib.Path):
    """One assembler block per font: the bytes go into read-only data as they are."""
    lines = ["// Generated by cmake/build_fonts.py: the font files, embedded byte for byte.",
             "#include <cstddef>", "#include <cstdint>", ""]
    for file_name, symbol, _ in FONTS:
        path = str((out / file_name).resolve()).replace("\\", "\\\\").replace('"', '\\"')
        lines += [
            "asm(\".section .rodata\\n\"",
            "    \".balign 16\\n\"",
            f"    \".global kivo_font_{symbol}\\n\"",
            f"    \"kivo_font_{symbol}:\\n\"",
            f"    \".incbin \\\"{path}\\\"\\n\"",
            f"    \".global kivo_font_{symbol}_end\\n\"",
            f"    \"kivo_font_{symbol}_end:\\n\"",
            "    \".byte 0\\n\"",
            "    \".previous\\n\");",
        ]
    content = "\n".join(lines) + "\n"
    if not cpp.exists() or cpp.read_text() != content:
        cpp.write_text(content)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument("--cpp", required=True, type=pathlib.Path)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    for file_name, _, how in FONTS:
        build_one(args.cache, args.out, file_name, how)
    write_embedding(args.out, args.cpp)


if __name__ == "__main__":
    main()
