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
    """A filled disc with a mark: '!' for warning and error, '?' for confirm."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        coverage = max(0.0, min(1.0, (0.5 - math.hypot(u, v)) * size))
        if coverage <= 0:
            return CLEAR
        on_mark = False
        if mark == '!':
            on_mark = (abs(u) < 0.06 and -0.3 < v < 0.1) or math.hypot(u, v - 0.22) < 0.07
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
        'Main/VolumeBar.png': (126, 6, lambda w, h: bar(w, h, CARD_EDGE)),
        'Main/VolumeFill.png': (126, 6, lambda w, h: bar(w, h, ACCENT)),
        'Main/VolumeThumb.png': (14, 14, lambda w, h: thumb(w, TEXT, ACCENT)),
        'Dialog/Background.png': (360, 180, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM, ACCENT_DIM,
                                                                1 * s)),
        'Dialog/ErrorIcon.png': (40, 40, lambda w, h: icon_disc(w, ERROR, '!')),
        'Dialog/WarningIcon.png': (40, 40, lambda w, h: icon_disc(w, WARNING, '!')),
        'Dialog/ConfirmIcon.png': (40, 40, lambda w, h: icon_disc(w, ACCENT, '?')),
        'Dialog/Check.png': (16, 16, lambda w, h: check_box(w, False)),
        'Dialog/Checked.png': (16, 16, lambda w, h: check_box(w, True)),
        'Dialog/InfoBackground.png': (440, 320, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM, ACCENT_DIM,
                                                                   1 * s)),
        'Dialog/DetailBackground.png': (440, 220, lambda w, h: card(w, h, 10 * s, CARD, BACKGROUND_BOTTOM,
                                                                     ACCENT_DIM, 1 * s)),
        'Dialog/ArrowUp.png': (20, 20, lambda w, h: arrow_button(w, True)),
        'Dialog/ArrowDown.png': (20, 20, lambda w, h: arrow_button(w, False)),
        'Endpoint/Speaker.png': (32, 32, lambda w, h: speaker_tile(w, False)),
        'Endpoint/SpeakerLit.png': (32, 32, lambda w, h: speaker_tile(w, True)),
        # The dB boxes of the volume pages.
        'Volume/DbBox.png': (56, 22, lambda w, h: card(w, h, 4 * s, BACKGROUND_BOTTOM, BACKGROUND_BOTTOM, CARD_EDGE,
                                                         1 * s)),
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
