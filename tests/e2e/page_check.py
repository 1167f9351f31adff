#!/usr/bin/python3
"""Compares what a print queue put out with what the program sent, for the
desktop test. Renders are 8-bit grey PGM files, PREFIX-1.pgm, PREFIX-2.pgm...
(pdftoppm -gray, gs -sDEVICE=pgmraw), all at one resolution DPI; WORDS is
pdftotext -bbox of the PDF the program sent.

  page_check.py pages LEVEL MAX_PAGE MAX_WORD DPI SENT WORDS CAME [DIFF]
      The same number of pages, of one size, and on each page at most
      MAX_PAGE percent of the ink (pixels darker than LEVEL in either render)
      lost or added, and at most MAX_WORD percent of the ink inside any one
      word's box: a ticket inks a few percent of its page, so a lost name is
      a fraction of a percent of the page's ink but half of its word's. With
      DIFF, a page over the limits is written as DIFF-N.pgm, black where ink
      was lost or added.
  page_check.py lines SENT.txt CAME.txt
      Page by page, every line of SENT.txt (pdftotext -layout of what was
      sent) is in CAME.txt (the same of what came out), compared without
      white space after NFKC; and CAME.txt holds no radical (U+2E80-U+2FDF):
      fonts that share a glyph between a radical and its ideograph read back
      the radical unless the PDF's text map says otherwise.
  page_check.py bold MIN DPI SENT WORDS TEXT...
      On every page, the ink in the boxes of each TEXT's words (TEXT without
      blanks) covers at least MIN of their area (0 white, 1 black).
Prints what it measured; exit 1 when a check fails, 2 on bad input.
"""
import glob
import re
import sys
import unicodedata


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        if pos >= len(data):
            raise ValueError(f"{path} is not a PGM file")
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P5" or fields[3] != b"255":
        raise ValueError(f"{path} is not an 8-bit grey PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height]
    if len(pixels) != width * height:
        raise ValueError(f"{path} is cut short")
    return width, height, pixels


def rendered_pages(prefix):
    """PREFIX-1.pgm, PREFIX-2.pgm... (or -01, -02 as pdftoppm numbers ten or more) in page order."""
    numbered = {}
    for path in glob.glob(glob.escape(prefix) + "-*.pgm"):
        number = path[len(prefix) + 1:-len(".pgm")]
        if number.isdigit():
            numbered[int(number)] = path
    return [numbered[n] for n in sorted(numbered)]


def ink_rows(pixels, stride, width, height, level):
    """Each row as an int, bit (width - 1 - x) set where pixel x is ink."""
    table = bytes(0x31 if v < level else 0x30 for v in range(256))
    return [int(pixels[y * stride:y * stride + width].translate(table), 2) for y in range(height)]


def grown(rows, width):
    """Ink spread to the eight neighbours of every inked pixel."""
    full = (1 << width) - 1
    wide = [(r | r << 1 | r >> 1) & full for r in rows]
    return [wide[y] | (wide[y - 1] if y else 0) | (wide[y + 1] if y + 1 < len(wide) else 0)
            for y in range(len(wide))]


def word_boxes_by_page(html):
    """Per page, (text, x0, y0, x1, y1) in points of each word pdftotext found."""
    with open(html, encoding="utf-8") as f:
        text = f.read()
    return [[(w[4], *map(float, w[:4])) for w in WORD.findall(page)]
            for page in text.split("<page ")[1:]]


def pages(level, max_share, max_word_share, dpi, ref_prefix, ref_words, out_prefix, diff_prefix=None):
    refs, outs = rendered_pages(ref_prefix), rendered_pages(out_prefix)
    words = word_boxes_by_page(ref_words)
    if not refs or len(words) != len(refs):
        print(f"no render or no words of the reference at {ref_prefix}-N.pgm, {ref_words}")
        return 2
    if len(refs) != len(outs):
        print(f"{len(outs)} pages came out, {len(refs)} were sent")
        return 1
    scale = float(dpi) / 72
    worst_page = worst_word = 0.0
    failed = False
    for n, (ref, out) in enumerate(zip(refs, outs), start=1):
        rw, rh, a = read_pgm(ref)
        ow, oh, b = read_pgm(out)
        # Renderers round a page's size in pixels each their own way.
        if abs(rw - ow) > 1 or abs(rh - oh) > 1:
            print(f"page {n}: {ow}x{oh} pixels came out, {rw}x{rh} were sent")
            failed = True
            continue
        width, height = min(rw, ow), min(rh, oh)
        sent = ink_rows(a, rw, width, height, level)
        came = ink_rows(b, ow, width, height, level)
        # Renderers put an edge each their own way to a pixel, and darken a
        # thin stroke each their own way: ink counts as lost (or added) only
        # where the other render has none within one pixel.
        near_sent, near_came = grown(sent, width), grown(came, width)
        differ = [(s & ~nc) | (c & ~ns) for s, c, ns, nc in zip(sent, came, near_sent, near_came)]
        inked = sum((s | c).bit_count() for s, c in zip(sent, came))
        differing = sum(d.bit_count() for d in differ)
        share = 100.0 * differing / max(inked, 1)
        # The same by word of the page's text, so that a short word lost is
        # not lost in the page's whole ink.
        word_share, word = 0.0, ""
        for text, x0, y0, x1, y1 in words[n - 1]:
            left, right = max(0, round(x0 * scale)), min(width, round(x1 * scale))
            top, bottom = max(0, round(y0 * scale)), min(height, round(y1 * scale))
            if right <= left:
                continue
            mask = (1 << (right - left)) - 1
            box_ink = box_differ = 0
            for y in range(top, bottom):
                box_ink += (((sent[y] | came[y]) >> (width - right)) & mask).bit_count()
                box_differ += ((differ[y] >> (width - right)) & mask).bit_count()
            if box_ink and 100.0 * box_differ / box_ink > word_share:
                word_share, word = 100.0 * box_differ / box_ink, text
        worst_page, worst_word = max(worst_page, share), max(worst_word, word_share)
        bad = share > max_share or word_share > max_word_share
        print(f"page {n}: {differing} of {inked} inked pixels have no like within a pixel "
              f"({share:.2f}%; at most {max_share}%), of the word \"{word}\" {word_share:.1f}% "
              f"(at most {max_word_share}%){': too many' if bad else ''}")
        if bad:
            failed = True
            if diff_prefix:
                # Black where ink was lost or added, grey where both have it.
                image = bytearray()
                for s, c, d in zip(sent, came, differ):
                    for x in range(width - 1, -1, -1):
                        image.append(0 if d >> x & 1 else 0xc0 if (s | c) >> x & 1 else 0xff)
                with open(f"{diff_prefix}-{n}.pgm", "wb") as f:
                    f.write(b"P5\n%d %d\n255\n" % (width, height) + bytes(image))
    print(f"worst: {worst_page:.2f}% of a page's ink, {worst_word:.1f}% of a word's")
    return 1 if failed else 0


def normalized(text):
    return "".join(unicodedata.normalize("NFKC", text).split())


def is_radical(c):
    return 0x2E80 <= ord(c) <= 0x2FDF


def text_pages(text):
    """pdftotext's pages: each ends in a form feed."""
    pages_ = text.split("\f")
    return pages_[:-1] if len(pages_) > 1 and not pages_[-1].strip() else pages_


def lines(sent_txt, came_txt):
    with open(sent_txt, encoding="utf-8") as f:
        sent = text_pages(f.read())
    with open(came_txt, encoding="utf-8") as f:
        came = f.read()
    came_pages = text_pages(came)
    if len(came_pages) != len(sent):
        print(f"{len(came_pages)} pages of text came out, {len(sent)} were sent")
        return 1
    kept = total = 0
    for n, (page, out) in enumerate(zip(sent, came_pages), start=1):
        text = normalized(out)
        for line in page.splitlines():
            if not line.strip():
                continue
            total += 1
            if normalized(line) in text:
                kept += 1
            else:
                print(f"page {n} lacks: {line.strip()}")
    radicals = sorted({c for c in came if is_radical(c)})
    if radicals:
        print("radicals where ideographs were sent: " + " ".join(f"{c} U+{ord(c):04X}" for c in radicals))
    print(f"{kept} of {total} lines kept on {len(sent)} page(s), {len(radicals)} radicals")
    return 1 if kept < total or radicals else 0


WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>')


def spelt_by(words, text):
    """The boxes of the first run of words that spell text."""
    for i in range(len(words)):
        spelt = ""
        for j in range(i, len(words)):
            spelt += words[j][0]
            if spelt == text:
                return [w[1:] for w in words[i:j + 1]]
            if not text.startswith(spelt):
                break
    return None


def bold(minimum, dpi, prefix, html, texts):
    renders, words = rendered_pages(prefix), word_boxes_by_page(html)
    if not renders or len(words) != len(renders):
        print(f"no render or no words at {prefix}-N.pgm, {html}")
        return 2
    scale = float(dpi) / 72
    failed = False
    for n, (render, page_words) in enumerate(zip(renders, words), start=1):
        width, height, pixels = read_pgm(render)
        for text in texts:
            boxes = spelt_by(page_words, text)
            if not boxes:
                print(f"page {n}: no \"{text}\"")
                failed = True
                continue
            ink = area = 0
            for x0, y0, x1, y1 in boxes:
                left, top = max(0, round(x0 * scale)), max(0, round(y0 * scale))
                right, bottom = min(width, round(x1 * scale)), min(height, round(y1 * scale))
                for y in range(top, bottom):
                    row = pixels[y * width + left:y * width + right]
                    ink += 255 * len(row) - sum(row)
                area += max(0, right - left) * max(0, bottom - top)
            coverage = ink / 255 / max(area, 1)
            print(f"page {n}: \"{text}\" inks {coverage:.3f} of its boxes (at least {minimum})")
            failed = failed or coverage < minimum
    return 1 if failed else 0


def main(argv):
    try:
        if len(argv) in (9, 10) and argv[1] == "pages":
            return pages(int(argv[2]), float(argv[3]), float(argv[4]), *argv[5:])
        if len(argv) == 4 and argv[1] == "lines":
            return lines(argv[2], argv[3])
        if len(argv) >= 7 and argv[1] == "bold":
            return bold(float(argv[2]), argv[3], argv[4], argv[5], argv[6:])
    except (OSError, ValueError) as error:
        print(error)
        return 2
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
