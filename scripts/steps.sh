# Sourced by demo.sh and test.sh, which set `log` and `step_width`: one line
# on the screen for each step, what its command prints in the log.
#
# step TEXT COMMAND...: a step that fails shows the end of the log and ends
# the run, after step_failed where the script defines one (test.sh's tally).
step() {
    local text=$1
    shift
    printf '%-*s' "$step_width" "$text ..."
    if "$@" >>"$log" 2>&1; then
        echo " done"
    else
        echo " FAILED"
        echo "The end of $log:"
        tail -n 30 "$log" | sed 's/^/    /'
        if declare -F step_failed >/dev/null; then step_failed; fi
        exit 1
    fi
}
