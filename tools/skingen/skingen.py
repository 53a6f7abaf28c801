#!/usr/bin/env python3
"""Draws the images of the control panel's skin "Glimmora" and writes them as PNG files.

Usage: skingen.py SKIN_FOLDER [--scale N]
Every picture is drawn from shapes in code with one palette, so the whole skin can be
regenerated at another size (--scale 2 for high-resolution screens; the markup's sizes are
at scale 1). The output lives in resources/Skin/Glimmora; run this again after changing a
picture or the palette.
"""
import argparse
import math
import os
import struct
import zlib

# One palette for the whole skin (RGBA).
BACKGROUND_TOP = (30, 37, 48, 255)
BACKGROUND_BOTTOM = (20, 25, 33, 255)
CARD = (39, 48, 61, 255)
CARD_EDGE = (58, 70, 88, 255)
ACCENT = (46, 196, 182, 255)
ACCENT_DIM = (31, 120, 112, 255)
TEXT = (232, 237, 242, 255)
WARNING = (240, 170, 60, 255)
ERROR = (226, 82, 82, 255)
CLEAR = (0, 0, 0, 0)


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); straight alpha, 8 bits per channel."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))
    chunks = [
        (b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)),
        (b'IDAT', zlib.compress(bytes(rows), 9)),
        (b'IEND', b''),
    ]
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        for tag, data in chunks:
            out.write(struct.pack('>I', len(data)) + tag + data)
            out.write(struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def rounded_coverage(x, y, w, h, r):
    """Coverage 0..1 of pixel (x, y) inside a rounded rectangle of size w x h."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5)) if r > 0 else 1.0


def with_alpha(color, coverage):
    return color[:3] + (int(round(color[3] * coverage)),)


def card(w, h, r, top, bottom, edge, border):
    def pixel(x, y):
        coverage = rounded_coverage(x, y, w, h, r)
        if coverage <= 0:
            return CLEAR
        inner = rounded_coverage(x - border, y - border, w - 2 * border, h - 2 * border, max(r - border, 0)) \
            if border > 0 and border <= x < w - border and border <= y < h - border else 0.0
        fill = mix(top, bottom, y / max(h - 1, 1))
        return with_alpha(mix(edge, fill, inner), coverage)
    return pixel


def speaker_glyph(size, color):
    """A speaker with two sound waves, centred in a size x size square."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        inside = 0.18 <= u <= 0.32 and 0.38 <= v <= 0.62
        inside |= 0.32 <= u <= 0.5 and abs(v - 0.5) <= 0.12 + (u - 0.32) * 1.2
        d = math.hypot(u - 0.45, v - 0.5)
        for radius in (0.22, 0.34):
            if abs(d - radius) < 0.035 and u > 0.52:
                inside = True
        return color if inside else CLEAR
    return pixel


def meter(w, h, bars, lit, on, off):
    gap = max(2, w // (bars * 6))
    bar_w = (w - gap * (bars - 1)) / bars

    def pixel(x, y):
        index = int(x // (bar_w + gap))
        if x - index * (bar_w + gap) >= bar_w:
            return CLEAR
        height = h * (0.35 + 0.65 * (index + 1) / bars)
        if y < h - height:
            return CLEAR
        return on if index < lit else off
    return pixel


def icon_disc(size, color, mark):
    """A filled disc with a mark: '!' for warning and error, 'i' for information."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        coverage = max(0.0, min(1.0, (0.5 - math.hypot(u, v)) * size))
        if coverage <= 0:
            return CLEAR
        on_mark = False
        if mark == '!':
            on_mark = (abs(u) < 0.06 and -0.3 < v < 0.1) or math.hypot(u, v - 0.22) < 0.07
        elif mark == 'i':
            on_mark = (abs(u) < 0.06 and -0.08 < v < 0.3) or math.hypot(u, v + 0.22) < 0.07
        else:
            ring = math.hypot(u, v + 0.1)
            on_mark = (abs(ring - 0.16) < 0.05 and (v < -0.05 or u > 0)) or (abs(u) < 0.05 and 0.05 < v < 0.15) \
                or math.hypot(u, v - 0.27) < 0.06
        return with_alpha(TEXT if on_mark else color, coverage)
    return pixel


def title_button(size, glyph, background, color):
    """A rounded square (clear when background is None) with a glyph: '-' minimise, 'x' close."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        stroke = 0.06
        if glyph == '-':
            on = abs(v - 0.12) < stroke and abs(u) < 0.22
        else:
            on = (abs(u - v) < stroke * 1.4 or abs(u + v) < stroke * 1.4) and abs(u) < 0.2 and abs(v) < 0.2
        if on:
            return color
        if background is None:
            return CLEAR
        return with_alpha(background, rounded_coverage(x, y, size, size, size * 0.2))
    return pixel


def mute_button(size, background, muted):
    """The speaker glyph on an optional rounded square; muted crosses the waves out."""
    speaker = speaker_glyph(size, TEXT)

    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if muted and u > 0.56 and abs(v - 0.5) < 0.2 and (abs((u - 0.72) - (v - 0.5)) < 0.05 or
                                                          abs((u - 0.72) + (v - 0.5)) < 0.05):
            return ERROR
        glyph = speaker(x, y)
        if glyph != CLEAR and not (muted and u > 0.52):
            return glyph
        if background is None:
            return CLEAR
        return with_alpha(background, rounded_coverage(x, y, size, size, size * 0.2))
    return pixel


def bar(w, h, color):
    """A rounded horizontal bar."""
    def pixel(x, y):
        return with_alpha(color, rounded_coverage(x, y, w, h, h / 2))
    return pixel


def separator(w, h, color):
    """A one-pixel line across the middle row, clear above and below."""
    def pixel(x, y):
        return color if y == h // 2 else CLEAR
    return pixel


def vertical_bar(w, h, color):
    """A rounded vertical bar."""
    def pixel(x, y):
        return with_alpha(color, rounded_coverage(x, y, w, h, w / 2))
    return pixel


def thumb(size, fill, ring):
    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        coverage = max(0.0, min(1.0, size / 2 - d + 0.5))
        if coverage <= 0:
            return CLEAR
        return with_alpha(ring if d > size / 2 - 2.5 else fill, coverage)
    return pixel


def check_box(size, checked):
    """A rounded box; checked fills it with the accent and a tick."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        coverage = rounded_coverage(x, y, size, size, size * 0.2)
        if coverage <= 0:
            return CLEAR
        inner = rounded_coverage(x - 2, y - 2, size - 4, size - 4, size * 0.15) if 2 <= x < size - 2 and \
            2 <= y < size - 2 else 0.0
        if checked:
            tick = (abs((v - 0.62) + (u - 0.42)) < 0.09 and 0.22 < u < 0.45) or \
                (abs((v - 0.62) - (u - 0.42) * -1.5 - 0.0) < 0.1 and 0.4 < u < 0.8 and v < 0.7 and
                 abs(v - (0.7 - (u - 0.4) * 1.2)) < 0.09)
            return with_alpha(TEXT if tick else ACCENT, coverage)
        return with_alpha(mix(CARD_EDGE, BACKGROUND_BOTTOM, inner), coverage)
    return pixel


def arrow_button(size, up):
    """A triangle pointing up or down on a clear square."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        if not up:
            v = -v
        return TEXT if -0.2 < v < 0.2 and abs(u) < (v + 0.2) * 0.75 else CLEAR
    return pixel


def room(size):
    """The virtual-speaker room: a dark disc with the ring the speakers stand on and a cross."""
    def pixel(x, y):
        u, v = x + 0.5 - size / 2, y + 0.5 - size / 2
        d = math.hypot(u, v)
        coverage = max(0.0, min(1.0, size / 2 - d + 0.5))
        if coverage <= 0:
            return CLEAR
        ring = size / 2 - 30  # the panel's ring inset
        if abs(d - ring) < 1.0 or abs(d - ring * 0.38) < 0.7:
            return with_alpha(ACCENT_DIM, coverage)
        if (abs(u) < 0.6 or abs(v) < 0.6) and d < ring:
            return with_alpha(CARD_EDGE, coverage)
        return with_alpha(mix(BACKGROUND_BOTTOM, CARD, d / (size / 2)), coverage)
    return pixel


def listener(size):
    """The listener's head seen from above: a disc with a nose pointing ahead (up)."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        coverage = max(0.0, min(1.0, (0.36 - math.hypot(u, v)) * size))
        nose = abs(u) < 0.08 and -0.48 < v < -0.3
        if nose:
            return TEXT
        return with_alpha(TEXT, coverage) if coverage > 0 else CLEAR
    return pixel


def speaker_dot(size, color):
    """A small speaker cone seen from above: a disc in its colour with a light centre."""
    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        coverage = max(0.0, min(1.0, size / 2 - d + 0.5))
        if coverage <= 0:
            return CLEAR
        return with_alpha(TEXT if d < size * 0.18 else color, coverage)
    return pixel


# Feature-logo badges of the information dialog, one hue per suite.
LOGO_GROUPS = [
    (ACCENT, ['LogoDwello', 'LogoDwelloEM', 'LogoDwelloEQ', 'LogoDwelloWDII', 'LogoDwelloSVN', 'LogoDwelloVSS']),
    (WARNING, ['LogoChorvelle', 'LogoPitchShifting', 'LogoVocalFading', 'LogoSingingEcho']),
    ((120, 140, 230, 255), ['LogoQuenor', 'LogoLustrane', 'LogoDynamicBass', 'LogoSmartVolume',
                            'LogoVoiceClarity']),
    ((150, 210, 90, 255), ['LogoTonmira', 'LogoTonmiraNR', 'LogoTonmiraAEC', 'LogoTonmiraBF', 'LogoTonmiraENC']),
    ((210, 110, 200, 255), ['LogoSurround', 'LogoSurroundHeadphone', 'LogoSurroundSpeaker']),
    (ERROR, ['LogoPelvaro', 'LogoZentap', 'LogoPro', 'LogoOrlinde']),
]


def logo_badge(w, h, color, index):
    """A rounded badge in the group's hue with index + 1 small bars, so every logo differs."""
    def pixel(x, y):
        coverage = rounded_coverage(x, y, w, h, h * 0.25)
        if coverage <= 0:
            return CLEAR
        bars = index + 1
        slot = (x - 6) // 5
        if 0 <= slot < bars and (x - 6) % 5 < 3 and h * 0.3 <= y < h * 0.7:
            return with_alpha(TEXT, coverage)
        return with_alpha(color, coverage)
    return pixel


def speaker_tile(size, lit):
    """A speaker picture of the output pages: the glyph on a rounded tile, lit while it plays."""
    glyph = speaker_glyph(size, TEXT)
    tile = ACCENT if lit else CARD_EDGE

    def pixel(x, y):
        coverage = rounded_coverage(x, y, size, size, size * 0.25)
        if coverage <= 0:
            return CLEAR
        mark = glyph(x, y)
        return with_alpha(mark if mark != CLEAR else tile, coverage)
    return pixel


# --- device-list icons --------------------------------------------------------------------------
# Each endpoint's glyph is a test of a point (u, v) of the unit square; supersampling smooths it.

def _ring(u, v, cx, cy, r, w):
    return abs(math.hypot(u - cx, v - cy) - r) < w


def _disc(u, v, cx, cy, r):
    return math.hypot(u - cx, v - cy) < r


def _box(u, v, left, top, right, bottom):
    return left <= u <= right and top <= v <= bottom


def _speaker_shape(u, v):
    inside = _box(u, v, 0.2, 0.4, 0.32, 0.6)
    inside |= 0.32 <= u <= 0.48 and abs(v - 0.5) <= 0.1 + (u - 0.32) * 1.1
    d = math.hypot(u - 0.45, v - 0.5)
    inside |= u > 0.55 and (abs(d - 0.2) < 0.03 or abs(d - 0.3) < 0.03) and abs(v - 0.5) < 0.22
    return inside


def _headphone_shape(u, v):
    band = _ring(u, v, 0.5, 0.52, 0.28, 0.035) and v < 0.55
    cups = _box(u, v, 0.18, 0.5, 0.3, 0.74) or _box(u, v, 0.7, 0.5, 0.82, 0.74)
    return band or cups


def _microphone_shape(u, v):
    capsule = _box(u, v, 0.41, 0.22, 0.59, 0.5) or _disc(u, v, 0.5, 0.22, 0.09) or _disc(u, v, 0.5, 0.5, 0.09)
    holder = _ring(u, v, 0.5, 0.46, 0.17, 0.03) and v > 0.46
    stand = _box(u, v, 0.48, 0.63, 0.52, 0.76) or _box(u, v, 0.38, 0.75, 0.62, 0.79)
    return capsule or holder or stand


def _arrow(u, v, pointing_in):
    """A small arrow in the lower right corner: into the device (left) or out of it (right)."""
    x = u - 0.78
    if pointing_in:
        x = -x
    shaft = abs(v - 0.8) < 0.025 and -0.12 < x < 0.06
    head = 0.02 < x < 0.12 and abs(v - 0.8) < (0.12 - x) * 0.9
    return shaft or head


def _optical_shape(u, v):
    return _ring(u, v, 0.45, 0.45, 0.22, 0.035) or _disc(u, v, 0.45, 0.45, 0.07)


def _rca_shape(u, v):
    return _ring(u, v, 0.45, 0.45, 0.24, 0.04) or _ring(u, v, 0.45, 0.45, 0.12, 0.03) or _disc(u, v, 0.45, 0.45, 0.04)


def _hdmi_shape(u, v):
    outer = 0.3 <= v <= 0.62 and abs(u - 0.5) <= 0.32 - max(0.0, v - 0.5) * 0.9
    inner = 0.36 <= v <= 0.56 and abs(u - 0.5) <= 0.24 - max(0.0, v - 0.46) * 0.9
    pins = 0.4 <= v <= 0.46 and abs(u - 0.5) < 0.18 and int((u - 0.32) / 0.06) % 2 == 0
    return (outer and not inner) or pins


def _line_in_shape(u, v):
    plug = _box(u, v, 0.3, 0.42, 0.62, 0.52) or _box(u, v, 0.18, 0.45, 0.3, 0.49) or _disc(u, v, 0.66, 0.47, 0.05)
    return plug or _arrow(u, v, True)


def _stereo_mix_shape(u, v):
    tracks = any(abs(u - x) < 0.02 and 0.22 <= v <= 0.78 for x in (0.32, 0.5, 0.68))
    knobs = any(_box(u, v, x - 0.07, y - 0.04, x + 0.07, y + 0.04) for x, y in ((0.32, 0.35), (0.5, 0.6), (0.68, 0.45)))
    return tracks or knobs


def _led_shape(u, v):
    bulb = _disc(u, v, 0.5, 0.4, 0.17)
    base = _box(u, v, 0.42, 0.57, 0.58, 0.7)
    rays = any(abs(math.hypot(u - 0.5, v - 0.4) - 0.27) < 0.05 and abs(math.atan2(v - 0.4, u - 0.5) - a) < 0.12
               for a in (-math.pi / 2, -math.pi / 4, -3 * math.pi / 4, 0.0, math.pi))
    return bulb or base or rays


ENDPOINT_GLYPHS = {
    'Speakers': _speaker_shape,
    'SpeakersQuarter': lambda u, v: _speaker_shape(u * 1.15, v * 1.15 - 0.05) or
    any(_box(u, v, x, 0.78, x + 0.08, 0.86) for x in (0.5, 0.62, 0.74, 0.86)),
    'HeadPhone': _headphone_shape,
    'Headset': lambda u, v: _headphone_shape(u, v) or (_ring(u, v, 0.3, 0.62, 0.2, 0.025) and v > 0.62 and u > 0.3)
    or _disc(u, v, 0.5, 0.82, 0.05),
    'HDMI': _hdmi_shape,
    'SPDIFOut': lambda u, v: _optical_shape(u, v) or _arrow(u, v, False),
    'MicIn': _microphone_shape,
    'DesktopMic': lambda u, v: _microphone_shape(u, v) or _box(u, v, 0.3, 0.8, 0.7, 0.86),
    'LineIn': _line_in_shape,
    'SPDIFIn': lambda u, v: _optical_shape(u, v) or _arrow(u, v, True),
    'SPDIFInRCA': lambda u, v: _rca_shape(u, v) or _arrow(u, v, True),
    'StereoMixer': _stereo_mix_shape,
    'LEDLight': _led_shape,
}


def endpoint_icon(size, shape, background, edge, color):
    """The endpoint's glyph on a rounded square (clear when background is None)."""
    samples = [(i + 0.5) / 3 for i in range(3)]

    def pixel(x, y):
        hits = sum(1 for a in samples for b in samples if shape((x + a) / size, (y + b) / size))
        cover = hits / 9.0
        if background is None:
            base = CLEAR
        else:
            box = rounded_coverage(x, y, size, size, size * 0.22)
            inner = rounded_coverage(x - 2, y - 2, size - 4, size - 4, size * 0.18) \
                if 2 <= x < size - 2 and 2 <= y < size - 2 else 0.0
            base = with_alpha(mix(edge, background, inner), box)
        if cover <= 0:
            return base
        if base[3] == 0:
            return with_alpha(color, cover)
        return mix(base, color[:3] + (255,), cover)
    return pixel


def page_switch(size, background):
    """Two arrows turning round: the switch between the status and the profile page."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        d = math.hypot(u, v)
        angle = math.atan2(v, u)
        arc = abs(d - 0.25) < 0.05 and not (abs(angle - 0.3) < 0.45 or abs(angle + math.pi - 0.3) < 0.45)
        head = (abs(u - 0.25) < 0.12 and -0.02 < v < 0.12 - abs(u - 0.25)) or \
            (abs(u + 0.25) < 0.12 and -0.12 + abs(u + 0.25) < v < 0.02)
        if arc or head:
            return TEXT
        return with_alpha(background, rounded_coverage(x, y, size, size, size * 0.25))
    return pixel


# A 3 x 5 pixel font for the short labels of the main window's switches and buttons.
MINI_FONT = {
    'A': ('010', '101', '111', '101', '101'), 'C': ('011', '100', '100', '100', '011'),
    'E': ('111', '100', '110', '100', '111'), 'I': ('111', '010', '010', '010', '111'),
    'N': ('101', '111', '111', '111', '101'), 'O': ('010', '101', '101', '101', '010'),
    'S': ('011', '100', '010', '001', '110'), 'T': ('111', '010', '010', '010', '010'),
    'V': ('101', '101', '101', '101', '010'), 'Z': ('111', '001', '010', '100', '111'),
}


def mini_text_on(text, size, x, y):
    """Whether the pixel lies on the label, drawn centred with 2-pixel dots and 1-pixel gaps."""
    dot = 2
    width = len(text) * 4 * dot - dot
    left, top = (size - width) // 2, (size - 5 * dot) // 2
    col, row = (x - left) // dot, (y - top) // dot
    if x < left or y < top or row >= 5 or col >= len(text) * 4:
        return False
    letter, column = divmod(col, 4)
    return column < 3 and MINI_FONT[text[letter]][row][column] == '1'


def header_button(size, glyph, background):
    """A rounded square (clear without background) with a gear, an 'i' or a short label."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        d = math.hypot(u, v)
        if glyph == 'gear':
            teeth = 0.30 + 0.06 * (1 if math.cos(8 * math.atan2(v, u)) > 0 else 0)
            on = 0.11 < d < teeth
        elif glyph == 'info':
            on = (abs(u) < 0.06 and -0.06 < v < 0.3) or math.hypot(u, v + 0.2) < 0.07
        else:
            on = mini_text_on(glyph, size, x, y)
        if on:
            return TEXT
        if background is None:
            return CLEAR
        return with_alpha(background, rounded_coverage(x, y, size, size, size * 0.2))
    return pixel


def default_mark(size, on):
    """The default-device mark: an outlined ring, filled with a tick when the device is the default."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        d = math.hypot(u, v)
        coverage = max(0.0, min(1.0, (0.45 - d) * size))
        if coverage <= 0:
            return CLEAR
        if not on:
            return with_alpha(CARD_EDGE, coverage) if d > 0.33 else CLEAR
        tick = (abs(v - 0.08 - (u + 0.12)) < 0.07 and -0.22 < u < -0.02) or \
            (abs(v - 0.08 + (u + 0.02) * 1.3) < 0.07 and -0.06 < u < 0.22)
        return with_alpha(TEXT if tick else ACCENT, coverage)
    return pixel


def generate(folder, scale):
    s = scale
    images = {
        'Main/Background.png': (760, 480, lambda w, h: card(w, h, 10 * s, BACKGROUND_TOP, BACKGROUND_BOTTOM,
                                                              CARD_EDGE, 1 * s)),
        'Main/Header.png': (740, 56, lambda w, h: card(w, h, 8 * s, CARD, BACKGROUND_TOP, ACCENT_DIM, 1 * s)),
        'Main/Logo.png': (40, 40, lambda w, h: speaker_glyph(w, ACCENT)),
        'Main/SidePanel.png': (200, 400, lambda w, h: card(w, h, 8 * s, CARD, BACKGROUND_BOTTOM, CARD_EDGE, 1 * s)),
        'Main/ContentCard.png': (520, 250, lambda w, h: card(w, h, 8 * s, CARD, CARD, CARD_EDGE, 1 * s)),
        'Main/DeviceEntry.png': (180, 44, lambda w, h: card(w, h, 6 * s, ACCENT_DIM, ACCENT_DIM, ACCENT, 1 * s)),
        'Main/DefaultMark.png': (20, 20, lambda w, h: default_mark(w, False)),
        'Main/DefaultMarkOn.png': (20, 20, lambda w, h: default_mark(w, True)),
        'Main/PageSwitch.png': (24, 24, lambda w, h: page_switch(w, CARD_EDGE)),
        'Main/PageSwitchHover.png': (24, 24, lambda w, h: page_switch(w, ACCENT_DIM)),
        'Main/StatusCard.png': (520, 130, lambda w, h: card(w, h, 8 * s, BACKGROUND_TOP, CARD, CARD_EDGE, 1 * s)),
        'Main/VolumeMeter.png': (480, 60, lambda w, h: meter(w, h, 24, 15, ACCENT, CARD_EDGE)),
        'Main/Minimize.png': (28, 28, lambda w, h: title_button(w, '-', None, TEXT)),
        'Main/MinimizeHover.png': (28, 28, lambda w, h: title_button(w, '-', CARD_EDGE, TEXT)),
        'Main/MinimizeDown.png': (28, 28, lambda w, h: title_button(w, '-', ACCENT_DIM, TEXT)),
        'Main/Close.png': (28, 28, lambda w, h: title_button(w, 'x', None, TEXT)),
        'Main/CloseHover.png': (28, 28, lambda w, h: title_button(w, 'x', ERROR, TEXT)),
        'Main/CloseDown.png': (28, 28, lambda w, h: title_button(w, 'x', ACCENT_DIM, TEXT)),
        'Main/Mute.png': (28, 28, lambda w, h: mute_button(w, None, False)),
        'Main/MuteHover.png': (28, 28, lambda w, h: mute_button(w, CARD_EDGE, False)),
        'Main/Muted.png': (28, 28, lambda w, h: mute_button(w, None, True)),
        # The header's buttons: settings, information and the ASIO control panel; the feature
        # switches (smart volume, ZT, noise cancellation) are lit while on.
        'Main/Settings.png': (24, 24, lambda w, h: header_button(w, 'gear', None)),
        'Main/SettingsHover.png': (24, 24, lambda w, h: header_button(w, 'gear', CARD_EDGE)),
        'Main/Info.png': (24, 24, lambda w, h: header_button(w, 'info', None)),
        'Main/InfoHover.png': (24, 24, lambda w, h: header_button(w, 'info', CARD_EDGE)),
        'Main/Asio.png': (24, 24, lambda w, h: header_button(w, 'A', None)),
        'Main/AsioHover.png': (24, 24, lambda w, h: header_button(w, 'A', CARD_EDGE)),
        'Main/SwitchSV.png': (24, 24, lambda w, h: header_button(w, 'SV', CARD_EDGE)),
        'Main/SwitchSVOn.png': (24, 24, lambda w, h: header_button(w, 'SV', ACCENT_DIM)),
        'Main/SwitchZT.png': (24, 24, lambda w, h: header_button(w, 'ZT', CARD_EDGE)),
        'Main/SwitchZTOn.png': (24, 24, lambda w, h: header_button(w, 'ZT', ACCENT_DIM)),
        'Main/SwitchENC.png': (24, 24, lambda w, h: header_button(w, 'ENC', CARD_EDGE)),
        'Main/SwitchENCOn.png': (24, 24, lambda w, h: header_button(w, 'ENC', ACCENT_DIM)),
        'Main/VolumeBar.png': (126, 6, lambda w, h: bar(w, h, CARD_EDGE)),
        'Main/VolumeFill.png': (126, 6, lambda w, h: bar(w, h, ACCENT)),
        'Main/VolumeThumb.png': (14, 14, lambda w, h: thumb(w, TEXT, ACCENT)),
        'Dialog/Background.png': (360, 180, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM, ACCENT_DIM,
                                                                1 * s)),
        'Dialog/ErrorIcon.png': (40, 40, lambda w, h: icon_disc(w, ERROR, '!')),
        'Dialog/WarningIcon.png': (40, 40, lambda w, h: icon_disc(w, WARNING, '!')),
        # Shown for information messages (the information icon type), so it carries an 'i'.
        'Dialog/ConfirmIcon.png': (40, 40, lambda w, h: icon_disc(w, ACCENT, 'i')),
        'Dialog/Check.png': (16, 16, lambda w, h: check_box(w, False)),
        'Dialog/Checked.png': (16, 16, lambda w, h: check_box(w, True)),
        'Dialog/InfoBackground.png': (440, 320, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM, ACCENT_DIM,
                                                                   1 * s)),
        'Dialog/DetailBackground.png': (440, 220, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM,
                                                                     ACCENT_DIM, 1 * s)),
        'Dialog/ArrowUp.png': (20, 20, lambda w, h: arrow_button(w, True)),
        'Dialog/ArrowDown.png': (20, 20, lambda w, h: arrow_button(w, False)),
        # The text buttons of the dialogs and pages (OK, Cancel, Close, Test...): the look of the
        # skin's other text buttons, lit at the edge under the mouse, filled while pressed.
        'Dialog/Button.png': (90, 28, lambda w, h: card(w, h, 6 * s, CARD_EDGE, CARD_EDGE, CARD_EDGE, 0)),
        'Dialog/ButtonHover.png': (90, 28, lambda w, h: card(w, h, 6 * s, CARD_EDGE, CARD_EDGE, ACCENT, 1 * s)),
        'Dialog/ButtonDown.png': (90, 28, lambda w, h: card(w, h, 6 * s, ACCENT_DIM, ACCENT_DIM, ACCENT, 1 * s)),
        'Dialog/ButtonDisabled.png': (90, 28, lambda w, h: card(w, h, 6 * s, CARD, CARD, CARD_EDGE, 1 * s)),
        # A separator line of the popup menus, with room above and below it.
        'Dialog/MenuSeparator.png': (60, 9, lambda w, h: separator(w, h, CARD_EDGE)),
        'Endpoint/Speaker.png': (32, 32, lambda w, h: speaker_tile(w, False)),
        'Endpoint/SpeakerLit.png': (32, 32, lambda w, h: speaker_tile(w, True)),
        # The dB boxes of the volume pages.
        'Volume/DbBox.png': (56, 22, lambda w, h: card(w, h, 4 * s, BACKGROUND_BOTTOM, BACKGROUND_BOTTOM, CARD_EDGE,
                                                         1 * s)),
        'Profile/Entry.png': (104, 64, lambda w, h: card(w, h, 6 * s, CARD, CARD, CARD_EDGE, 1 * s)),
        'Profile/EntryChecked.png': (104, 64, lambda w, h: card(w, h, 6 * s, ACCENT_DIM, ACCENT_DIM, ACCENT, 2 * s)),
        'Profile/DialogBackground.png': (360, 220, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM,
                                                                      ACCENT_DIM, 1 * s)),
    }
    for color, names in LOGO_GROUPS:
        for index, name in enumerate(names):
            images['Info/%s.png' % name] = (48, 20, lambda w, h, c=color, i=index: logo_badge(w, h, c, i))
    # The effect pages: vertical band sliders, preset buttons, the bass-management speakers and
    # the boxes of the level pages.
    images.update({
        'Effects/SliderBarV.png': (6, 120, lambda w, h: vertical_bar(w, h, CARD_EDGE)),
        'Effects/SliderFillV.png': (6, 120, lambda w, h: vertical_bar(w, h, ACCENT)),
        'Effects/SliderBar.png': (160, 6, lambda w, h: bar(w, h, CARD_EDGE)),
        'Effects/SliderFill.png': (160, 6, lambda w, h: bar(w, h, ACCENT)),
        'Effects/Preset.png': (64, 22, lambda w, h: card(w, h, 5 * s, CARD_EDGE, CARD_EDGE, CARD_EDGE, 0)),
        'Effects/PresetHover.png': (64, 22, lambda w, h: card(w, h, 5 * s, CARD_EDGE, CARD_EDGE, ACCENT, 1 * s)),
        'Effects/PresetChecked.png': (64, 22, lambda w, h: card(w, h, 5 * s, ACCENT_DIM, ACCENT_DIM, ACCENT, 1 * s)),
        'Effects/Box.png': (120, 22, lambda w, h: card(w, h, 4 * s, BACKGROUND_BOTTOM, BACKGROUND_BOTTOM,
                                                        CARD_EDGE, 1 * s)),
        'Effects/SpeakerSmall.png': (26, 26, lambda w, h: speaker_glyph(w, TEXT)),
        'Effects/SpeakerLarge.png': (40, 40, lambda w, h: speaker_glyph(w, ACCENT)),
        'Effects/Woofer.png': (36, 36, lambda w, h: speaker_glyph(w, WARNING)),
    })
    # The virtual-speaker pages: the room with the listener and its speakers, the level bars
    # and the small text buttons.
    images.update({
        'Virtual/Room.png': (176, 176, lambda w, h: room(w)),
        'Virtual/Head.png': (30, 30, lambda w, h: listener(w)),
        'Virtual/Speaker.png': (20, 20, lambda w, h: speaker_dot(w, ACCENT)),
        'Virtual/Woofer.png': (20, 20, lambda w, h: speaker_dot(w, WARNING)),
        'Virtual/SpeakerOff.png': (20, 20, lambda w, h: speaker_dot(w, (118, 124, 132, 255))),
        'Virtual/WooferOff.png': (20, 20, lambda w, h: speaker_dot(w, (150, 146, 140, 255))),
        'Virtual/Volume.png': (22, 22, lambda w, h: speaker_glyph(w, TEXT)),
        'Virtual/LevelBar.png': (40, 6, lambda w, h: bar(w, h, CARD_EDGE)),
        'Virtual/LevelFill.png': (40, 6, lambda w, h: bar(w, h, ACCENT)),
        'Virtual/Button.png': (60, 22, lambda w, h: card(w, h, 5 * s, CARD_EDGE, CARD_EDGE, CARD_EDGE, 0)),
        'Virtual/ButtonHover.png': (60, 22, lambda w, h: card(w, h, 5 * s, CARD_EDGE, CARD_EDGE, ACCENT, 1 * s)),
        'Virtual/ButtonDown.png': (60, 22, lambda w, h: card(w, h, 5 * s, ACCENT_DIM, ACCENT_DIM, ACCENT, 1 * s)),
    })
    for name, shape in ENDPOINT_GLYPHS.items():
        images['Main/Device%s.png' % name] = (48, 48, lambda w, h, f=shape: endpoint_icon(w, f, None, None, TEXT))
        images['Main/Device%sHover.png' % name] = (48, 48, lambda w, h, f=shape: endpoint_icon(w, f, CARD_EDGE,
                                                                                                 CARD_EDGE, TEXT))
        images['Main/Device%sSelected.png' % name] = (48, 48, lambda w, h, f=shape: endpoint_icon(w, f, ACCENT_DIM,
                                                                                                    ACCENT, TEXT))
    for name, (w, h, make) in images.items():
        path = os.path.join(folder, *name.split('/'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, w * s, h * s, make(w * s, h * s))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('folder')
    parser.add_argument('--scale', type=int, default=1)
    args = parser.parse_args()
    generate(args.folder, args.scale)


if __name__ == '__main__':
    main()
