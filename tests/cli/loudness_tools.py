"""Independent readings for the loudness tests.

  ffmpeg FILE          integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's ebur128 filter
  loudgain [-a] FILE.. the same by loudgain, one line per file (and "Album" with -a)
  gains FILE           every loudness field mutagen finds, as "key=value" lines (key in lower
                       case, without ID3's TXXX: or MP4's ----:com.apple.iTunes:), sorted; for
                       an Opus file also its header's output gain
"""
import math
import re
import subprocess
import sys


def ffmpeg(path):
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-af",
                          "ebur128=metadata=1:peak=true,ametadata=print:file=-", "-f", "null", "-"],
                         capture_output=True, text=True, check=True).stdout
    loud = re.findall(r"lavfi\.r128\.I=(-?[0-9.]+)", out)[-1]
    peak = float(re.findall(r"lavfi\.r128\.true_peak=([0-9.]+)", out)[-1])
    print("%s %.3f" % (loud, 20 * math.log10(peak) if peak > 0 else -999))


def loudgain(args):
    out = subprocess.run(["loudgain", "-O", "-q"] + args, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines()[1:]:
        cols = line.split("\t")
        print("%s\t%s\t%s" % (cols[0], cols[1].split()[0], cols[4].split()[0]))


def gains(path):
    import mutagen
    f = mutagen.File(path)
    found = []
    for key in (f.tags.keys() if f.tags is not None else []):
        name = key
        for prefix in ("TXXX:", "----:com.apple.iTunes:"):
            if name.startswith(prefix):
                name = name[len(prefix):]
        if not re.match(r"(?i)(replaygain_|r128_)", name):
            continue
        values = f.tags[key]
        if hasattr(values, "text"):
            values = values.text
        elif not isinstance(values, list):
            values = [values]
        for v in values:
            v = v.value if hasattr(v, "value") else v
            v = v.decode() if isinstance(v, bytes) else str(v)
            found.append("%s=%s" % (name.lower(), v))
    with open(path, "rb") as raw:
        head = raw.read(4096)
    at = head.find(b"OpusHead")
    if at >= 0:
        found.append("opus_output_gain=%d" % int.from_bytes(head[at + 16:at + 18], "little", signed=True))
    print("\n".join(sorted(found)))


if __name__ == "__main__":
    if sys.argv[1] == "ffmpeg":
        ffmpeg(sys.argv[2])
    elif sys.argv[1] == "loudgain":
        loudgain(sys.argv[2:])
    else:
        gains(sys.argv[2])
