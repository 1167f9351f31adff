#!/usr/bin/python3
"""limited_run.py BYTES|none PROGRAM [ARGUMENT]...

Runs PROGRAM with its address space limited to BYTES (or not limited), its standard error
and output passed through, then prints on standard output one more line:
its exit status (negative: the signal that ended it) and the most memory it
held at once, in KiB. It is this script's only child, so the kernel's count
of its children's peak is the program's own.
"""

import resource
import subprocess
import sys


def main(arguments):
    if len(arguments) < 2:
        raise SystemExit(__doc__)
    limit = None if arguments[0] == "none" else int(arguments[0])

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    status = subprocess.run(arguments[1:], preexec_fn=limited if limit else None).returncode
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    sys.stdout.flush()
    print(status, peak)


if __name__ == "__main__":
    main(sys.argv[1:])
