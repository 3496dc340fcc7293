"""Installing Kivo: `cmake --install` of the build tree into a temporary prefix
and `cpack -G DEB` of the same tree. The menu entry passes the desktop's own
check and names the window class the program really has, every icon is a PNG
of its size, the package holds exactly the installed files and depends on the
libraries the program links, and the installed program runs."""

import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

BUILD = Path(sys.argv.pop(1))
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
EXPECTED = {
    "bin/kivo",
    "share/applications/kivo.desktop",
    "share/mime/packages/kivo.xml",
    *(f"share/icons/hicolor/{n}x{n}/apps/kivo.png" for n in ICON_SIZES),
}
# How long a started program may take to show its window before the test gives up.
PATIENCE_SECONDS = 120


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def files_under(root):
    return {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}


def png_size(path):
    """The width and height in a PNG's header, or None when it is no PNG."""
    head = Path(path).read_bytes()[:24]
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    lines = Path(path).read_text().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


class PrivateDisplay:
    """An Xvfb of the test's own, so that the started program's global
    shortcuts and tray meet no other test."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        return ":" + number

    def __exit__(self, *_):
        self.server.terminate()
        self.server.wait()


def wait_until(condition, seconds=PATIENCE_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kivo-install-")
        cls.root = Path(cls.tmp.name)
        cls.prefix = cls.root / "prefix"
        cls.install = run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)

    def test_the_prefix_holds_the_program_its_entry_type_and_icons(self):
        self.assertEqual(files_under(self.prefix), EXPECTED)
        self.assertTrue(os.access(self.prefix / "bin/kivo", os.X_OK))

    def test_the_desktop_accepts_the_entry(self):
        entry = self.prefix / "share/applications/kivo.desktop"
        checked = run(["desktop-file-validate", str(entry)])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        keys = desktop_entry(entry)
        for key, value in [("Type", "Application"), ("Name", "Kivo"), ("Exec", "kivo %F"), ("Icon", "kivo"),
                           ("Terminal", "false"), ("StartupWMClass", "Kivo")]:
            with self.subTest(key=key):
                self.assertEqual(keys.get(key), value)
        self.assertTrue(keys.get("Comment"))
        self.assertTrue(keys.get("Categories"))
        types = keys["MimeType"].rstrip(";").split(";")
        for wanted in ["image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/tiff",
                       "image/vnd.microsoft.icon", "application/x-kivo-guide"]:
            with self.subTest(type=wanted):
                self.assertIn(wanted, types)

    def test_a_kivoguide_file_is_known_by_its_name_and_first_line(self):
        mime = self.root / "mime"
        (mime / "packages").mkdir(parents=True)
        (mime / "packages/kivo.xml").write_bytes((self.prefix / "share/mime/packages/kivo.xml").read_bytes())
        built = run(["update-mime-database", str(mime)])
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertIn("application/x-kivo-guide:*.kivoguide", (mime / "globs2").read_text())
        self.assertRegex((mime / "magic").read_bytes().decode("latin-1"), r"application/x-kivo-guide\]")
        self.assertIn(b"KIVO-GUIDE 1", (mime / "magic").read_bytes())

    def test_every_icon_is_a_png_of_its_size(self):
        for n in ICON_SIZES:
            with self.subTest(size=n):
                self.assertEqual(png_size(self.prefix / f"share/icons/hicolor/{n}x{n}/apps/kivo.png"), (n, n))

    def test_the_installed_program_runs(self):
        picture = self.root / "drawn.png"
        ran = run([str(self.prefix / "bin/kivo"), "--write-icon", str(picture), "40"],
                  env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(png_size(picture), (40, 40))

    def test_the_installed_copy_names_its_window_class_and_starts_at_login(self):
        with PrivateDisplay() as display:
            window_class, err = self.start_and_read_window_class(dict(os.environ, DISPLAY=display))
        self.assertEqual(window_class, desktop_entry(self.prefix / "share/applications/kivo.desktop")["StartupWMClass"],
                         err)
        # A first run starts at login: the copy in the prefix, not the build tree's.
        entry = self.root / "home/.config/autostart/kivo.desktop"
        self.assertTrue(entry.exists(), err)
        autostart = desktop_entry(entry)
        self.assertEqual(autostart["Exec"], f'"{self.prefix / "bin/kivo"}"')

    def start_and_read_window_class(self, env):
        home = self.root / "home"
        (home / "Pictures").mkdir(parents=True, exist_ok=True)
        env = dict(env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_STATE_HOME=str(home / ".state"), XDG_RUNTIME_DIR=str(self.root / "run"),
                   ASAN_OPTIONS="detect_leaks=0")
        (self.root / "run").mkdir(mode=0o700, exist_ok=True)
        log = self.root / "kivo.log"
        with open(log, "w") as log_file:
            kivo = subprocess.Popen([str(self.prefix / "bin/kivo")], env=env, stdout=log_file, stderr=log_file)
        try:
            def main_window_class():
                if kivo.poll() is not None:
                    return "ended"
                found = run(["xdotool", "search", "--onlyvisible", "--pid", str(kivo.pid), "--name", "^Kivo$"],
                            env=env)
                ids = found.stdout.split()
                if not ids:
                    return None
                wm_class = run(["xprop", "-id", ids[0], "WM_CLASS"], env=env).stdout
                match = re.search(r'= "([^"]*)", "([^"]*)"', wm_class)
                return match.group(2) if match else None

            window_class = wait_until(main_window_class)
        finally:
            kivo.send_signal(signal.SIGTERM)
            try:
                kivo.wait(timeout=PATIENCE_SECONDS)
            except subprocess.TimeoutExpired:
                kivo.kill()
                kivo.wait()
        return window_class, log.read_text()


class Packaged(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kivo-package-")
        cls.root = Path(cls.tmp.name)
        cls.made = run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(cls.root)])
        cls.debs = sorted(cls.root.glob("*.deb"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertEqual(self.made.returncode, 0, self.made.stdout + self.made.stderr)
        self.assertEqual(len(self.debs), 1, self.debs)

    def test_the_package_describes_itself_and_depends_on_the_linked_libraries(self):
        info = run(["dpkg-deb", "--info", str(self.debs[0])])
        self.assertEqual(info.returncode, 0, info.stderr)
        fields = dict(re.findall(r"^ ([A-Z][A-Za-z-]*): (.*)$", info.stdout, re.M))
        self.assertEqual(fields.get("Package"), "kivo")
        self.assertRegex(fields.get("Version", ""), r"^\d+\.\d+\.\d+$")
        self.assertTrue(fields.get("Maintainer"))
        self.assertTrue(fields.get("Description"))
        depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")]
        # Libraries the program links directly, found by dpkg-shlibdeps.
        for package in ["libc6", "libgtk-3-0", "libglfw3", "libcurl4", "libtesseract5", "libx264-164"]:
            with self.subTest(package=package):
                self.assertIn(package, depends)

    def test_the_package_holds_the_installed_files_under_usr(self):
        listed = run(["dpkg-deb", "--contents", str(self.debs[0])])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        files = {line.split()[-1] for line in listed.stdout.splitlines() if not line.startswith("d")}
        self.assertEqual(files, {"./usr/" + f for f in EXPECTED})


if __name__ == "__main__":
    unittest.main(verbosity=2)
