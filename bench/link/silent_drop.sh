#!/usr/bin/env bash
# How long a silently dropped network line (cable pulled: no reset, no close) takes to become a link error.
# The simulated rack serves raw TCP in a network namespace of its own, joined to ours by a veth pair; rfdesk-cli
# polls levels through it; then the rack's interface goes down. Needs root (network namespaces); touches nothing
# outside the namespaces it makes.
#
#   sudo bench/link/silent_drop.sh BUILD_DIR      (BUILD_DIR holds sim/rfdesk-sim and tools/rfdesk_cli/rfdesk-cli)
set -euo pipefail
build=$(cd "${1:?usage: silent_drop.sh BUILD_DIR}" && pwd)
if [ "${RFDESK_IN_NETNS:-}" != 1 ]; then
  RFDESK_IN_NETNS=1 exec unshare -n "$0" "$build"
fi

ip link set lo up
unshare -n sleep 120 & rack_ns=$!
sleep 0.3
ip link add rfd0 type veth peer name rfd1 netns "$rack_ns"
ip addr add 10.9.0.1/24 dev rfd0
ip link set rfd0 up
nsenter -t "$rack_ns" -n sh -c 'ip link set lo up; ip addr add 10.9.0.2/24 dev rfd1; ip link set rfd1 up'
nsenter -t "$rack_ns" -n "$build/sim/rfdesk-sim" --listen tcp://10.9.0.2:7000 --remote-on >/dev/null 2>&1 & sim=$!
trap 'kill $sim $rack_ns 2>/dev/null || true' EXIT
sleep 1.5

err=$(mktemp)
"$build/tools/rfdesk_cli/rfdesk-cli" --port tcp://10.9.0.2:7000 levels 01 --count 1000000 >/dev/null 2>"$err" & cli=$!
sleep 4
start=$(date +%s.%N)
nsenter -t "$rack_ns" -n ip link set rfd1 down
status=0
wait $cli || status=$?
end=$(date +%s.%N)
echo "rfdesk-cli ended with status $status $(echo "$end - $start" | bc) s after the drop:"
tail -1 "$err"
rm -f "$err"
