#!/usr/bin/env bash
# The Standalone in the JACK graph, as a user runs it: a JACK server with its dummy driver, the
# program on a (virtual) display with JACK chosen in its settings, a client that plays a tone
# through it and checks the reverb that comes back. Then its settings as kept across runs, and
# its start without a JACK server.
#   standalone_jack_test.sh STANDALONE PROBE
# Everything runs in a scratch home folder and under a JACK server name of its own, so that it
# touches no user's settings and no other server.
set -uo pipefail
standalone=${1:?"usage: standalone_jack_test.sh STANDALONE PROBE"}
probe=${2:?"usage: standalone_jack_test.sh STANDALONE PROBE"}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
for tool in jackd jack_lsp jack_wait; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAILED $tool is not installed (scripts/setup.sh installs jackd2)"
        exit 1
    fi
done

scratch=$(mktemp -d)
export HOME="$scratch/home"
export JACK_DEFAULT_SERVER="lumasil-test-$$"
# A client must never start a server of its own: the last part checks there is none.
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.config"
settings="$HOME/.config/Lumasil.settings"

jackPid=""
appPid=""
cleanup() {
    [ -n "$appPid" ] && kill "$appPid" 2>/dev/null
    [ -n "$jackPid" ] && kill "$jackPid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
expect() {
    local what=$1
    shift
    if "$@"; then
        echo "ok     $what"
        passed=$((passed + 1))
    else
        echo "FAILED $what"
        failed=$((failed + 1))
    fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
    exit
}

startJack() {
    # A long client time-out: on a loaded machine (the rest of the suite runs beside this) a late
    # cycle must not get a client thrown out of the graph.
    jackd --no-realtime -t 5000 -d dummy -r 48000 -p 256 -C 2 -P 2 >"$scratch/jackd.log" 2>&1 &
    jackPid=$!
    jack_wait -w -t 10 >/dev/null 2>&1
}
stopJack() {
    kill "$jackPid" 2>/dev/null
    wait "$jackPid" 2>/dev/null
    jackPid=""
}
startApp() {
    "$standalone" >"$scratch/app-$1.log" 2>&1 &
    appPid=$!
}
# Asks the program to quit with a signal: INT as a terminal's Ctrl+C, TERM or HUP as a desktop
# session ending; true when it ended by itself.
quitApp() {
    kill "-$1" "$appPid" 2>/dev/null
    for _ in $(seq 100); do
        if ! kill -0 "$appPid" 2>/dev/null; then
            wait "$appPid"
            local status=$?
            appPid=""
            return "$status"
        fi
        sleep 0.1
    done
    kill -KILL "$appPid" 2>/dev/null
    appPid=""
    return 1
}
# Lumasil's ports, one "name direction" a line.
lumasilPorts() {
    jack_lsp -p 2>/dev/null | awk '/^Lumasil:/ { port = $1; next }
                                   port != "" && /properties:/ {
                                       print port, ($0 ~ /input/ ? "input" : "output"); port = "" }'
}
waitForPorts() {
    for _ in $(seq 150); do
        [ "$(lumasilPorts | wc -l)" -ge 4 ] && return 0
        kill -0 "$appPid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# JACK chosen, the input unmuted (the Standalone mutes it at first, against feedback through a
# microphone): the settings a user makes in the Audio/MIDI Settings window.
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

echo "-- JACK chosen, the server running"
startJack
expect "jackd runs with the dummy driver" kill -0 "$jackPid"
startApp first
expect "the Standalone's ports appear" waitForPorts
expectedPorts=$'Lumasil:in_1 input\nLumasil:in_2 input\nLumasil:out_1 output\nLumasil:out_2 output'
ports=$(lumasilPorts | sort)
expect "two inputs and two outputs: $(echo $ports)" test "$ports" = "$expectedPorts"
expect "a tone through it comes back reverberated" "$probe" Lumasil
expect "it quits cleanly on Ctrl+C" quitApp INT

echo "-- the settings, where the framework keeps them"
expect "it wrote $settings" test -s "$settings"
expect "the settings keep JACK" grep -q 'deviceType="JACK"' "$settings"
expect "the settings keep the input unmuted" grep -Eq 'name="shouldMuteInput" val="0"' "$settings"
expect "the settings hold the window's place, written on exit" grep -q 'name="windowX"' "$settings"
expect "the settings hold the reverb's settings" grep -q 'name="filterState"' "$settings"

echo "-- the next run, from the kept settings, ended as a desktop session ends it"
# What is written only on the way out is taken away, to see it written again.
sed -i '/name="windowX"\|name="windowY"\|name="filterState"/d' "$settings"
startApp second
expect "JACK again, its ports appear" waitForPorts
expect "and a tone through it comes back reverberated" "$probe" Lumasil
expect "it quits cleanly on SIGTERM" quitApp TERM
expect "the window's place written again" grep -q 'name="windowX"' "$settings"
expect "the reverb's settings written again" grep -q 'name="filterState"' "$settings"

echo "-- no JACK server"
stopJack
startApp without-jack
sleep 3
expect "it starts and keeps running without a JACK server" kill -0 "$appPid"
expect "it started no JACK server" bash -c '! jack_lsp >/dev/null 2>&1'
expect "it quits cleanly without a JACK server" quitApp HUP
expect "the JACK choice is kept for the next run" grep -q 'deviceType="JACK"' "$settings"

if [ "$failed" != 0 ]; then
    for log in "$scratch"/*.log; do
        echo "--- $(basename "$log")"
        tail -n 20 "$log"
    done
fi
finish
