#!/usr/bin/env python3
"""Writes a LuaLaTeX book of about 1,300 pages for the SyncTeX benchmark.

    python3 bench/synctex_book.py <folder> [chapters]

The book is spread over many input files (a preamble, chapters, their sections and figure files)
and holds what makes real LuaLaTeX SyncTeX data large and awkward: OpenType text (whose kerns the
engine writes with stray tags), TikZ pictures with shadows, fadings and patterns (which LuaTeX
writes as small sheets of their own before and inside the pages), displayed mathematics, lists,
tables and paragraphs whose source lines wrap differently from the printed lines. The text is
pseudo-random with a fixed seed, so the same book is written every time.
"""
import os
import random
import sys

WORDS = (
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip ex ea "
    "commodo consequat duis aute irure in reprehenderit voluptate velit esse cillum fugiat nulla pariatur "
    "excepteur sint occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim id est "
    "laborum curabitur pretium tincidunt lacus gravida orci vitae sapien faucibus volutpat fermentum "
    "waveform theorem lemma boundary coefficient manifold estimate affine stochastic variance office "
    "efficient difficult afflicted waffle AVATAR Toyota WAVE"
).split()

SECTIONS_PER_CHAPTER = 6
PARAGRAPHS_PER_SECTION = 13


def sentence(rng):
    n = rng.randint(8, 22)
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    if rng.random() < 0.15:
        words.insert(rng.randint(1, n - 1), "$x_{%d}^2$" % rng.randint(1, 9))
    if rng.random() < 0.08:
        words.insert(rng.randint(1, n - 1), "\\emph{%s}" % rng.choice(WORDS))
    return " ".join(words) + "."


def paragraph(rng):
    """A paragraph of 3 to 12 source lines, one or two sentences a line."""
    return "\n".join(" ".join(sentence(rng) for _ in range(rng.randint(1, 2))) for _ in range(rng.randint(3, 12)))


def figure_file(rng, index):
    """A TikZ picture: nodes with drop shadows, a shaded and a patterned area, a plot, arrows."""
    pattern = rng.choice(["north east lines", "dots", "crosshatch", "horizontal lines", "grid", "bricks"])
    colour = rng.choice(["red", "blue", "teal", "orange", "violet", "olive"])
    lines = [
        "%% Figure %d" % index,
        "\\begin{tikzpicture}[>=Stealth, every node/.style={font=\\small}]",
        "  \\fill[pattern=%s, pattern color=%s!60] (0,0) rectangle (3,1.5);" % (pattern, colour),
        "  \\shade[left color=%s!20, right color=%s!70] (3.5,0) rectangle (6.5,1.5);" % (colour, colour),
        "  \\node[draw, fill=white, drop shadow, rounded corners] (a) at (1.5,2.5) {Stage %d};" % index,
        "  \\node[draw, fill=%s!10, drop shadow] (b) at (5,2.5) {Result %d};" % (colour, index),
        "  \\draw[->, thick] (a) -- node[above] {$f_{%d}$} (b);" % index,
        "  \\draw[domain=0:6.5, smooth, samples=40, %s] plot (\\x, {0.4*sin(\\x r * %d) + 0.75});" % (colour, rng.randint(1, 4)),
    ]
    for k in range(rng.randint(2, 5)):
        lines.append("  \\node[circle, draw, inner sep=1pt] at (%.1f,%.1f) {%d};" % (rng.uniform(0, 6.5), rng.uniform(-1.5, -0.3), k))
    lines.append("\\end{tikzpicture}")
    return "\n".join(lines) + "\n"


def section_file(rng, chapter, section, figures):
    out = ["\\section{Section %d.%d: %s %s}" % (chapter, section, rng.choice(WORDS).capitalize(), rng.choice(WORDS)), ""]
    for p in range(PARAGRAPHS_PER_SECTION):
        out += [paragraph(rng), ""]
        roll = rng.random()
        if roll < 0.12:
            out += ["\\begin{equation}", "  \\int_0^{%d} f_{%d}(t)\\,dt = \\sum_{k=1}^{n} \\frac{a_k}{k^2} + \\sqrt{%d}" % (p + 1, p, p + 2), "\\end{equation}", ""]
        elif roll < 0.18:
            out += ["\\begin{itemize}"] + ["  \\item %s" % sentence(rng) for _ in range(rng.randint(2, 5))] + ["\\end{itemize}", ""]
        elif roll < 0.22:
            out += ["\\begin{center}", "\\begin{tabular}{lrr}", "\\hline", "Name & Value & Error \\\\", "\\hline"]
            out += ["%s & %d & %.2f \\\\" % (rng.choice(WORDS), rng.randint(1, 999), rng.random()) for _ in range(rng.randint(3, 6))]
            out += ["\\hline", "\\end{tabular}", "\\end{center}", ""]
        elif roll < 0.27:
            figures.append(figure_file(rng, len(figures) + 1))
            name = "fig%03d" % len(figures)
            out += ["\\begin{figure}[htbp]", "  \\centering", "  \\input{figures/%s}" % name,
                    "  \\caption{%s}" % sentence(rng), "  \\label{fig:%s}" % name, "\\end{figure}", ""]
        elif roll < 0.30:
            out += ["A small picture \\tikz[baseline]\\draw[fill=%s!30] (0,0) circle (0.8ex); sits in this line, %s"
                    % (rng.choice(["red", "blue", "green"]), sentence(rng)), ""]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    chapters = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    rng = random.Random(21)
    for sub in ("chapters", "sections", "figures"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)

    def write(name, text):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)

    write("preamble.tex", "\n".join([
        "\\usepackage{fontspec}",
        "\\usepackage{amsmath}",
        "\\usepackage{tikz}",
        "\\usetikzlibrary{arrows.meta, shadows, patterns, fadings, positioning}",
        "\\usepackage{graphicx}",
        "",
    ]))
    main_lines = ["\\documentclass{book}", "\\input{preamble}", "\\begin{document}", "\\tableofcontents"]
    figures = []
    for c in range(1, chapters + 1):
        main_lines.append("\\include{chapters/ch%02d}" % c)
        chapter = ["\\chapter{Chapter %d}" % c, ""]
        if c % 10 == 1:
            # A fading of its own for every part of ten chapters: LuaTeX writes it as a sheet of
            # its own in the middle of the book, where the chapter starts.
            chapter += ["\\tikzfading[name=fade%d, left color=transparent!%d, right color=transparent!100]" % (c, 10 + c % 80),
                        "\\begin{center}",
                        "\\tikz\\fill[%s, path fading=fade%d] (0,0) rectangle (10,0.4);" % (rng.choice(["blue", "red", "teal"]), c),
                        "\\end{center}", ""]
        chapter += [paragraph(rng), ""]
        for s in range(1, SECTIONS_PER_CHAPTER + 1):
            name = "%02d-%d" % (c, s)
            write(os.path.join("sections", name + ".tex"), section_file(rng, c, s, figures))
            chapter.append("\\input{sections/%s}" % name)
        write(os.path.join("chapters", "ch%02d.tex" % c), "\n".join(chapter) + "\n")
    for i, text in enumerate(figures, 1):
        write(os.path.join("figures", "fig%03d.tex" % i), text)
    main_lines.append("\\end{document}")
    write("main.tex", "\n".join(main_lines) + "\n")
    print("%d chapters, %d sections, %d figures" % (chapters, chapters * SECTIONS_PER_CHAPTER, len(figures)))


if __name__ == "__main__":
    main()
