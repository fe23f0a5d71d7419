"""What the Debian package must hold, from the source tree, and where the
tests' build of it is."""

import glob
import os

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def find_deb(folder, version):
    debs = glob.glob(os.path.join(folder, "vesk_%s_*.deb" % version))
    if len(debs) != 1:
        raise SystemExit("expected one vesk_%s_*.deb in %s, found %r" % (version, folder, debs))
    return os.path.abspath(debs[0])


def expected_files(source, app_id):
    """Every file the package installs, as absolute paths."""
    resources = os.path.join(source, "resources")
    files = {
        "/usr/bin/vesk",
        "/usr/share/vesk/Vesk-Manual.pdf",
        "/usr/share/applications/%s.desktop" % app_id,
        # KWin grants its fake input to the helper this entry names.
        "/usr/libexec/vesk/vesk-kwin",
        "/usr/share/applications/%s.KwinKeys.desktop" % app_id,
        "/usr/share/metainfo/%s.metainfo.xml" % app_id,
        "/usr/share/icons/hicolor/scalable/apps/vesk.svg",
        "/usr/share/man/man1/vesk.1.gz",
        "/usr/share/bash-completion/completions/vesk",
        "/usr/share/zsh/vendor-completions/_vesk",
        "/usr/share/fish/vendor_completions.d/vesk.fish",
        "/usr/share/doc/vesk/copyright",
        "/usr/share/doc/vesk/changelog.gz",
    }
    files |= {"/usr/share/icons/hicolor/%dx%d/apps/vesk.png" % (s, s) for s in ICON_SIZES}
    for pattern, folder in (("scripts/*.scpt", "scripts"), ("scripts/prelude/*.sh",
                                                             "scripts/prelude"),
                            ("images/*.svg", "images"), ("images/*.png", "images")):
        for path in glob.glob(os.path.join(resources, pattern)):
            files.add("/usr/share/vesk/%s/%s" % (folder, os.path.basename(path)))
    return files
