# Case results of an end-to-end script: "ok CASE", or "FAIL CASE: REASON",
# which marks the run failed; the script ends with exit "$failed".
failed=0
fail() { echo "FAIL $1: $2"; failed=1; }
ok() { echo "ok $1"; }
