#!/usr/bin/env bash
# The README's run command as a new user runs it, on a device root that does not exist yet and without a
# display: scripts/run.sh builds (nothing to do in a built tree), installs and starts FerrovaneEx; once its
# main window is up, a tap on Exit must end the program with exit code 0.
#   scripts/tests/run-command.sh DEVICE_TOOL
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="$1"
work="$(mktemp -d)"
program=""
finish() {
    if [[ -n "$program" ]] && kill -0 "$program" 2>/dev/null; then
        kill -KILL "$program"
        wait "$program" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "run-command: $*" >&2
    echo "--- the run command's output:" >&2
    cat "$work/run.out" >&2
    exit 1
}

export DEVICE_ROOT="$work/root"
export FERROVANE_VIRTUAL_CLOCK=1
unset DISPLAY FERROVANE_DISPLAY
"$root/scripts/run.sh" </dev/null >"$work/run.out" 2>&1 &
program=$!

# The install record is written last; the device tool joins the root only then, so that the run command
# alone makes it.
deadline=$((SECONDS + 600))
until [[ -e "$DEVICE_ROOT/installed" ]]; do
    kill -0 "$program" 2>/dev/null || break
    ((SECONDS < deadline)) || fail "the run command did not install within 600 s"
    sleep 0.2
done
shown=""
while kill -0 "$program" 2>/dev/null && ((SECONDS < deadline)); do
    if shown="$("$tool" wait --title Ferrovane --timeout 1000 2>/dev/null)"; then
        break
    fi
done
if [[ -z "$shown" ]]; then
    if ! kill -0 "$program" 2>/dev/null; then
        wait "$program"
        fail "the run command ended with $? before the main window appeared"
    fi
    fail "no main window within 600 s"
fi
[[ "$shown" == "$program" ]] || fail "the main window is process $shown's, not the run command's ($program)"

tapped="$("$tool" tap --title Ferrovane --id 1003 --timeout 30000 2>&1)" || fail "tapping Exit failed: $tapped"
[[ "$tapped" == "the program $program has ended" ]] || fail "tapping Exit: $tapped"
wait "$program"
status=$?
program=""
((status == 0)) || fail "the program ended with $status"
echo "the run command started FerrovaneEx, which ended with 0 at Exit"
