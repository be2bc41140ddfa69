#!/usr/bin/env python3
"""Checks Audacity's plug-in scan and drives a running Audacity through mod-script-pipe.
Usage: audacity-apply.py scan <Audacity's pluginregistry.cfg> <plug-in URI>
         waits for the first scan to register the plug-in and checks it was accepted;
       audacity-apply.py apply <work folder>
         applies Tarvex 6 to a recording in the running Audacity and checks the result."""
import math
import os
import select
import signal
import struct
import sys
import time

RATE = 44100
SECONDS = 2
LOUD, QUIET = 0.5, 0.001  # -6 dBFS and -60 dBFS: far above and 20 dB under the -40 dB threshold
# "Fast Gate" looks 2 ms ahead: round(0.002 * 44100) = 88 samples of reported latency.
LATENCY = 88
COMMAND_TIMEOUT_S = 60
SCAN_TIMEOUT_S = 90
PROBES, PROBE_WAIT_S = 20, 2


class Failure(Exception):
    pass


def on_alarm(signum, frame):
    raise TimeoutError()


def registry_entry(path, uri):
    """The key=value lines of the registry section whose Path is uri."""
    sections, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                current = {}
                sections.append(current)
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current[key] = value
    for section in sections:
        if section.get("Path") == uri:
            return section
    return None


class ScriptPipe:
    """The client end of mod-script-pipe. Audacity can lose a command sent right after it opened
    its pipes, so the connection is first probed until a harmless command is answered."""

    def __init__(self):
        uid = os.getuid()
        signal.alarm(COMMAND_TIMEOUT_S)
        try:
            self.to = open("/tmp/audacity_script_pipe.to.%d" % uid, "w")
            self.fr = os.open("/tmp/audacity_script_pipe.from.%d" % uid, os.O_RDONLY)
        except TimeoutError:
            raise Failure("Audacity did not answer on its script pipes")
        finally:
            signal.alarm(0)
        self.pending = b""
        for _ in range(PROBES):
            self.send("Help: Command=Help")
            if self.read_reply(PROBE_WAIT_S) is not None:
                break
        else:
            raise Failure("Audacity answered none of %d probes" % PROBES)
        while self.read_reply(PROBE_WAIT_S) is not None:
            pass  # a probe that was only slow: its reply must not be taken for the next command's

    def send(self, text):
        self.to.write(text + "\n")
        self.to.flush()

    def read_reply(self, timeout):
        """The next whole reply, or None when none arrives within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            end = self.pending.find(b"\nBatchCommand finished:")
            if end >= 0 or self.pending.startswith(b"BatchCommand finished:"):
                close = self.pending.find(b"\n\n", max(end, 0) + 1)
                if close >= 0:
                    reply, self.pending = self.pending[:close + 2], self.pending[close + 2:]
                    return reply.decode("utf-8", "replace").strip("\n") + "\n"
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fr], [], [], left)[0]:
                return None
            chunk = os.read(self.fr, 65536)
            if not chunk:
                raise Failure("Audacity closed its script pipe")
            self.pending += chunk

    def command(self, text):
        """Sends one command; returns its reply, or fails unless it finished OK."""
        self.send(text)
        reply = self.read_reply(COMMAND_TIMEOUT_S)
        if reply is None:
            raise Failure("no reply within %d s to: %s (a dialog may be open)" % (COMMAND_TIMEOUT_S, text))
        if "BatchCommand finished: OK" not in reply.splitlines()[-1]:
            raise Failure("%s failed:\n%s" % (text, reply))
        return reply


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = b"".join(struct.pack("<%df" % len(channels), *frame) for frame in zip(*channels))
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)
    assert frames * len(channels) * 4 == len(data)


def read_float_wav(path):
    """The channels of a 32-bit float WAV file (plain or extensible format)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise Failure(path + " is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise Failure(path + " has no format or no data")
    tag, count, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag != 3 or bits != 32:
        raise Failure("%s is not 32-bit float (format %d, %d bits)" % (path, tag, bits))
    if rate != RATE:
        raise Failure("%s has the rate %d, not %d" % (path, rate, RATE))
    samples = struct.unpack("<%df" % (len(data) // 4), data)
    return [samples[c::count] for c in range(count)]


def check_scan(registry, uri):
    # The first scan has to accept the plug-in: an incompatible one is registered disabled. The
    # scripting module is up before the scan has ended and written the registry.
    entry = None
    for _ in range(SCAN_TIMEOUT_S * 2):
        entry = registry_entry(registry, uri) if os.path.exists(registry) else None
        if entry is not None:
            break
        time.sleep(0.5)
    if entry is None:
        raise Failure("the scan did not register %s within %d s" % (uri, SCAN_TIMEOUT_S))
    if entry.get("Valid") != "1" or entry.get("Enabled") != "1":
        raise Failure("the scan registered %s as Valid=%s Enabled=%s (incompatible)"
                      % (uri, entry.get("Valid"), entry.get("Enabled")))
    print("ok: the first scan registered Tarvex 6 as a valid, enabled effect")


def apply_effect(work):
    # 1 s of a loud 1 kHz sine, then 1 s of a quiet one, in a stereo and in a mono recording.
    n = RATE * SECONDS
    tone = [(LOUD if i < RATE else QUIET) * math.sin(2 * math.pi * 1000 * i / RATE) for i in range(n)]

    pipe = ScriptPipe()
    reply = pipe.command("Help: Command=Tarvex6")
    if '"Tarvex6"' not in reply:
        raise Failure("Audacity offers no command Tarvex6:\n" + reply)

    for channels in (2, 1):
        name = "stereo" if channels == 2 else "mono"
        source = os.path.join(work, "in-%s.wav" % name)
        result = os.path.join(work, "out-%s.wav" % name)
        write_float_wav(source, [tone] * channels)
        pipe.command("SelectAll:")
        pipe.command("RemoveTracks:")  # the export mixes every track of the project
        pipe.command("Import2: Filename=" + source)
        pipe.command("Select: Start=0 End=%d Mode=Set" % SECONDS)
        pipe.command("Tarvex6:")
        pipe.command("Export2: Filename=%s NumChannels=%d" % (result, channels))

        out = read_float_wav(result)
        if len(out) != channels or len(out[0]) != n:
            raise Failure("the %s result has %d channels of %d samples, not %d of %d"
                          % (name, len(out), len(out[0]), channels, n))

        # The loud part comes out unchanged, late by the reported latency, or on time where the
        # host compensates it (Audacity 3.2.4 does not).
        begin, end = RATE // 5, RATE * 9 // 10
        errors = {lag: max(abs(out[c][i] - tone[i - lag]) for c in range(channels) for i in range(begin, end))
                  for lag in (0, LATENCY)}
        lag = min(errors, key=errors.get)
        if errors[lag] > 1e-4:
            raise Failure("the %s loud part is not the input at lag 0 or %d: errors %s" % (name, LATENCY, errors))
        print("ok: %s: the loud part passes unchanged (lag %d samples, largest error %.2g)"
              % (name, lag, errors[lag]))

        # Once the gate has closed, the quiet part is at least 40 dB down (a hundredth of its peak).
        quiet_peak = max(abs(out[c][i]) for c in range(channels) for i in range(RATE * 3 // 2, n))
        if quiet_peak >= QUIET * 0.01:
            raise Failure("the %s quiet part peaks at %.3g, not 40 dB under %.3g" % (name, quiet_peak, QUIET))
        print("ok: %s: the quiet part is gated (peak %.3g from %.3g)" % (name, quiet_peak, QUIET))
    print("Audacity applied Tarvex 6 to a stereo and a mono recording")


def main():
    signal.signal(signal.SIGALRM, on_alarm)
    if len(sys.argv) == 4 and sys.argv[1] == "scan":
        check_scan(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "apply":
        apply_effect(sys.argv[2])
    else:
        raise Failure(__doc__)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL: " + str(failure))
        sys.exit(1)
