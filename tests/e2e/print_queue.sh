# shellcheck shell=bash disable=SC2034 # its PQ_ variables are read by run_e2e.sh
# A private CUPS scheduler with cups-pdf queues, for the desktop tests.
# Sourced by run_e2e.sh. Everything it writes lives under the folder given to
# pq_start, and it talks only through its own socket, so a cupsd the machine
# already runs (or its /etc/cups settings) neither sees nor disturbs the test.
#
# After pq_start the program under test finds this scheduler through
# CUPS_SERVER, CUPS_SERVERROOT (no client.conf / lpoptions of the machine)
# and LPDEST / PRINTER (the queue is also the scheduler's default).
#
# cups-pdf only ever reads /etc/cups/cups-pdf.conf, so cupsd runs in a mount
# namespace of its own where our cups-pdf.conf is bind-mounted over that path;
# the mount goes away with the namespace when cupsd stops. Where a namespace
# cannot be made, the queue prints to /dev/null instead and the PDF the
# program sent is read back from the spool (PreserveJobFiles), so the test
# still sees what was printed, only without cups-pdf's own rendering.

PQ_QUEUE=e2e-pdf
PQ_PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
PQ_PID=
PQ_MODE=
PQ_DIR=
PQ_OUT=
PQ_DEVICE=

pq_log() { printf '  [cups] %s\n' "$*" >&2; }

# The prefix that runs a command as root: nothing when we are root, else sudo
# (run_e2e.sh has checked beforehand that sudo needs no password). An array,
# not a function, so that "cmd &" below leaves $! on the command itself.
PQ_AS_ROOT=()
[[ $(id -u) -eq 0 ]] || PQ_AS_ROOT=(sudo -n)
pq_root() { "${PQ_AS_ROOT[@]}" "$@"; }

pq_free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# pq_start DIR: starts the scheduler, adds the queue, exports the client
# environment. Returns non-zero with a message on stderr when anything fails.
pq_start() {
    PQ_DIR=$1
    PQ_OUT=$PQ_DIR/pdf
    local etc=$PQ_DIR/etc spool=$PQ_DIR/spool log=$PQ_DIR/log
    mkdir -p "$etc/ppd" "$etc/ssl" "$spool/tmp" "$log" "$PQ_DIR/state" "$PQ_DIR/cache" \
             "$PQ_DIR/cups-pdf-spool" "$PQ_OUT"
    # Filters run as lp and must reach the spool; cups-pdf writes as the job's
    # owner, who may not be root when sudo is in play.
    chmod 0755 "$PQ_DIR" "$etc" "$log"
    chmod 1777 "$PQ_OUT" "$spool/tmp"
    if ! pq_root runuser -u lp -- test -x "$spool"; then
        pq_log "user lp cannot reach $spool; every folder above it must be searchable (o+x)"
        return 1
    fi
    # Raw printing rules live in ServerRoot, not DataDir; keep them if present.
    local f
    for f in raw.types raw.convs; do
        [[ -f /etc/cups/$f ]] && cp "/etc/cups/$f" "$etc/"
    done

    # A unix socket path must fit in sun_path (108 bytes); deep build trees
    # do not, and then a loopback port of our own does the job.
    local listen
    if (( ${#PQ_DIR} + 10 < 100 )); then
        listen=$PQ_DIR/cups.sock
        CUPS_SERVER=$listen
    else
        local port
        port=$(pq_free_port) || { pq_log "no free loopback port"; return 1; }
        listen=127.0.0.1:$port
        CUPS_SERVER=127.0.0.1:$port
    fi

    cat >"$etc/cups-files.conf" <<EOF
ServerRoot $etc
StateDir $PQ_DIR/state
CacheDir $PQ_DIR/cache
RequestRoot $spool
TempDir $spool/tmp
AccessLog $log/access_log
ErrorLog $log/error_log
PageLog $log/page_log
Printcap $PQ_DIR/state/printcap
User lp
Group lp
SystemGroup root lpadmin
PeerCred on
# The PostScript queue's device is a file in this folder.
FileDevice Yes
EOF
    cat >"$etc/cupsd.conf" <<EOF
LogLevel info
MaxLogSize 0
ErrorPolicy abort-job
Listen $listen
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultShared No
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$etc/cups-pdf.conf" <<EOF
Out $PQ_OUT
AnonDirName $PQ_OUT
Spool $PQ_DIR/cups-pdf-spool
Log $log
LogType 7
Grp lp
UserUMask 0022
Label 0
TitlePref 0
DecodeHexStrings 1
EOF

    export CUPS_SERVER
    export CUPS_SERVERROOT=$etc
    export LPDEST=$PQ_QUEUE PRINTER=$PQ_QUEUE

    if pq_root unshare -m --propagation private true 2>/dev/null; then
        PQ_MODE=cups-pdf
        PQ_DEVICE=cups-pdf:/
        # shellcheck disable=SC2016 # expanded by the inner sh
        # unshare and sh both exec, so $! is cupsd itself (or sudo, which
        # passes our TERM on to it).
        "${PQ_AS_ROOT[@]}" unshare -m --propagation private sh -c \
            'mount --bind "$1" /etc/cups/cups-pdf.conf && exec cupsd -f -c "$2" -s "$3"' \
            sh "$etc/cups-pdf.conf" "$etc/cupsd.conf" "$etc/cups-files.conf" \
            >"$log/cupsd.out" 2>&1 &
    else
        PQ_MODE=spool
        PQ_DEVICE=file:///dev/null
        pq_log "no mount namespace here: reading the spooled job document instead of cups-pdf output"
        "${PQ_AS_ROOT[@]}" cupsd -f -c "$etc/cupsd.conf" -s "$etc/cups-files.conf" >"$log/cupsd.out" 2>&1 &
    fi
    PQ_PID=$!

    local i
    for ((i = 0; i < 200; i++)); do
        if ! kill -0 "$PQ_PID" 2>/dev/null; then
            pq_log "cupsd exited at start:"; cat "$log/cupsd.out" "$log/error_log" >&2 2>/dev/null
            PQ_PID=; return 1
        fi
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
    if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
        pq_log "cupsd did not answer on $CUPS_SERVER within 20 s"; return 1
    fi

    pq_add_queue "$PQ_QUEUE" || return 1
    if ! lpadmin -d "$PQ_QUEUE" >>"$log/lpadmin.out" 2>&1; then
        pq_log "lpadmin could not make $PQ_QUEUE the default:"; cat "$log/lpadmin.out" >&2; return 1
    fi
    if [[ $(lpstat -d 2>/dev/null) != *": $PQ_QUEUE" ]]; then
        pq_log "default destination is not $PQ_QUEUE: $(lpstat -d 2>&1)"; return 1
    fi
    pq_log "cupsd pid $PQ_PID on $CUPS_SERVER, queue $PQ_QUEUE ($PQ_MODE), output in $PQ_OUT"
}

# pq_add_queue NAME [LPADMIN_OPTION...]: one more queue like the first,
# printing into the same folder; options such as -o PageSize=Letter set its
# defaults. Non-zero with lpadmin's message when it fails.
pq_add_queue() {
    local name=$1 log=$PQ_DIR/log
    shift
    # pdftocairo keeps CJK text as real fonts, so the PDF cups-pdf writes
    # still gives its text back to pdftotext.
    # lpadmin warns on every PPD that drivers are deprecated; keep it quiet
    # unless it fails.
    if ! lpadmin -p "$name" -E -v "$PQ_DEVICE" -P "$PQ_PPD" \
            -o pdftops-renderer-default=pdftocairo -o printer-is-shared=false "$@" >>"$log/lpadmin.out" 2>&1; then
        pq_log "lpadmin could not add $name:"; cat "$log/lpadmin.out" >&2; return 1
    fi
}

# pq_add_ps_queue NAME FILE: a generic PostScript printer (the driver CUPS
# itself ships) whose device is FILE: what a PostScript printer would be
# sent lands there, each job replacing the last. Its renderer is the
# filters' default, as on a machine where nobody chose one.
pq_add_ps_queue() {
    local name=$1 file=$2 log=$PQ_DIR/log
    if ! lpadmin -p "$name" -E -v "file://$file" -m drv:///sample.drv/generic.ppd \
            -o printer-is-shared=false >>"$log/lpadmin.out" 2>&1; then
        pq_log "lpadmin could not add $name:"; cat "$log/lpadmin.out" >&2; return 1
    fi
}

# pq_finished_jobs QUEUE: how many jobs QUEUE has finished, printed or not.
pq_finished_jobs() { lpstat -W completed -o "$1" 2>/dev/null | wc -l; }

# pq_queue_done QUEUE COUNT: QUEUE has finished COUNT jobs and has none
# pending.
pq_queue_done() {
    [[ -z $(lpstat -o "$1" 2>/dev/null) ]] || return 1
    (($(pq_finished_jobs "$1") >= $2))
}

# pq_last_job_printed QUEUE: the scheduler logged QUEUE's newest job as
# completed, not stopped or aborted by a filter.
pq_last_job_printed() {
    local id
    id=$(lpstat -W all -o "$1" 2>/dev/null | awk '{sub(/.*-/, "", $1); print $1}' | sort -n | tail -n 1)
    [[ -n $id ]] && grep -qF "[Job $id] Job completed." "$PQ_DIR/log/error_log" 2>/dev/null
}

# Jobs not yet finished, one line each; empty when the queue is idle.
pq_active_jobs() { lpstat -o 2>/dev/null || true; }

# pq_job_document DEST: copies the document the program sent with its last
# job (cupsd keeps it: PreserveJobFiles) to DEST, readable by anyone.
pq_job_document() {
    local f
    f=$(pq_root find "$PQ_DIR/spool" -maxdepth 1 -type f -name 'd*-001' | sort | tail -n 1)
    [[ -n $f ]] || { pq_log "no job document in $PQ_DIR/spool"; return 1; }
    pq_root cat "$f" >"$1"
}

# What has come out so far, one path a line: cups-pdf's PDFs, or in spool
# mode the job documents.
pq_outputs() {
    if [[ $PQ_MODE == cups-pdf ]]; then
        find "$PQ_OUT" -type f -name '*.pdf' | sort
    else
        pq_root find "$PQ_DIR/spool" -maxdepth 1 -type f -name 'd*-001' | sort
    fi
}

# pq_mark: the outputs so far are old; pq_printed_pdf looks for a new one.
declare -A PQ_SEEN=()
pq_mark() {
    local f
    PQ_SEEN=()
    while IFS= read -r f; do PQ_SEEN["$f"]=1; done < <(pq_outputs)
}

# pq_printed_pdf: when the queues are idle and a PDF that came out since
# pq_mark is complete, sets PQ_PDF to it and returns 0: cups-pdf's output, or
# in spool mode a copy of the job document. Does not wait, so the caller can
# watch the program meanwhile.
PQ_PDF=
pq_printed_pdf() {
    [[ -z $(pq_active_jobs) ]] || return 1
    local f new=
    while IFS= read -r f; do
        [[ -n ${PQ_SEEN["$f"]-} ]] || new=$f
    done < <(pq_outputs)
    [[ -n $new ]] || return 1
    if [[ $PQ_MODE == spool ]]; then
        pq_root cat "$new" >"$PQ_OUT/${new##*/}.pdf" || return 1
        new=$PQ_OUT/${new##*/}.pdf
    fi
    pdfinfo "$new" >/dev/null 2>&1 || return 1
    PQ_PDF=$new
}

# What the scheduler knows, for a message after a print went wrong.
pq_diagnose() {
    pq_log "jobs: $(lpstat -W all -o 2>&1 | tr '\n' ';')"
    pq_log "last lines of $PQ_DIR/log/error_log:"
    tail -n 15 "$PQ_DIR/log/error_log" >&2 2>/dev/null || true
}

# Stops the scheduler by its pid; safe to call twice or before pq_start.
pq_stop() {
    [[ -n $PQ_PID ]] || return 0
    local i
    pq_root kill -TERM "$PQ_PID" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
        kill -0 "$PQ_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$PQ_PID" 2>/dev/null; then
        pq_log "cupsd $PQ_PID ignored TERM, killing it"
        pq_root kill -KILL "$PQ_PID" 2>/dev/null || true
    fi
    wait "$PQ_PID" 2>/dev/null || true
    PQ_PID=
}
