#!/usr/bin/env python3
"""Writes the status icon, its pressed form and the 34 capture-animation frames.

The frames and the icon come from one drawing function, so the last frame is
exactly the normal icon and the animation ends where the icon begins. Run it
from anywhere after changing the drawing; it rewrites the SVGs beside itself:

    python3 resources/images/make-frames.py
"""

import math
from pathlib import Path

HERE = Path(__file__).resolve().parent
SIZE = 22

# One palette for the tray: an amber ribbon with a dark outline stays visible on
# light panels (outline) and on dark ones (fill).
RIBBON = "#f2a03d"
RIBBON_PRESSED = "#c9761c"
OUTLINE = "#3d2a12"
STAR = "#ffffff"
STAR_LIT = "#fff07a"
RAYS = "#e67e00"

# The star's rest position in the ribbon.
REST = (11.0, 8.6, 3.2)


def ribbon_path(dy=0.0, squash=0.0):
    """A bookmark ribbon with a notched foot; squash pulls the top down (0..1)."""
    top = 2.0 + dy + 3.0 * squash
    bottom = 20.0 + dy
    notch = 15.6 + dy + 1.0 * squash
    left, right, r = 5.0, 17.0, 1.6
    return (
        f"M{left},{bottom:.2f} V{top + r:.2f} Q{left},{top:.2f} {left + r},{top:.2f} "
        f"H{right - r} Q{right},{top:.2f} {right},{top + r:.2f} V{bottom:.2f} "
        f"L11,{notch:.2f} Z"
    )


def star_points(cx, cy, r, rot_deg):
    rot_deg %= 72  # a star turned by a whole point is the same star
    pts = []
    for k in range(10):
        radius = r if k % 2 == 0 else r * 0.45
        a = math.radians(rot_deg + k * 36 - 90)
        pts.append(f"{cx + radius * math.cos(a):.2f},{cy + radius * math.sin(a):.2f}")
    return " ".join(pts)


def mix(c1, c2, t):
    a = [int(c1[i : i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i : i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(a, b))


def rays(cx, cy, r, opacity):
    if opacity <= 0.01:
        return ""
    parts = []
    for k in range(8):
        a = math.radians(k * 45 + 22.5)
        x1, y1 = cx + (r + 0.8) * math.cos(a), cy + (r + 0.8) * math.sin(a)
        x2, y2 = cx + (r + 2.3) * math.cos(a), cy + (r + 2.3) * math.sin(a)
        parts.append(f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}"/>')
    return (
        f'<g stroke="{RAYS}" stroke-width="1.4" stroke-linecap="round" '
        f'opacity="{opacity:.2f}">' + "".join(parts) + "</g>"
    )


def svg(body):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">\n{body}\n</svg>\n'
    )


def frame(dy=0.0, squash=0.0, star=REST, rot=0.0, lit=0.0, glow=0.0,
          fill=RIBBON, backdrop=False):
    cx, cy, r = star
    parts = []
    if backdrop:
        parts.append('<rect x="1" y="1" width="20" height="20" rx="4" '
                     'fill="#808080" fill-opacity="0.45"/>')
    parts.append(f'<path d="{ribbon_path(dy, squash)}" fill="{fill}" stroke="{OUTLINE}" '
                 'stroke-width="1.3" stroke-linejoin="round"/>')
    parts.append(rays(cx, cy, r, glow))
    parts.append(f'<polygon points="{star_points(cx, cy, r, rot)}" fill="{mix(STAR, STAR_LIT, lit)}" '
                 f'stroke="{OUTLINE}" stroke-width="0.8" stroke-linejoin="round"/>')
    return svg("\n".join(p for p in parts if p))


def ease(t):
    return 0.5 - 0.5 * math.cos(math.pi * t)


def frames():
    """34 frames: the star jumps out and turns (1-19), shines (20, held), settles (21-34)."""
    cx0, cy0, r0 = REST
    peak = (11.0, 6.6, 5.0)
    sink = 0.8  # how far the ribbon's top gives way under the risen star
    out = []
    for i in range(1, 20):
        t = ease(i / 19)
        out.append(frame(
            squash=sink * t,
            star=(cx0, cy0 + (peak[1] - cy0) * t, r0 + (peak[2] - r0) * t),
            rot=144 * t, lit=t, glow=max(0.0, (i - 12) / 7)))
    out.append(frame(squash=sink, star=peak, rot=144, lit=1.0, glow=1.0))  # frame 20, shown 16 ticks
    for i in range(21, 35):
        t = ease((i - 20) / 14)
        bounce = math.sin(math.pi * t) * 0.8
        out.append(frame(
            dy=bounce, squash=sink * (1.0 - t),
            star=(cx0, peak[1] + (cy0 - peak[1]) * t + bounce, peak[2] + (r0 - peak[2]) * t),
            rot=144 + 72 * t, lit=1.0 - t, glow=max(0.0, 1.0 - 2.0 * t)))
    return out


def main():
    (HERE / "Vesk-menuItem.svg").write_text(frame())
    (HERE / "Vesk-menuItem-pressed.svg").write_text(
        frame(dy=0.6, fill=RIBBON_PRESSED, backdrop=True))
    for n, text in enumerate(frames(), start=1):
        (HERE / f"Vesk-MenuItem-{n}.svg").write_text(text)


if __name__ == "__main__":
    main()
