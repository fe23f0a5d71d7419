"""Reading what a window shows from a screenshot: the text through tesseract's
OCR, and the separator lines of a menu from the pixels (ImageMagick's convert
gives the raw grey values)."""

import os
import re
import subprocess


def crop(desk, screenshot, g, out, scale=1):
    """The part of a screenshot under geometry g (x, y, w, h), optionally scaled up."""
    args = ["convert", screenshot, "-crop", "%dx%d+%d+%d" % (g["w"], g["h"], g["x"], g["y"]),
            "+repage"]
    if scale != 1:
        args += ["-filter", "Lanczos", "-resize", "%d%%" % (scale * 100)]
    desk.run(args + [out])
    return out


def ocr(desk, image):
    """The text tesseract reads in an image, as words separated by single spaces."""
    big = os.path.join(desk.dir, os.path.basename(os.path.splitext(image)[0]) + "-ocr.png")
    desk.run(["convert", image, "-colorspace", "Gray", "-filter", "Lanczos", "-resize", "300%",
              big])
    # One thread: tesseract's OpenMP threads spin while they wait, and a few of them in
    # parallel tests on a loaded machine took a minute for what one does in a second.
    env = dict(desk.env, OMP_THREAD_LIMIT="1")
    out = desk.run(["tesseract", big, "-", "--psm", "6"], timeout=60, env=env).stdout
    return re.sub(r"\s+", " ", out).strip()


def grey_rows(desk, image):
    """The image as rows of grey values 0-255."""
    size = desk.run(["identify", "-format", "%w %h", image]).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", image, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                         check=True, capture_output=True, env=desk.env, timeout=30).stdout
    assert len(raw) == w * h, (len(raw), w, h)
    return [raw[y * w:(y + 1) * w] for y in range(h)]


def separator_lines(desk, image, margin=6):
    """How many horizontal separator lines a menu image holds: runs of rows in
    which one grey value other than the background's covers most of the width.
    Rows of text never do; the frame's own edges are left out by the margin."""
    rows = grey_rows(desk, image)
    h = len(rows)
    w = len(rows[0])
    inner = slice(margin, w - margin)
    from collections import Counter
    background = Counter(b for row in rows for b in row[inner]).most_common(1)[0][0]
    lines = 0
    previous = False
    for y in range(margin, h - margin):
        values = Counter(rows[y][inner])
        value, count = values.most_common(1)[0]
        is_line = value != background and count >= 0.7 * (w - 2 * margin) and \
            abs(value - background) >= 12
        if is_line and not previous:
            lines += 1
        previous = is_line
    return lines
