// Teaching and presentation templates written in one language: the exercise sheet (Arabic),
// the lecture notes and the defense slides (French).
#include "commands/template_bodies.h"

namespace vellora::bodies {

// Arabic exercise sheet, listed in the catalogue as its only variant with no other required
// language. The \solutionstrue line must come before the \ifsolutions block, because that block is
// evaluated once, at that point, to decide how solution is defined. When the switch is true,
// solution is a titled block ending in a black square. When it is false, \excludecomment from the
// comment package drops every solution body from the output. The exercise environment uses
// \refstepcounter so \label works. Its \detokenize test prints the parenthesised title only when
// the optional argument is non-empty: the first exercise gives a numbered heading with its title,
// the third gives the number alone. headheight=22pt leaves room for the fancyhdr header.
const std::string_view exercises_ar = R"TEX(% !TEX program = {{ENGINE}}
% سلسلة تمارين — يُترجَم هذا الملف باستعمال XeLaTeX
% لنسخة الطالب دون حلول: استبدل \solutionstrue بـ \solutionsfalse أدناه فتختفي الحلول.
\documentclass[12pt,a4paper]{article}
\usepackage[top=1.8cm,bottom=1.8cm,left=2cm,right=2cm,headheight=22pt]{geometry}
\usepackage{amsmath,amssymb,mathtools}
\usepackage{enumitem}
\usepackage{comment}
\usepackage{xcolor}
\usepackage{fancyhdr}
% تنبيه: مع الكتابة ثنائية الاتجاه (bidi) لا تحمّل الحزم array أو tabularx
% ولا الحزمة xcolor مع الخيار table.
{{LANGUAGE_SETUP}}

\definecolor{primary}{RGB}{20,80,140}
\setlength{\parindent}{0pt}

% ---- إظهار الحلول أو إخفاؤها ----
\newif\ifsolutions
\solutionstrue

% ---- التمارين ----
\newcounter{exercise}
\newenvironment{exercise}[1][]{%
  \refstepcounter{exercise}\par\bigskip
  {\large\bfseries\color{primary}تمرين \theexercise\if\relax\detokenize{#1}\relax\else\ (#1)\fi}\par\smallskip
}{\par}

\ifsolutions
  \newenvironment{solution}{%
    \par\smallskip{\bfseries\color{primary}الحل:}\par
  }{\hfill$\blacksquare$\par}
\else
  \excludecomment{solution}
\fi

\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

% ---- رأس الصفحة وتذييلها ----
\pagestyle{fancy}
\fancyhf{}
\fancyhead[R]{\small جامعة المدينة -- قسم الرياضيات}
\fancyhead[L]{\small السنة الأولى ليسانس -- 2025/2026}
\fancyfoot[C]{\thepage}

\begin{document}

\begin{center}
  {\large\bfseries التحليل 1}\par\smallskip
  {\Large\bfseries\color{primary}سلسلة التمارين رقم 2: المتتاليات العددية}\par\smallskip
  \rule{\linewidth}{0.8pt}
\end{center}

\begin{exercise}[التقارب]
ادرس تقارب المتتاليات التالية:
\begin{enumerate}[label=\arabic*)]
  \item $u_n = \dfrac{2n+1}{n+3}$،
  \item $v_n = \dfrac{(-1)^n}{n+1}$،
  \item $w_n = \sqrt{n+1} - \sqrt{n}$.
\end{enumerate}
\end{exercise}

\begin{solution}
\begin{enumerate}[label=\arabic*)]
  \item $u_n = \dfrac{2 + 1/n}{1 + 3/n} \to 2$.
  \item $\abs{v_n} \le \dfrac{1}{n+1} \to 0$ إذن $v_n \to 0$.
  \item $w_n = \dfrac{1}{\sqrt{n+1} + \sqrt{n}} \to 0$.
\end{enumerate}
\end{solution}

\begin{exercise}[متتالية تراجعية]
نعرف المتتالية $(u_n)$ بـ $u_0 = 1$ و$u_{n+1} = \sqrt{2 + u_n}$ من أجل كل $n \in \N$.
\begin{enumerate}[label=\arabic*)]
  \item برهن بالتراجع أن $1 \le u_n \le 2$ من أجل كل $n$.
  \item بيّن أن $(u_n)$ متزايدة.
  \item استنتج أنها متقاربة واحسب نهايتها.
\end{enumerate}
\end{exercise}

\begin{solution}
\begin{enumerate}[label=\arabic*)]
  \item $u_0 = 1$، وإذا كان $1 \le u_n \le 2$ فإن $\sqrt{3} \le u_{n+1} \le 2$.
  \item $u_{n+1}^2 - u_n^2 = (2 - u_n)(1 + u_n) \ge 0$.
  \item متزايدة ومحدودة من الأعلى فهي متقاربة، ونهايتها $\ell$ تحقق $\ell = \sqrt{2 + \ell}$ أي $\ell = 2$.
\end{enumerate}
\end{solution}

\begin{exercise}
لتكن $f : \R \to \R$ دالة مستمرة تحقق $f(x + y) = f(x) + f(y)$ من أجل كل $x, y \in \R$.
بيّن أنه يوجد $a \in \R$ بحيث $f(x) = a x$ من أجل كل $x$.
\end{exercise}

\begin{solution}
نضع $a = f(1)$. نبرهن أن $f(n) = a n$ ثم $f(r) = a r$ من أجل كل عدد ناطق $r$، ثم نستعمل
الاستمرار وكثافة $\mathbb{Q}$ في $\R$.
\end{solution}

\end{document}
)TEX";

// French lecture notes built on tcolorbox boxes. The mathbox style takes one colour argument:
// mathbox=blue gives a blue!6 background, a blue!75!black title and a 3pt blue left rule.
// \newtcbtheorem prefixes each box label with its last argument, so the theorem with key monotone
// is labelled thm:monotone, the name the remark's \ref uses. Definition, example and proposition
// reuse the theorem counter numbered within chapters. In chapter 1 the order gives definition 1.1,
// example 1.2, theorem 1.3 and proposition 1.4. The remark is an unnumbered amsthm theorem, not a
// box. The TikZ babel library is loaded because French active punctuation would otherwise break
// TikZ and pgfplots syntax. The \chaptermark override leaves only the chapter title in \leftmark
// for the right header.
const std::string_view lecture_notes_fr = R"TEX(% !TEX program = {{ENGINE}}
\documentclass[11pt,a4paper]{report}
\usepackage[margin=2.3cm,headheight=15pt]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{enumitem}
\usepackage{graphicx}
\usepackage{fancyhdr}
\usepackage{pgfplots}
\pgfplotsset{compat=1.18}
\usetikzlibrary{babel}
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}
% tcolorbox after the languages: its listings library must follow babel's French.
\usepackage[most]{tcolorbox}

% ---- Encadrés mathématiques ----
\tcbset{
  mathbox/.style={
    enhanced, breakable, sharp corners, frame hidden,
    borderline west={3pt}{0pt}{#1},
    colback=#1!6, coltitle=#1!75!black,
    fonttitle=\bfseries, attach title to upper, after title={.\ },
  }
}
\newtcbtheorem[number within=chapter]{theorem}{Théorème}{mathbox=blue}{thm}
\newtcbtheorem[use counter from=theorem]{proposition}{Proposition}{mathbox=blue}{prop}
\newtcbtheorem[use counter from=theorem]{definition}{Définition}{mathbox=green!50!black}{def}
\newtcbtheorem[use counter from=theorem]{example}{Exemple}{mathbox=orange}{ex}
\theoremstyle{remark}
\newtheorem*{remark}{Remarque}

\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

% ---- En-têtes ----
\pagestyle{fancy}
\fancyhf{}
\renewcommand{\chaptermark}[1]{\markboth{#1}{}}
\fancyhead[L]{\small Analyse 1}
\fancyhead[R]{\small\leftmark}
\fancyfoot[C]{\thepage}

\title{Analyse 1 \\ \large Notes de cours}
\author{Prénom Nom}
\date{Année universitaire 2025/2026}

\begin{document}
\hypersetup{pageanchor=false}% the title page and the page after it are both page 1
\maketitle
\hypersetup{pageanchor=true}
\tableofcontents

\chapter{Suites numériques}

\section{Définitions}

\begin{definition}{Suite convergente}{convergence}
Une suite réelle $(u_n)$ converge vers $\ell \in \R$ si
$\forall \varepsilon > 0,\ \exists N \in \N,\ \forall n \ge N,\ \abs{u_n - \ell} < \varepsilon$.
\end{definition}

\begin{example}{}{inverse}
La suite $u_n = 1/n$ converge vers $0$ : il suffit de prendre $N > 1/\varepsilon$.
\end{example}

\section{Résultats fondamentaux}

\begin{theorem}{Limite monotone}{monotone}
Toute suite croissante et majorée converge vers sa borne supérieure.
\end{theorem}

\begin{proof}
Soit $\ell = \sup_n u_n$. Pour $\varepsilon > 0$, il existe $N$ tel que $u_N > \ell - \varepsilon$ ;
par croissance, $\ell - \varepsilon < u_n \le \ell$ pour tout $n \ge N$.
\end{proof}

\begin{proposition}{Unicité de la limite}{unicite}
Une suite convergente admet une seule limite.
\end{proposition}

\begin{remark}
Le théorème~\ref{thm:monotone} ne donne pas la valeur de la limite, seulement son existence.
\end{remark}

\section{Illustration}

\begin{center}
\begin{tikzpicture}
  \begin{axis}[
    width=0.7\linewidth, height=5.5cm,
    xlabel={$n$}, ylabel={$u_n = 1/n$},
    xmin=0, xmax=16, ymin=-0.1, ymax=1.1,
    grid=major,
  ]
    \addplot[only marks, mark=*, blue, samples at={1,2,...,15}] {1/x};
    \addplot[dashed, gray, samples=2, domain=0:16] {0};
  \end{axis}
\end{tikzpicture}
\end{center}

\chapter{Fonctions continues}

\begin{theorem}{Valeurs intermédiaires}{tvi}
Si $f : [a,b] \to \R$ est continue et $f(a) f(b) < 0$, il existe $c \in \,]a,b[$ tel que $f(c) = 0$.
\end{theorem}

\end{document}
)TEX";

// French Beamer defense slides in 16:9. The TikZ babel library is loaded before {{LANGUAGE_SETUP}}
// so French active characters do not break the TikZ picture. \AtBeginSection inserts an outline
// frame with the current section highlighted before each section's slides, in addition to the full
// outline frame after the title. The \texorpdfstring wrapper keeps the supervisor line out of the
// PDF author metadata. \item<2-> and \pause each split their frame into two overlays. In the plot,
// cos(\x r) marks the argument as radians, because TikZ trigonometry works in degrees. In math
// mode the decimal comma is written {,} so no space follows it. The table needs booktabs for its
// rules.
const std::string_view defense_fr = R"TEX(% !TEX program = {{ENGINE}}
\documentclass[11pt,aspectratio=169]{beamer}
\usepackage{amsmath,amssymb,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{tikz}
\usetikzlibrary{babel}
{{LANGUAGE_SETUP}}

\usetheme{Madrid}
\usecolortheme{beaver}
\setbeamertemplate{navigation symbols}{}
\setbeamertemplate{theorems}[numbered]

\newcommand{\R}{\mathbb{R}}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

\title[Point fixe de Banach]{Le théorème du point fixe de Banach}
\subtitle{et son application aux équations intégrales}
\author[P. Nom]{Prénom Nom\texorpdfstring{ \\ {\small Encadrant : Dr. Prénom Nom}}{}}
\institute[Univ. de la Ville]{Département de Mathématiques \\ Université de la Ville}
\date{Soutenance de master -- juin 2026}

\AtBeginSection[]{
  \begin{frame}{Plan}
    \tableofcontents[currentsection]
  \end{frame}
}

\begin{document}

\begin{frame}
  \titlepage
\end{frame}

\begin{frame}{Plan}
  \tableofcontents
\end{frame}

\section{Introduction}

\begin{frame}{Contexte et motivation}
  \begin{itemize}
    \item On cherche $x \in C([0,1])$ tel que
      \[ x(t) = f(t) + \lambda \int_0^1 K(t,s)\, x(s)\, \mathrm{d}s. \]
    \item Outil : le principe de contraction de Banach.
    \item<2-> Objectif : existence, unicité et approximation de la solution.
  \end{itemize}
\end{frame}

\section{Résultats principaux}

\begin{frame}{Théorème de Banach}
  \begin{definition}
    $T : X \to X$ est contractante s'il existe $k \in [0,1)$ tel que
    $d(Tx, Ty) \le k\, d(x,y)$.
  \end{definition}
  \pause
  \begin{theorem}
    Si $(X,d)$ est complet et $T$ contractante, $T$ admet un unique point fixe $x^*$ et
    \[ d(x_n, x^*) \le \frac{k^n}{1-k}\, d(x_1, x_0). \]
  \end{theorem}
\end{frame}

\begin{frame}{Illustration numérique : $x_{n+1} = \cos x_n$}
  \begin{columns}
    \begin{column}{0.4\textwidth}
      \centering
      \begin{tabular}{cc}
        \toprule
        $n$ & $x_n$ \\
        \midrule
        0 & 1,0000 \\
        1 & 0,5403 \\
        2 & 0,8576 \\
        3 & 0,6543 \\
        \bottomrule
      \end{tabular}
    \end{column}
    \begin{column}{0.55\textwidth}
      \centering
      \begin{tikzpicture}[scale=2.2]
        \draw[->] (0,0) -- (1.6,0) node[right] {$x$};
        \draw[->] (0,0) -- (0,1.2);
        \draw[blue, thick, domain=0:1.5, samples=40] plot (\x, {cos(\x r)}) node[right] {$\cos x$};
        \draw[red, thick] (0,0) -- (1.15,1.15) node[right] {$y = x$};
        \fill (0.739,0.739) circle (0.8pt);
        \draw[dashed] (0.739,0.739) -- (0.739,0) node[below] {$x^* \approx 0{,}739$};
      \end{tikzpicture}
    \end{column}
  \end{columns}
\end{frame}

\section{Conclusion}

\begin{frame}{Conclusion}
  \begin{block}{Résultat}
    L'équation intégrale admet une unique solution continue lorsque $\abs{\lambda}\, \max \abs{K} < 1$.
  \end{block}
  \begin{alertblock}{Perspectives}
    Équations non linéaires, opérateurs de Volterra, estimations d'erreur numériques.
  \end{alertblock}
\end{frame}

\begin{frame}
  \centering
  {\Huge Merci de votre attention}
\end{frame}

\end{document}
)TEX";

}  // namespace vellora::bodies
