#!/usr/bin/env bash
# Runs a test in a network namespace of its own, beside a private PostgreSQL
# cluster started inside it, so that the test may cut and drop the packets
# between the doors and their server with nftables rules: the rules are the
# namespace's, which holds nothing but its own loopback; no other network,
# and no rule of the machine's, is ever touched.
#
#   in_network_namespace.sh DIR TEST [ARGUMENTS...]
#
# DIR holds the cluster (private_postgres.sh start DIR; the test reads
# DIR/cluster.env) and is stopped and removed when the test ends, however it
# ends. The test's own exit status is this script's. Exit status 77 (the
# test is skipped) where no namespace can be made: not root, no unshare, no
# nft, or a kernel or container that refuses.
set -euo pipefail

usage() { echo "usage: $0 DIR TEST [ARGUMENTS...]" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "skipped: $1" >&2; exit 77; }

if [[ ${ADMISSION_TICKET_NETWORK_NAMESPACE:-} != inside ]]; then
    [[ $(id -u) -eq 0 ]] || skip "a network namespace needs root"
    for tool in unshare ip nft; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian packages util-linux, iproute2, nftables)"
    done
    unshare --net true 2>/dev/null || skip "network namespaces cannot be made here"
    # The test checks it is not in the namespace it was started from.
    outer=$(readlink /proc/self/ns/net)
    exec env ADMISSION_TICKET_NETWORK_NAMESPACE=inside ADMISSION_TICKET_OUTER_NETWORK="$outer" \
        unshare --net -- "$0" "$@"
fi

# Inside: a loopback of our own, and nftables working on it.
ip link set lo up || skip "the namespace's loopback cannot be brought up"
nft add table inet admission_probe 2>/dev/null && nft delete table inet admission_probe 2>/dev/null \
    || skip "nft cannot make rules in the namespace (no nf_tables in this kernel?)"

dir=$1
shift
stop_cluster() { "$here/private_postgres.sh" stop "$dir" >/dev/null 2>&1 || true; }
trap stop_cluster EXIT
rc=0
"$here/private_postgres.sh" start "$dir" >/dev/null || rc=$?
[[ $rc -eq 0 ]] || exit "$rc"
"$@" || rc=$?
exit "$rc"
