#!/usr/bin/env python3
"""Makes the control panel's test and sample sounds below OUTPUT_FOLDER ("sound" beside the program).

Usage: make_sounds.py OUTPUT_FOLDER

The speaker-test files speak their channel name over a short tone, the voice samples of the
karaoke page say one sentence in five voices, and the volume page's tones are plain synthesised
signals. Everything comes from Debian's espeak-ng and sox with fixed settings and no dither, so a
second run writes the same bytes. Every file is 16-bit PCM at 48 kHz, mono.
"""
import os
import shutil
import subprocess
import sys
import tempfile

RATE = '48000'

# File, spoken text and the tone under it (Hz); the low channel gets a low tone.
SPEAKER_FILES = [
    ('L-Front.wav', 'Left front', 440),
    ('R-Front.wav', 'Right front', 440),
    ('L-BackSurround.wav', 'Left back surround', 440),
    ('R-BackSurround.wav', 'Right back surround', 440),
    ('Center.wav', 'Center', 440),
    ('Subwoofer.wav', 'Subwoofer', 55),
    ('L-Surround.wav', 'Left surround', 440),
    ('R-Surround.wav', 'Right surround', 440),
]

VOICE_SENTENCE = 'Hello! This is how my voice sounds with this effect.'
# File, espeak-ng voice, and the sox effects that make the voice (pitch in cents, tempo factor).
VOICE_SAMPLES = [
    ('normal.wav', 'en-us', []),
    ('cartoon.wav', 'en-us', ['pitch', '900', 'tempo', '1.2']),
    ('female.wav', 'en-us+f3', ['pitch', '200']),
    ('male.wav', 'en-us+m3', ['pitch', '-300']),
    ('monster.wav', 'en-us+m1', ['pitch', '-900', 'tempo', '0.85', 'gain', '-8', 'overdrive', '6', 'reverb', '40']),
]

# The volume page's tones: sox "synth" arguments after the length.
TONES = [
    ('Tone_2.wav', '2', ['sine', '1000']),
    ('Mode1.wav', '2', ['sine', '250']),
    ('Mode2.wav', '2', ['sine', '500', 'sine', '1000']),
    ('Mode3.wav', '3', ['sine', '100:8000']),
    ('Mode4.wav', '2', ['pluck', '%-2', 'pluck', '%2', 'pluck', '%5']),
]

# -R: repeatable; -D: no dither, so the output never depends on a random seed.
SOX = ['sox', '-R', '-D']
OUTPUT_FORMAT = ['-r', RATE, '-c', '1', '-b', '16', '-e', 'signed-integer']


def run(arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)


def speak(text, voice, path):
    run(['espeak-ng', '-v', voice, '-s', '150', '-w', path, text])


def speaker_file(work, target, text, tone):
    voice = os.path.join(work, 'voice.wav')
    speak(text, 'en-us', voice)
    spoken = os.path.join(work, 'spoken.wav')
    # A short lead-in before the name, the same rate and channels as the tone.
    run(SOX + [voice, '-r', RATE, '-c', '1', spoken, 'pad', '0.3', '0.2', 'norm', '-3'])
    length = subprocess.run(['soxi', '-D', spoken], check=True, capture_output=True, text=True).stdout.strip()
    bed = os.path.join(work, 'tone.wav')
    run(SOX + ['-n', '-r', RATE, '-c', '1', bed, 'synth', length, 'sine', str(tone), 'fade', 'h', '0.05', length,
               '0.2', 'vol', '0.25'])
    run(SOX + ['-m', spoken, bed] + OUTPUT_FORMAT + [target, 'norm', '-1'])


def voice_sample(work, target, voice, effects):
    spoken = os.path.join(work, 'sample.wav')
    speak(VOICE_SENTENCE, voice, spoken)
    run(SOX + [spoken] + OUTPUT_FORMAT + [target] + effects + ['norm', '-1'])


def tone(target, length, synth):
    run(SOX + ['-n'] + OUTPUT_FORMAT + [target, 'synth', length] + synth + ['fade', 'h', '0.02', length, '0.1',
                                                                             'norm', '-3'])


def make(folder):
    for tool in ('espeak-ng', 'sox', 'soxi'):
        if shutil.which(tool) is None:
            sys.exit(f'make_sounds.py: {tool} is missing (Debian packages espeak-ng and sox)')
    for sub in ('Chorvelle', 'Vol'):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, text, frequency in SPEAKER_FILES:
            speaker_file(work, os.path.join(folder, name), text, frequency)
        for name, voice, effects in VOICE_SAMPLES:
            voice_sample(work, os.path.join(folder, 'Chorvelle', name), voice, effects)
    for name, length, synth in TONES:
        tone(os.path.join(folder, 'Vol', name), length, synth)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[2])
    make(sys.argv[1])


if __name__ == '__main__':
    main()
