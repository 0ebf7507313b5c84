#!/usr/bin/python3
"""The tones in a WAV of the PC speaker: each run of equal periods of its
square wave, with its length and frequency.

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


def tones(path, tolerance=0.02, minimum_periods=2):
    """[(start_s, length_s, frequency_hz, periods)] of the tones in the WAV:
    runs of at least minimum_periods periods of one length. QEMU writes sound only while the speaker sounds,
    so tones follow each other with no silence between them; a tone ends
    where the length of the wave's periods changes (or a silence comes).
    The periods are measured between rising crossings of the mean level."""
    samples, rate = read_mono(path)
    if not samples:
        return []
    high, low = max(samples), min(samples)
    if high == low:
        return []
    middle = (high + low) / 2
    rising = [i for i in range(1, len(samples)) if samples[i - 1] <= middle < samples[i]]
    found = []
    group = []  # rising crossings one period apart

    def close():
        if len(group) - 1 >= minimum_periods:
            frequency = (len(group) - 1) * rate / (group[-1] - group[0])
            found.append((group[0] / rate, (group[-1] - group[0]) / rate, frequency, len(group) - 1))

    for at in rising:
        if len(group) >= 2:
            period = (group[-1] - group[0]) / (len(group) - 1)
            # QEMU samples the square wave: a period may be two samples
            # longer or shorter than the others.
            if abs((at - group[-1]) - period) > max(period * tolerance, 2.5):
                close()
                group = group[-1:]
        group.append(at)
    close()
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
    # Key tones of the program's range (33 steps, about 56.6 ms) as the
    # speaker would sound them, at the rate QEMU's WAV output uses, with the
    # gaps between key presses. A tone is found when it lasts two periods
    # or more, as every key tone from 58 Hz up does.
    length = 67584 / PIT_HZ
    wanted = [pc_pitch(f) for f in (58, 95, 119, 440)]
    pieces = [(0, 0.05)]
    for f in wanted:
        pieces += [(f, length), (0, 0.05)]
    # Back to back, as QEMU writes a speaker switched off between tones.
    for f in wanted:
        pieces += [(f, length)]
    wanted = wanted + wanted
    failures = []
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "tones.wav")
        write_square_tones(path, 44100, pieces)
        found = tones(path)
        if len(found) != len(wanted):
            failures.append("found %d tones, not %d: %s" % (len(found), len(wanted), found))
        for (start, found_length, frequency, _), expected in zip(found, wanted):
            if abs(frequency - expected) > expected * 0.005:
                failures.append("tone at %.3fs: %.2f Hz, not %.2f Hz" % (start, frequency, expected))
            # Whole periods only, and where tones join the period across the
            # join is neither: up to two periods short.
            if not length - 2.0 / expected - 0.001 <= found_length <= length + 0.001:
                failures.append("tone at %.3fs lasts %.4fs, not %.4fs" % (start, found_length, length))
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
    for start, length, frequency, periods in tones(argv[1], minimum_periods=1):
        print("%8.3f s  %6.3f s  %8.2f Hz  %d period(s)" % (start, length, frequency, periods))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
