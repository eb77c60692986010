#!/usr/bin/env python3
"""Writes the shell's two event sounds: OpenProg.wav (a rising pair of
notes) and Close.wav (a falling pair), 16-bit mono PCM at 22050 Hz."""
import math
import struct
import wave
from pathlib import Path

RATE = 22050


def notes(pairs):
    frames = bytearray()
    for hertz, ms in pairs:
        n = RATE * ms // 1000
        edge = RATE // 100
        for i in range(n):
            gain = 0.35 * min(1.0, i / edge) * min(1.0, (n - i) / edge) * math.exp(-3.0 * i / n)
            frames += struct.pack('<h', round(32767 * gain * math.sin(2 * math.pi * hertz * i / RATE)))
    return bytes(frames)


def write(name, pairs):
    with wave.open(str(Path(__file__).with_name(name)), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(notes(pairs))


write('OpenProg.wav', [(784, 90), (1175, 160)])
write('Close.wav', [(1175, 90), (784, 160)])
