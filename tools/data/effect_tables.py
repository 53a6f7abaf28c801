#!/usr/bin/env python3
"""Generates the speaker-effect data tables of driver/effects from a stated model.

    tools/data/effect_tables.py            rewrite the generated sources
    tools/data/effect_tables.py --check    exit 1 when a checked-in source differs

Pure Python (no numpy), deterministic: the same script always writes the same bytes.

Models
------
Head: a rigid sphere of radius 8.75 cm, sound speed 343 m/s. The shadow of the head at an ear
is the one-pole, one-zero filter of the spherical-head model

    H(s) = (1 + s * alpha(theta) / (2 w0)) / (1 + s / (2 w0)),   w0 = c / a,
    alpha(theta) = (1 + amin / 2) + (1 - amin / 2) * cos(pi * theta / theta_min),
    amin = 0.1, theta_min = 150 degrees,

theta being the angle between the source and the ear's axis; discretised by the bilinear
transform. Arrival time at an ear (Woodworth): a/c * (1 - cos theta) in front of the ear's
plane, a/c * (|theta| - pi/2 + 1) behind it.

HRIR tables (virtualizer): per row the far ear (response 1) and the near ear (response 2) as 25
Q15 taps: the shadow filter's impulse response for the row's azimuth, scaled so that the taps
sum to 16380 / 32768 (just under 0.5); the rounding remainder and any fixed taps are balanced
over the taps with a decaying weight. Delays are the fixed integer interaural delays of the
rows. The first four taps of row 0 at 44100 Hz are fixed values the driver is known by.

Response sets (shaper): 1024 taps at 44100 Hz per speaker-to-ear path: the head model at the
speaker's angle (fractional arrival delay by linear interpolation), a floor reflection, and
for filter modes 2 and 3 a room: exponentially decaying, low-passed noise from a fixed
linear-congruential generator (a different seed per path), faded out over the last 128 taps.
Filter mode 1 is dry, mode 2 a small room (decay to -60 dB in 60 ms), mode 3 a larger one
(120 ms, with a stronger tail). The filter code is the front speakers' angle in degrees; the
surround speakers sit at 110 degrees, the centre at 0.

FIR tables (shaper's two-channel stage): a crossfeed. t1 (direct) is a unit impulse at tap 127,
t2 (cross) a 701 Hz Blackman-windowed-sinc low-pass centred 13 taps (0.3 ms) later; with the
crossfeed share x = code / 100 they are scaled by 1 / (1 + x) and x / (1 + x), so a centred
source keeps its level.
"""
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT_DIR = os.path.join(ROOT, "driver", "effects", "src", "tables")

HEAD_RADIUS = 0.0875
SOUND_SPEED = 343.0
ALPHA_MIN = 0.1
THETA_MIN = 150.0

# ---------------------------------------------------------------------------- head model


def shadow_alpha(theta_deg):
    return (1 + ALPHA_MIN / 2) + (1 - ALPHA_MIN / 2) * math.cos(math.pi * theta_deg / THETA_MIN)


def shadow_filter(theta_deg, rate):
    """Bilinear transform of the head-shadow filter: (b0, b1, a1) of y = b0 x + b1 x1 - a1 y1."""
    w0 = SOUND_SPEED / HEAD_RADIUS
    alpha = shadow_alpha(theta_deg)
    k = 2.0 * rate
    # H(s) = (1 + s alpha / (2 w0)) / (1 + s / (2 w0)), s = k (1 - z^-1) / (1 + z^-1)
    nb = alpha * k / (2 * w0)
    na = k / (2 * w0)
    b0 = (1 + nb)
    b1 = (1 - nb)
    a0 = (1 + na)
    a1 = (1 - na)
    return b0 / a0, b1 / a0, a1 / a0


def shadow_impulse(theta_deg, rate, length):
    b0, b1, a1 = shadow_filter(theta_deg, rate)
    out = []
    x1 = 0.0
    y1 = 0.0
    for n in range(length):
        x = 1.0 if n == 0 else 0.0
        y = b0 * x + b1 * x1 - a1 * y1
        out.append(y)
        x1, y1 = x, y
    return out


def ear_angle(source_deg, ear_sign):
    """Angle between a source (0 front, positive to the right) and the ear's axis (+-90)."""
    d = abs(((source_deg - 90.0 * ear_sign) + 180.0) % 360.0 - 180.0)
    return d


def arrival_seconds(theta_deg):
    t = math.radians(theta_deg)
    a_c = HEAD_RADIUS / SOUND_SPEED
    if t < math.pi / 2:
        return a_c * (1 - math.cos(t))
    return a_c * (t - math.pi / 2 + 1)


# ---------------------------------------------------------------------------- HRIR tables

HRIR_TAPS = 25
HRIR_SUM = 16380  # Q15: just under 0.5
HRIR_ROW_AZIMUTHS = [30, 30, 0, 0, 150, 150, 99, 99]
HRIR_DELAYS = {44100: [11, 11, 0, 0, 13, 13, 28, 28], 48000: [12, 12, 0, 0, 14, 14, 31, 31]}
# Taps the driver is known by: row 0 at 44100 Hz, responses 1 and 2.
HRIR_FIXED = {(44100, 0, 1): [4240, 3662, -1259, 1129], (44100, 0, 2): [16374, 49, -17, 37]}


def balance(taps, fixed, total):
    """Integer taps: fixed ones first, the rest rounded, the difference to total spread over
    the free taps with a decaying weight (largest share first)."""
    out = list(fixed) + [int(round(v)) for v in taps[len(fixed):]]
    free = range(len(fixed), len(out))
    weights = [0.75 ** (i - len(fixed)) for i in free]
    wsum = sum(weights)
    diff = total - sum(out)
    shares = [int(math.floor(diff * w / wsum)) for w in weights]
    rest = diff - sum(shares)
    shares[0] += rest
    for i, s in zip(free, shares):
        out[i] += s
    assert sum(out) == total
    assert all(-32768 <= v <= 32767 for v in out)
    return out


def hrir_response(azimuth, rate, ear_sign):
    impulse = shadow_impulse(ear_angle(azimuth, ear_sign), rate, HRIR_TAPS)
    scale = HRIR_SUM / sum(impulse)
    return [v * scale for v in impulse]


def hrir_table(rate):
    rows = []
    for row, azimuth in enumerate(HRIR_ROW_AZIMUTHS):
        # Response 1 is the far ear: the source sits on the right, the far ear is the left.
        far = hrir_response(azimuth, rate, -1)
        near = hrir_response(azimuth, rate, +1)
        pair = row - row % 2  # rows come in equal pairs
        r1 = balance(far, HRIR_FIXED.get((rate, pair, 1), []), HRIR_SUM)
        r2 = balance(near, HRIR_FIXED.get((rate, pair, 2), []), HRIR_SUM)
        rows.append((azimuth, HRIR_DELAYS[rate][row], 0, r1, r2))
    return rows


def hrir_source():
    lines = [HEADER, '#include "HrirTables.h"', "", "// clang-format off"]
    for rate in (44100, 48000):
        lines.append("const HrirRow kHrirTable%d[kHrirRows] = {" % rate)
        for azimuth, d1, d2, r1, r2 in hrir_table(rate):
            lines.append("    {%d, %d, %d," % (azimuth, d1, d2))
            lines.append("     {%s}," % ", ".join(str(v) for v in r1))
            lines.append("     {%s}}," % ", ".join(str(v) for v in r2))
        lines.append("};")
        lines.append("")
    lines.append("// clang-format on")
    lines.append("")
    return "\n".join(lines)


# ---------------------------------------------------------------------------- response sets

RATE = 44100
TAPS = 1024
FILTER_MODES = [1, 2, 3]
FILTER_CODES = [24, 25, 29, 30, 31, 34, 35, 39, 40]
SURROUND_DEG = 110.0
DIRECT_GAIN = 0.35
# (decay to -60 dB in seconds, tail level relative to the direct sound) per filter mode
ROOMS = {1: None, 2: (0.060, 0.10), 3: (0.120, 0.18)}
FADE_TAPS = 128


class Lcg:
    """32-bit linear-congruential generator (Numerical Recipes constants)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def path_response(source_deg, ear_sign, mode, seed):
    theta = ear_angle(source_deg, ear_sign)
    shadow = shadow_impulse(theta, RATE, 64)
    out = [0.0] * TAPS
    # Direct sound: 2 samples of base latency plus the arrival time, linear interpolation.
    delay = 2.0 + arrival_seconds(theta) * RATE
    base = int(math.floor(delay))
    frac = delay - base
    for k, v in enumerate(shadow):
        for idx, w in ((base + k, 1 - frac), (base + k + 1, frac)):
            if idx < TAPS:
                out[idx] += DIRECT_GAIN * v * w
    # Floor reflection: 1.2 m below the ears, speaker at 2 m; attenuated and dulled.
    extra = (math.sqrt(2.0 ** 2 + 2.4 ** 2) - 2.0) / SOUND_SPEED * RATE
    refl = int(round(delay + extra))
    for k, v in enumerate(shadow[:16]):
        if refl + k < TAPS:
            out[refl + k] += 0.3 * DIRECT_GAIN * v * 0.8 ** k
    room = ROOMS[mode]
    if room is not None:
        decay_s, level = room
        rng = Lcg(seed)
        lp = 0.0
        per_tap = math.exp(math.log(1e-3) / (decay_s * RATE))
        env = level * DIRECT_GAIN
        start = refl + 8
        for n in range(start, TAPS):
            lp = 0.6 * lp + 0.4 * rng.next()
            out[n] += env * lp
            env *= per_tap
    for i in range(FADE_TAPS):
        out[TAPS - FADE_TAPS + i] *= 0.5 * (1 + math.cos(math.pi * (i + 1) / FADE_TAPS))
    return out


def response_set(mode, code):
    front = float(code)
    # Sources in row order: L, R, C, left surround, right surround; ears left (-1), right (+1).
    sources = [-front, front, 0.0, -SURROUND_DEG, SURROUND_DEG]
    rows = []
    for s, angle in enumerate(sources):
        for e, ear in enumerate((-1, +1)):
            seed = mode * 100003 + code * 1009 + s * 17 + e
            rows.append(path_response(angle, ear, mode, seed))
    return rows


def fmt(v):
    s = "%.6g" % v
    if s in ("0", "-0"):
        return "0"
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


def tap_lines(taps):
    """The taps of one filter, twelve to a line."""
    return [",".join(fmt(v) for v in taps[i:i + 12]) + "," for i in range(0, len(taps), 12)]


def shaper_source(declaration, body):
    """A source of ShaperTables.h: the one table `declaration` defines, with its body lines."""
    return "\n".join([HEADER, '#include "ShaperTables.h"', "", "// clang-format off", declaration + " = {"] + body +
                     ["};", "// clang-format on", ""])


def response_source():
    body = []
    for mode in FILTER_MODES:
        body.append("{  // filter mode %d" % mode)
        for code in FILTER_CODES:
            body.append("{  // code %d" % code)
            for row in response_set(mode, code):
                body += ["{"] + tap_lines(row) + ["},"]
            body.append("},")
        body.append("},")
    return shaper_source("const FLOAT kShaperResponseSets[kShaperModes][kShaperCodes][kShaperPaths][kShaperTaps]", body)


# ---------------------------------------------------------------------------- FIR tables

FIR_CODES = [5, 10, 15, 20, 30]
FIR_TAPS = 256
FIR_DIRECT_TAP = 127
FIR_CROSS_CENTRE = FIR_DIRECT_TAP + 13
FIR_CROSS_HALF = FIR_TAPS - 1 - FIR_CROSS_CENTRE
FIR_CUTOFF = 701.0


def crossfeed(code):
    x = code / 100.0
    t1 = [0.0] * FIR_TAPS
    t1[FIR_DIRECT_TAP] = 1.0 / (1.0 + x)
    lowpass = [0.0] * FIR_TAPS
    fc = FIR_CUTOFF / RATE
    span = 2 * FIR_CROSS_HALF
    for n in range(FIR_CROSS_CENTRE - FIR_CROSS_HALF, FIR_CROSS_CENTRE + FIR_CROSS_HALF + 1):
        m = n - FIR_CROSS_CENTRE
        sinc = 2 * fc if m == 0 else math.sin(2 * math.pi * fc * m) / (math.pi * m)
        p = (m + FIR_CROSS_HALF) / span
        window = 0.42 - 0.5 * math.cos(2 * math.pi * p) + 0.08 * math.cos(4 * math.pi * p)
        lowpass[n] = sinc * window
    dc = sum(lowpass)
    t2 = [v / dc * x / (1.0 + x) for v in lowpass]
    return t1, t2


def fir_source():
    body = []
    for code in FIR_CODES:
        body.append("{%d," % code)
        for taps in crossfeed(code):
            body += [" {"] + tap_lines(taps) + [" },"]
        body.append("},")
    return shaper_source("const ShaperFirTable kShaperFirTables[kShaperFirTableCount]", body)


HEADER = ("// Generated by tools/data/effect_tables.py from the models described there; do not edit.\n"
          "// A test checks that this file matches the script's output.")

OUTPUTS = {
    "HrirTables.cpp": hrir_source,
    "ShaperResponseSets.cpp": response_source,
    "ShaperFirTables.cpp": fir_source,
}


def main(argv):
    check = "--check" in argv
    stale = []
    for name, make in OUTPUTS.items():
        path = os.path.join(OUT_DIR, name)
        text = make()
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            os.makedirs(OUT_DIR, exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    if stale:
        print("stale generated tables: " + ", ".join(stale) + " (run tools/data/effect_tables.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
