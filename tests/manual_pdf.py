#!/usr/bin/env python3
"""The built manual is a PDF that poppler reads, holding every section of its
Markdown source in order and what a Linux user must find in it: the
applications Vesk adds from and the kinds of bookmark by their Linux names, the
modifier keys and where the files live; and none of the names the program uses
inside for the roles."""

import re
import subprocess
import sys
import unicodedata


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=60).stdout


def flat(text):
    # NFKC undoes the "fi" ligatures of the printed text.
    return re.sub(r"\s+", " ", unicodedata.normalize("NFKC", text)).strip()


def main():
    pdf, source = sys.argv[1], sys.argv[2]
    info = run("pdfinfo", pdf)
    fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
    assert fields["Title"].strip() == "Vesk Manual", info
    assert int(fields["Pages"]) >= 2, info
    assert "A4" in fields["Page size"], info

    text = flat(run("pdftotext", "-enc", "UTF-8", pdf, "-"))
    with open(source, encoding="utf-8") as f:
        headings = [flat(m.group(1)) for m in re.finditer(r"^#+ (.+)$", f.read(), re.M)]
    assert len(headings) >= 8, headings
    at = 0
    for heading in headings:
        found = text.find(heading, at)
        assert found >= 0, "section %r missing or out of order" % heading
        at = found + len(heading)

    # Table cells wrap, so look for each name on its own.
    needed = [
        # the applications, and the kinds of bookmark in words
        "GNOME Web", "Chromium", "Vivaldi", "Firefox", "MPRIS", "mpv-mpris", "PCManFM",
        "Thunar", "Nautilus", "Nemo", "Dolphin", "Caja", "Thunderbird", "web page", "track",
        "contact", "mail message",
        # the modifier keys
        "Ctrl", "Alt", "Shift+Super", "Shift+Alt",
        # where files live
        "~/.local/share/Vesk/data.plist", "~/.local/share/Vesk/backups/",
        "~/.config/Vesk/Vesk.conf", "~/.config/autostart/",
    ]
    missing = [word for word in needed if word not in text]
    assert not missing, "not in the manual: %r" % missing
    foreign = [word for word in ("Safari", "iTunes", "Finder", "vCard") if word in text]
    assert not foreign, "in the manual: %r" % foreign
    print("manual: %s pages, %d sections: passed" % (fields["Pages"].strip(), len(headings)))


if __name__ == "__main__":
    sys.exit(main())
