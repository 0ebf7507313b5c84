#!/usr/bin/python3
"""The tones in a WAV of the PC speaker: each run of sound between silences,
its length and its frequency from the rising crossings of its mean level
(the speaker's sound is a square wave).

wav_pitch.py FILE.wav     one line per tone: start, length, frequency
wav_pitch.py --self-test  finds known square-wave tones in a WAV made here
"""
import os
import struct
import sys
import tempfile
import wave

PIT_HZ = 1193180


def pc_pitch(frequency):
    """What the speaker sounds for a tone of `frequency` Hz: the PC timer
    runs at 1193180 Hz divided by a whole divisor."""
    return PIT_HZ / (PIT_HZ // frequency)


def read_mono(path):
    """The samples of the first channel as ints, and the sample rate."""
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        data = w.readframes(frames)
    if width == 1:
        samples = [b - 128 for b in data[::channels]]
    elif width == 2:
        samples = list(struct.unpack("<%dh" % (len(data) // 2), data))[::channels]
    elif width == 4:
        samples = list(struct.unpack("<%di" % (len(data) // 4), data))[::channels]
    else:
        raise ValueError("sample width %d" % width)
    return samples, rate


def tones(path, silence_ms=5.0, minimum_ms=5.0):
    """[(start_s, length_s, frequency_hz)] of the runs of sound in the WAV.
    A run ends where the signal stays flat for silence_ms."""
    samples, rate = read_mono(path)
    if not samples:
        return []
    gap = max(1, int(rate * silence_ms / 1000))
    runs = []
    start = None
    flat = 0
    for i in range(1, len(samples)):
        if samples[i] != samples[i - 1]:
            if start is None:
                start = i - 1
            flat = 0
        elif start is not None:
            flat += 1
            if flat >= gap:
                runs.append((start, i - flat + 1))
                start = None
                flat = 0
    if start is not None:
        runs.append((start, len(samples) - flat))
    found = []
    for begin, end in runs:
        if (end - begin) * 1000 < minimum_ms * rate:
            continue
        # The sound itself, without the silent sample it starts from: the
        # step out of silence is no edge of the wave.
        run = samples[begin + 1:end]
        middle = (max(run) + min(run)) / 2
        rising = [i for i in range(1, len(run)) if run[i - 1] <= middle < run[i]]
        if len(rising) < 2:
            continue
        # Whole periods between the first and the last rising crossing.
        frequency = (len(rising) - 1) * rate / (rising[-1] - rising[0])
        found.append((begin / rate, (end - begin) / rate, frequency))
    return found


def write_square_tones(path, rate, pieces):
    """pieces: [(frequency_hz or 0 for silence, seconds)], 16-bit mono."""
    frames = bytearray()
    t = 0
    for frequency, seconds in pieces:
        for _ in range(int(seconds * rate)):
            if frequency:
                level = 8000 if (t * frequency / rate) % 1.0 < 0.5 else -8000
            else:
                level = 0
            frames += struct.pack("<h", level)
            t += 1
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def self_test():
    # Tones of the program's range as the speaker would sound them, at the
    # rate QEMU's WAV output uses, with the gaps between key presses.
    wanted = [pc_pitch(f) for f in (110, 247, 523)]
    pieces = [(0, 0.05)]
    for f in wanted:
        pieces += [(f, 0.12), (0, 0.05)]
    failures = []
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "tones.wav")
        write_square_tones(path, 44100, pieces)
        found = tones(path)
        if len(found) != len(wanted):
            failures.append("found %d tones, not %d: %s" % (len(found), len(wanted), found))
        for (start, length, frequency), expected in zip(found, wanted):
            if abs(frequency - expected) > expected * 0.005:
                failures.append("tone at %.3fs: %.2f Hz, not %.2f Hz" % (start, frequency, expected))
            if abs(length - 0.12) > 0.005:
                failures.append("tone at %.3fs lasts %.3fs, not 0.12s" % (start, length))
        # Nothing but silence: no tones.
        write_square_tones(path, 44100, [(0, 0.2)])
        if tones(path):
            failures.append("tones found in silence")
    for f in failures:
        print("FAIL:", f)
    print("wav_pitch self-test:", "failed" if failures else "passed")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    for start, length, frequency in tones(argv[1]):
        print("%8.3f s  %6.3f s  %8.2f Hz" % (start, length, frequency))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
