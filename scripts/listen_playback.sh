#!/usr/bin/env bash
# Listens to the editor playing. A copy of the showcase gets a video layer whose clip (0-4 s) carries
# a 660 Hz tone and a 440 Hz music bed; the real editor plays it for 10 s, several times, under Xvfb,
# into a private PulseAudio server whose only device is a null sink. The sink's monitor is recorded
# and sox finds where each tone sounds; a play is a stretch of music. Reports, per play: how long
# its sound lasted, how much of it carried the music, how much of the clip's 4 s carried the tone;
# and how many output streams the editor created (pactl subscribe). Exits 1 when a play was not heard, carried the tone for less than 95 % of the clip or
# the music for less than 95 % of the play, or the plays made more streams than there were plays.
#
# Usage: scripts/listen_playback.sh [--busy] [--plays N] [--keep]
#   --busy    every core busy (stress-ng --cpu <cores>) while the editor plays
#   --plays   number of plays (default 3)
#   --keep    keep the work folder (recording, document, logs) and print its path
# Needs pulseaudio, pulseaudio-utils, sox, ffmpeg, xvfb, xdotool, openbox, python3, and stress-ng for
# --busy; the editor built in build/ (or KNT_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KNT_BUILD_DIR:-$root/build}"
app="$build/app/kinetrope"
busy=0
plays=3
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
  --busy) busy=1 ;;
  --plays) plays="$2"; shift ;;
  --keep) keep=1 ;;
  *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$app" ] || { echo "no editor at $app: build it first" >&2; exit 2; }

work="$(mktemp -d /tmp/knt-listen.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$keep" = 1 ]; then echo "work folder: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# ---- a private sound server: its own socket, a null sink as the default device ----
export PULSE_RUNTIME_PATH="$work/pulse"
export PULSE_SERVER="unix:$work/pulse/native"
export PULSE_COOKIE="$work/pulse/cookie"
mkdir -p "$work/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=knt_listen rate=48000" >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink knt_listen

# ---- the media and the document ----
ffmpeg -v error -y -f lavfi -i "testsrc=s=640x360:r=30:d=4" -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=4" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" "$work/music.wav"
python3 - "$root/examples/showcase.knt" "$work/listen.knt" "$work/clip.mp4" "$work/music.wav" <<'EOF'
import copy, json, sys, uuid
source, target, clip, music = sys.argv[1:]
raw = open(source, 'rb').read()
magic, doc = raw[:4], json.loads(raw[4:])
scene = doc['scenes'][0]
scene['duration'] = 11  # played for 10 s, then paused: the bed's fade-out lies after
video = copy.deepcopy(scene['layers'][0])
video.update(kind='video', name='Tone clip', id=str(uuid.uuid4()).upper(), videoURL=clip, videoDuration=4,
             size=[960, 540], keyframes=[], pulses=[], spans=[])
video['videoClip'] = {'id': str(uuid.uuid4()).upper(), 'endBehavior': 'end', 'sceneStart': 0, 'sceneEnd': 4,
                      'sourceStart': 0}
scene['layers'].append(video)
doc['audio'] = {'displayName': 'music', 'urlString': music, 'volume': 1}
open(target, 'wb').write(magic + json.dumps(doc, indent=2, sort_keys=True).encode())
EOF

# ---- record the device and watch its streams ----
pactl subscribe >"$work/events.log" 2>&1 &
watcher=$!
pids+=($watcher)
# A recorder asking for low latency keeps the null sink rendering in short blocks; left to its
# default it renders in 2 s blocks, and every new stream then waits up to 2 s before it is heard.
parecord --latency-msec=20 --rate=48000 --channels=1 --format=s16le -d knt_listen.monitor "$work/heard.wav" &
recorder=$!
pids+=($recorder)
for _ in $(seq 100); do [ -n "$(pactl list short source-outputs)" ] && break; sleep 0.1; done

# ---- play it in the editor ----
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
cat >"$work/drive.sh" <<EOF
set -euo pipefail
openbox >/dev/null 2>&1 &
"$app" "$work/listen.knt" >"$work/editor.log" 2>&1 &
editor=\$!
window=\$(xdotool search --sync --onlyvisible --name "listen" | head -1)
sleep 8 # the window settles, the video layer and the music load (slow on a loaded machine)
for play in \$(seq $plays); do
  xdotool windowactivate --sync "\$window" >/dev/null 2>&1 || xdotool windowfocus "\$window"
  if [ "$busy" = 1 ]; then
    stress-ng --cpu \$(nproc) --timeout 14s >/dev/null 2>&1 &
    stress=\$!
    sleep 2
  fi
  xdotool key --window "\$window" space
  sleep 10
  xdotool key --window "\$window" Escape # Rewind: stops and goes back to 0
  sleep 1.5
  if [ "$busy" = 1 ]; then wait \$stress; fi
done
kill \$editor
EOF
xvfb-run -a -s '-screen 0 1920x1200x24' bash "$work/drive.sh"
sleep 0.5
kill "$recorder" "$watcher" # the recorder completes its file as it ends
wait "$recorder" "$watcher" 2>/dev/null || true

# ---- where each tone sounds: 50 ms windows of each band's level ----
band() { # frequency band -> "start_seconds level" per window
  sox "$work/heard.wav" -t dat - sinc -t 20 "$1" rate 4000 |
    awk 'NR > 2 { w = int($1 / 0.05); s[w] += $2 * $2; n[w]++; if (w > last) last = w }
         END { for (i = 0; i <= last; i++) printf "%.2f %.4f\n", i * 0.05, n[i] ? sqrt(s[i] / n[i]) : 0 }'
}
band 620-700 >"$work/tone.txt"
band 400-480 >"$work/music.txt"

streams=$(grep -c "'new' on sink-input" "$work/events.log" || true)
load=$(cut -d' ' -f1 /proc/loadavg)
python3 - "$work" "$streams" "$plays" "$busy" "$load" <<'EOF'
import sys
work, streams, plays, busy, load = sys.argv[1:]
streams, plays = int(streams), int(plays)
present = 0.02  # a full-scale 1/8 sine has an RMS of 0.088
def heard(name):
    return [float(t) for t, v in (line.split() for line in open(f'{work}/{name}.txt')) if float(v) > present]
tone, music = heard('tone'), heard('music')
# A play is a stretch of music; plays lie more than a second apart (the dropouts of a bad play are
# shorter). The tone belongs to the first 4 s of its play.
stretches = []
for t in music:
    if stretches and t - stretches[-1][1] < 1.0:
        stretches[-1][1] = t + 0.05
    else:
        stretches.append([t, t + 0.05])
ok = streams <= plays and len(stretches) == plays
print(f"{'every core busy' if busy == '1' else 'no added load'} (load average {load} at the end), {plays} plays, "
      f"{len(stretches)} heard, {streams} output streams created")
for k, (start, end) in enumerate(stretches, 1):
    music_share = sum(0.05 for t in music if start <= t < end) / (end - start)
    tone_share = sum(0.05 for t in tone if start - 0.2 <= t < start + 5) / 4.0
    print(f"play {k}: sound for {end - start:.2f} s; music {100 * music_share:.1f} % of it; "
          f"tone {100 * tone_share:.1f} % of the clip's 4 s")
    ok = ok and tone_share >= 0.95 and music_share >= 0.95
sys.exit(0 if ok else 1)
EOF
