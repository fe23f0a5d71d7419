#!/usr/bin/env python3
"""The Debian package without installing it: lintian finds no error, it holds
every file Vesk installs, and those files, unpacked, pass their validators: the
desktop entry, the metainfo, the manual page (which must tell what --help
tells), the completions (which must complete what the parser takes), the icon's
PNG sizes, and the binary runs."""

import argparse
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package_files import expected_files, find_deb  # noqa: E402


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=240, **kw)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def control_fields(deb):
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def dependency_names(value):
    return {re.split(r"[ (]", part.strip(), 1)[0] for part in value.split(",") if part.strip()}


def check_control(deb, version):
    fields = control_fields(deb)
    check(fields.get("Package") == "vesk", "package name: %r" % fields.get("Package"))
    check(fields.get("Version") == version, "version: %r" % fields.get("Version"))
    depends = dependency_names(fields.get("Depends", ""))
    # From dpkg-shlibdeps, and what it cannot see: the plugins and the scripts' tools.
    for name in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6svg6",
                 "libqt6sql6-sqlite",
                 "xdotool", "xclip", "x11-utils", "libglib2.0-bin", "xdg-utils"):
        check(name in depends, "Depends lacks %s: %s" % (name, fields.get("Depends")))
    recommends = dependency_names(fields.get("Recommends", ""))
    for name in ("playerctl", "libnotify-bin"):
        check(name in recommends, "Recommends lacks %s" % name)
    print("control: Depends and Recommends complete")


def check_lintian(deb):
    result = run(["lintian", "--allow-root", "--fail-on", "error", deb])
    print("lintian:\n" + (result.stdout or "(nothing)"))
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(result.returncode == 0 and not errors,
          "lintian exit %d: %s %s" % (result.returncode, errors, result.stderr))


def check_contents(deb, source, app_id):
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    paths = {line.split()[-1].lstrip(".") for line in listing}
    missing = sorted(expected_files(source, app_id) - paths)
    check(not missing, "not in the package: %s" % missing)
    for line in listing:
        owner = line.split()[1]
        check(owner == "root/root", "not owned by root: " + line)
    print("contents: %d entries, every expected file among them" % len(paths))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG")
    return struct.unpack(">II", head[16:24])


def check_unpacked(root, version, app_id):
    entry = os.path.join(root, "usr/share/applications", app_id + ".desktop")
    result = run(["desktop-file-validate", entry])
    check(result.returncode == 0 and not result.stdout.strip(),
          "desktop-file-validate: " + result.stdout + result.stderr)
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    check("\nExec=/usr/bin/vesk\n" in text, "Exec is not the installed binary:\n" + text)

    metainfo = os.path.join(root, "usr/share/metainfo", app_id + ".metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    print("appstreamcli:\n" + result.stdout)
    check(result.returncode == 0, "appstreamcli validate: " + result.stdout + result.stderr)
    with open(metainfo, encoding="utf-8") as f:
        xml = f.read()
    check('<release version="%s"' % version in xml, "no release entry for " + version)
    check("<binary>vesk</binary>" in xml, "the metainfo provides no vesk binary")

    for path in glob.glob(os.path.join(root, "usr/share/icons/hicolor/*x*/apps/vesk.png")):
        side = int(os.path.basename(os.path.dirname(os.path.dirname(path))).split("x")[0])
        check(png_size(path) == (side, side), "%s is %r" % (path, png_size(path)))

    vesk = os.path.join(root, "usr/bin/vesk")
    result = run([vesk, "--version"])
    check(result.returncode == 0 and result.stdout == "vesk %s\n" % version,
          "vesk --version: %d %r %r" % (result.returncode, result.stdout, result.stderr))
    help_text = run([vesk, "--help"]).stdout
    check_man_page(os.path.join(root, "usr/share/man/man1/vesk.1.gz"), help_text)
    check_completions(root, help_text)


def help_entries(help_text, section):
    """(names, argument, text) of each item under a heading of --help; a command
    with an argument has its text on the next line."""
    block = help_text.split(section + ":\n", 1)[1].split("\n\n", 1)[0]
    items = []
    for line in block.splitlines():
        if items and not items[-1][2]:
            items[-1] = (items[-1][0], items[-1][1], line.strip())
            continue
        names, argument, text = re.match(r"  (\S+(?:, \S+)*)(?: ([A-Z]\S*))?(?:\s{2,}(.+))?$",
                                         line).groups()
        items.append((names.split(", "), argument or "", text or ""))
    return items


def help_items(help_text, section):
    """(names, text) of each item under a heading of --help."""
    return [(names, text) for names, _, text in help_entries(help_text, section)]


def check_man_page(page, help_text):
    env = dict(os.environ, MANWIDTH="400", LC_ALL="C.UTF-8")
    result = run(["man", "-l", "--warnings", "-P", "cat", page], env=env)
    check(result.returncode == 0, "man -l: " + result.stderr)
    check(not result.stderr.strip(), "groff warns: " + result.stderr)
    shown = re.sub(r".\x08", "", result.stdout)
    # Every heading the page promises, and each help item in it as --help says it.
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS",
                    "SHORTCUTS", "FILES", "ENVIRONMENT"):
        check(re.search(r"^%s$" % heading, shown, re.M), "the page has no " + heading)
    flat = " ".join(shown.split())
    for section in ("Commands", "Options"):
        for names, argument, text in help_entries(help_text, section):
            said = ", ".join(names) + (" " + argument if argument else "") + " " + \
                text[0].upper() + text[1:] + "."
            check(said in flat, "the page does not say %r" % said)
    usage = help_text.splitlines()[0].split("Usage: ", 1)[1]
    check(usage in flat, "the synopsis lacks %r" % usage)
    intro = " ".join(help_text.split("\n\n")[1].split())
    check(intro in flat, "the page lacks the help's introduction")
    for variable in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        check(variable in flat, "the page does not name " + variable)
    print("man -l: renders, and tells every command and option of --help")


def check_completions(root, help_text):
    words = [n for s in ("Commands", "Options") for names, _ in help_items(help_text, s)
             for n in names]
    bash = os.path.join(root, "usr/share/bash-completion/completions/vesk")

    def bash_complete(*line):
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vesk; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        out = run(["bash", "-c", script, "bash", bash] + list(line)).stdout
        return sorted(filter(None, out.splitlines()))

    cases = [
        (("vesk", ""), sorted(words)),
        (("vesk", "p"), ["prefs"]),
        (("vesk", "--"), ["--help", "--version"]),
        (("vesk", "add", ""), []),  # one command at a time
    ]
    for line, expected in cases:
        got = bash_complete(*line)
        check(got == expected, "bash completes %r to %r, not %r" % (line, got, expected))

    fish_file = os.path.join(root, "usr/share/fish/vendor_completions.d/vesk.fish")
    fish = run(["fish", "-c", 'source $argv[1]; complete -C"vesk "; complete -C"vesk -"',
                fish_file])
    check(fish.returncode == 0, "fish: " + fish.stderr)
    offered = sorted(line.split("\t")[0] for line in fish.stdout.splitlines())
    check(offered == sorted(words), "fish offers %r" % offered)

    zsh_file = os.path.join(root, "usr/share/zsh/vendor-completions/_vesk")
    zsh = run(["zsh", "-n", zsh_file])
    check(zsh.returncode == 0, "zsh -n: " + zsh.stderr)
    with open(zsh_file, encoding="utf-8") as f:
        zsh_text = f.read()
    for word in words:
        check('"%s:' % word in zsh_text, "zsh does not offer " + word)
    print("completions: bash and fish complete %s" % " ".join(words))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    deb = find_deb(args.deb_dir, args.version)
    print("package:", deb)
    check_control(deb, args.version)
    check_contents(deb, args.source, args.app_id)
    check_lintian(deb)
    with tempfile.TemporaryDirectory(prefix="vesk-deb-") as root:
        result = run(["dpkg-deb", "-x", deb, root])
        check(result.returncode == 0, "dpkg-deb -x: " + result.stderr)
        check_unpacked(root, args.version, args.app_id)
    print("package contents: passed")


if __name__ == "__main__":
    sys.exit(main())
