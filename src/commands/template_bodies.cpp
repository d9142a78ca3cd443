// The built-in templates written for any language: their texts come from localized placeholders.
#include "commands/template_bodies.h"

namespace vellora::bodies {

// The smallest template: an article with page geometry, AMS math, graphics and hyperlinks, and a
// single localized paragraph, {{S:body_text}}, as its whole body. Each text here is a raw string
// with the delimiter TEX. LaTeX's braces, backslashes and quotes therefore stay literal, and the
// only sequence a body must never contain is the closing )TEX".
const std::string_view blank = R"TEX(% !TEX program = {{ENGINE}}
\documentclass[12pt,a4paper]{article}
\usepackage[margin=2.5cm]{geometry}
\usepackage{amsmath,amssymb}
\usepackage{graphicx}
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}

\begin{document}

{{S:body_text}}

\end{document}
)TEX";

// In \title{{{S:title}}} and the lines like it, the outer braces are the LaTeX argument and the
// inner pair opens the placeholder, so after substitution the line reads \title{...}. The article
// class has no chapters, so its theorem block is requested with {{THEOREMS:section}}.
const std::string_view article = R"TEX(% !TEX program = {{ENGINE}}
% {{S:template_article}}
\documentclass[12pt,a4paper]{article}
\usepackage[margin=2.5cm]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}

{{THEOREMS:section}}

\title{{{S:title}}}
\author{{{S:author}}}
\date{\today}

\begin{document}
\maketitle

\begin{abstract}
{{S:abstract_text}}
\end{abstract}

\section{{{S:introduction}}}
{{S:intro_text}}

\section{{{S:main_results}}}
\begin{definition}\label{def:contraction}
{{S:def_text}}
\end{definition}

\begin{theorem}\label{thm:main}
{{S:thm_text}}
\end{theorem}

\begin{proof}
{{S:proof_text}}
\end{proof}

\begin{equation}\label{eq:main}
  \int_0^1 x^n \,\mathrm{d}x = \frac{1}{n+1}, \qquad n \in \mathbb{N}.
\end{equation}

\section{{{S:conclusion}}}
{{S:conclusion_text}}

\end{document}
)TEX";

// The report class splits the body with \chapter, so its theorem block is requested with
// {{THEOREMS:chapter}}. {{S:main_results}} appears twice, as a chapter title and as a section
// inside it, so one localized string serves both headings.
const std::string_view report = R"TEX(% !TEX program = {{ENGINE}}
% {{S:template_report}}
\documentclass[12pt,a4paper]{report}
\usepackage[margin=2.5cm]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}

{{THEOREMS:chapter}}

\title{{{S:title}}}
\author{{{S:author}}}
\date{\today}

\begin{document}
\hypersetup{pageanchor=false}% the title page and the page after it are both page 1
\maketitle
\hypersetup{pageanchor=true}
\tableofcontents

\chapter{{{S:introduction}}}
{{S:intro_text}}

\chapter{{{S:main_results}}}
\section{{{S:definitions}}}
\begin{definition}
{{S:def_text}}
\end{definition}

\section{{{S:main_results}}}
\begin{theorem}\label{thm:main}
{{S:thm_text}}
\end{theorem}

\begin{proof}
{{S:proof_text}}
\end{proof}

\chapter{{{S:conclusion}}}
{{S:conclusion_text}}

\end{document}
)TEX";

// \frontmatter gives the title and contents pages roman numbers, and \mainmatter restarts arabic
// numbering for the part and chapters. \backmatter makes the conclusion an unnumbered chapter.
const std::string_view book = R"TEX(% !TEX program = {{ENGINE}}
% {{S:template_book}}
\documentclass[12pt,a4paper]{book}
\usepackage[margin=2.5cm,headheight=15pt]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}

{{THEOREMS:chapter}}

\title{{{S:title}}}
\author{{{S:author}}}
\date{\today}

\begin{document}

\frontmatter
\maketitle
\tableofcontents

\mainmatter
\part{{{S:part_one}}}

\chapter{{{S:introduction}}}
{{S:intro_text}}

\chapter{{{S:main_results}}}
\begin{definition}
{{S:def_text}}
\end{definition}

\begin{theorem}
{{S:thm_text}}
\end{theorem}

\begin{proof}
{{S:proof_text}}
\end{proof}

\backmatter
\chapter{{{S:conclusion}}}
{{S:conclusion_text}}

\end{document}
)TEX";

// Beamer numbers its own theorem environments here, so this body uses no {{THEOREMS:...}}
// placeholder. \item<2-> shows the integral only from the frame's second overlay on, so the
// introduction frame produces two slides.
const std::string_view beamer = R"TEX(% !TEX program = {{ENGINE}}
% {{S:template_beamer}}
\documentclass[11pt,aspectratio=169]{beamer}
\usetheme{Madrid}
\setbeamertemplate{navigation symbols}{}
\setbeamertemplate{theorems}[numbered]
% With Arabic: polyglossia adjusts the tables of bidi before beamer wraps them.
\DeclareHookRule{begindocument}{beamerbasecolor}{after}{polyglossia}
\usepackage{amsmath,amssymb,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
{{LANGUAGE_SETUP}}

\title{{{S:title}}}
\author{{{S:author}}}
\institute{{{S:institution}}}
\date{\today}

\begin{document}

\begin{frame}
  \titlepage
\end{frame}

\begin{frame}{{{S:outline}}}
  \tableofcontents
\end{frame}

\section{{{S:introduction}}}
\begin{frame}{{{S:introduction}}}
  \begin{itemize}
    \item {{S:intro_text}}
    \item<2-> $\displaystyle \int_0^1 x^n \,\mathrm{d}x = \frac{1}{n+1}$
  \end{itemize}
\end{frame}

\section{{{S:main_results}}}
\begin{frame}{{{S:main_results}}}
  \begin{definition}
    {{S:def_text}}
  \end{definition}
  \begin{theorem}
    {{S:thm_text}}
  \end{theorem}
\end{frame}

\section{{{S:conclusion}}}
\begin{frame}{{{S:conclusion}}}
  \begin{block}{{{S:conclusion}}}
    {{S:conclusion_text}}
  \end{block}
\end{frame}

\begin{frame}
  \centering
  {\Large {{S:thanks}}}
\end{frame}

\end{document}
)TEX";

}  // namespace vellora::bodies
