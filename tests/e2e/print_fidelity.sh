# shellcheck shell=bash
# Whether what a print queue made of a job is the page the program sent: the
# two rendered alike, the text of what came out holding every line sent, and
# the bold lines bold. Sourced by run_e2e.sh, whose fail and ok it uses;
# page_check.py beside it does the measuring.

# Renders at 100 dpi: a pixel is a quarter of a millimetre, finer than any
# stroke of the ticket that could go missing, and a page renders in a few
# hundredths of a second.
PF_DPI=100
# Ink is a pixel darker than 192 of 255. At 100 dpi the thin strokes of the
# Ming and Kai faces are less than a pixel wide: poppler shows them light
# grey, Ghostscript much darker, smoothed or not. Counted at half grey, 19-24% of the ink of a PostScript
# printer's page had no like in poppler's render of the same page; at a
# quarter grey, 0.03-0.25%.
PF_INK_LEVEL=192
# How much of the ink (in %) may be lost or added - where the other render has
# no ink within a pixel - on a page and within any one word's box. Measured on
# the ticket and a batch of three: cups-pdf with pdftocairo renders to the same
# pixels as what was sent (0%); a PostScript printer (Ghostscript's ps2write,
# rendered by Ghostscript) at most 0.18% of a page's ink and 1.2% of its worst
# word's (with pdftocairo or pdftops as its renderer: 0.03%, 0.4%). A ticket
# with one line changed - another exam time, another candidate, another face -
# is at 13-65% in its worst word.
PF_MAX_PAGE=1
PF_MAX_WORD=5
# The bold lines' ink over their glyph boxes. Measured at 100 dpi on the
# ticket: 0.288-0.295 in Noto Sans CJK SC Bold (the bold face), 0.253 in
# WenQuanYi Zen Hei and 0.231 in Noto Sans CJK SC Regular, the regular faces
# a missing bold font would leave.
PF_BOLD_MIN=0.27
PF_BOLD_LINES=(准考证 考生须知)

pf_check() { /usr/bin/python3 "$HERE/page_check.py" "$@"; }

# pf_render_pdf PDF PREFIX: PREFIX-1.pgm, ... in grey, as poppler shows it.
pf_render_pdf() {
    rm -f -- "$2"-*.pgm
    pdftoppm -r "$PF_DPI" -gray "$1" "$2" 2>"$2.log" || fail "pdftoppm could not render $1: $(cat "$2.log")"
}

# pf_render_ps PS PREFIX: the same of PostScript, as Ghostscript shows it,
# smoothed as poppler smooths.
pf_render_ps() {
    rm -f -- "$2"-*.pgm
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r"$PF_DPI" -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
        -sOutputFile="$2-%d.pgm" "$1" >"$2.log" 2>&1 || fail "Ghostscript could not render $1: $(cat "$2.log")"
}

# pf_sent PDF: renders the document the program sent (PDF.render-N.pgm), keeps
# its words' boxes and its text, and checks what holds for any queue: its
# text maps give ideographs, not radicals, and the bold lines are bold.
pf_sent() {
    local pdf=$1 said
    pf_render_pdf "$pdf" "$pdf.render"
    pdftotext -bbox "$pdf" "$pdf.words.html" 2>/dev/null || fail "pdftotext cannot read $pdf"
    pdftotext -layout -enc UTF-8 "$pdf" "$pdf.layout.txt" 2>/dev/null || fail "pdftotext cannot read $pdf"
    said=$(pf_check lines "$pdf.layout.txt" "$pdf.layout.txt") \
        || fail "the text of the document the program sent:"$'\n'"$said"
    said=$(pf_check bold "$PF_BOLD_MIN" "$PF_DPI" "$pdf.render" "$pdf.words.html" "${PF_BOLD_LINES[@]}") \
        || fail "the bold lines of the document the program sent are not bold:"$'\n'"$said"
    ok "sent: ideographs in its text; ${PF_BOLD_LINES[*]} bold ($(awk '{print $5}' <<<"$said" | paste -sd/) of their boxes inked, at least $PF_BOLD_MIN)"
}

# pf_same_pages WHAT SENT_PDF CAME_PREFIX: the render of what came out of a
# queue (WHAT) matches that of the document sent (pf_sent first); differing
# pages go to shots/ as black-on-white maps of the difference.
pf_same_pages() {
    local what=$1 sent=$2 came=$3 said
    said=$(pf_check pages "$PF_INK_LEVEL" "$PF_MAX_PAGE" "$PF_MAX_WORD" "$PF_DPI" \
        "$sent.render" "$sent.words.html" "$came" "$SHOTS/$(basename "$came")-diff") \
        || fail "$what does not look like what the program sent:"$'\n'"$said"
    ok "$what looks like what was sent: $(tail -n 1 <<<"$said")"
}

# pf_same_text WHAT SENT_PDF CAME_PDF: page by page, the text of CAME_PDF holds
# every line the program sent, and no radical in place of an ideograph.
pf_same_text() {
    local what=$1 sent=$2 came=$3 said
    pdftotext -layout -enc UTF-8 "$came" "$came.layout.txt" 2>/dev/null || fail "pdftotext cannot read $came"
    said=$(pf_check lines "$sent.layout.txt" "$came.layout.txt") \
        || fail "the text of $what lacks what the program sent:"$'\n'"$said"
    ok "the text of $what: $said"
}
