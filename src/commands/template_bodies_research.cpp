// The research paper template, in English (amsart) and in Arabic.
#include "commands/template_bodies.h"

namespace vellora::bodies {

// English research-article body in the AMS article class. The raw-string delimiter TEX lets the
// LaTeX use quotes, backslashes and parentheses freely, so the text must never contain the
// sequence )TEX". The placeholders {{ENGINE}} (in the first-line program comment) and
// {{LANGUAGE_SETUP}} (after the package list) each appear once. cleveref is loaded after hyperref,
// the order cleveref requires. Every theorem-like environment shares the theorem counter numbered
// within sections, so the lemma in section 2 is 2.2 after definition 2.1. The labels thm:main,
// lem:geometric and eq:geometric, and the bibliography keys banach1922 and granas2003, must be
// renamed together with their \cref, \eqref and \cite uses.
const std::string_view math_article_en = R"TEX(% !TEX program = {{ENGINE}}
% Research article in the AMS style (amsart): title, authors, MSC codes, keywords, abstract.
\documentclass[11pt]{amsart}
\usepackage[margin=2.8cm]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{enumitem}
\usepackage{graphicx}
\usepackage{xcolor}
\usepackage[colorlinks=true,linkcolor=blue!60!black,citecolor=green!40!black]{hyperref}
\usepackage[capitalise]{cleveref}
{{LANGUAGE_SETUP}}

\theoremstyle{plain}
\newtheorem{theorem}{Theorem}[section]
\newtheorem{lemma}[theorem]{Lemma}
\newtheorem{proposition}[theorem]{Proposition}
\newtheorem{corollary}[theorem]{Corollary}
\theoremstyle{definition}
\newtheorem{definition}[theorem]{Definition}
\newtheorem{example}[theorem]{Example}
\theoremstyle{remark}
\newtheorem{remark}[theorem]{Remark}
\numberwithin{equation}{section}

\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\norm}[1]{\left\lVert #1 \right\rVert}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}
\DeclareMathOperator{\supp}{supp}

\begin{document}

\title[Contractions and integral equations]{A fixed point approach to Fredholm integral equations}

\author{Jane Doe}
\address{Department of Mathematics, Example University, 1 University Road, Sample City 12345}
\email{jane.doe@example.edu}

\author{John Smith}
\address{Institute of Applied Analysis, Sample Institute of Technology, 42 Research Park, Model Town 67890}
\email{john.smith@example.org}

\subjclass[2020]{Primary 47H10; Secondary 45B05}
\keywords{Banach fixed point theorem, contraction, Fredholm integral equation}
\date{\today}

\begin{abstract}
We recall the Banach contraction principle and use it to prove that a Fredholm integral
equation of the second kind has a unique continuous solution when its kernel is small.
\end{abstract}

\maketitle

\section{Introduction}
Fixed point theorems are a standard tool for existence results \cite{banach1922,granas2003}.
Our main result, \cref{thm:main}, gives a short proof of a classical statement on integral
equations.

\section{Preliminaries}

\begin{definition}\label{def:contraction}
Let $(X,d)$ be a metric space. A map $T : X \to X$ is a \emph{contraction} if there is
$k \in [0,1)$ such that $d(Tx,Ty) \le k\, d(x,y)$ for all $x, y \in X$.
\end{definition}

\begin{lemma}\label{lem:geometric}
If $T$ is a contraction with constant $k$ and $x_{n+1} = T x_n$, then for all $m > n$
\begin{equation}\label{eq:geometric}
  d(x_m, x_n) \le \frac{k^n}{1-k}\, d(x_1, x_0).
\end{equation}
\end{lemma}

\begin{proof}
By the triangle inequality and $d(x_{j+1}, x_j) \le k^j d(x_1, x_0)$, the distance is bounded
by a geometric series.
\end{proof}

\section{Main result}\label{sec:proof}

\begin{theorem}\label{thm:main}
Every contraction of a complete metric space has a unique fixed point.
\end{theorem}

\begin{proof}
By \cref{lem:geometric} the iterates form a Cauchy sequence; its limit is a fixed point by
continuity, and two fixed points $x, y$ satisfy $d(x,y) \le k\, d(x,y)$, hence $x = y$.
\end{proof}

\begin{corollary}
Let $K \in C([0,1]^2)$, $f \in C([0,1])$ and $\abs{\lambda}\, \norm{K}_\infty < 1$. Then
$x(t) = f(t) + \lambda \int_0^1 K(t,s) x(s)\, \mathrm{d}s$ has a unique solution $x \in C([0,1])$.
\end{corollary}

\begin{remark}
The iterates converge geometrically, with the error bound \eqref{eq:geometric}, and the
solution vanishes outside $\supp f$ when $K = 0$.
\end{remark}

\section*{Acknowledgements}
The authors thank the anonymous referee for helpful comments.

\begin{thebibliography}{9}
\bibitem{banach1922} S. Banach, \emph{Sur les op\'erations dans les ensembles abstraits et leur
application aux \'equations int\'egrales}, Fund. Math. \textbf{3} (1922), 133--181.
\bibitem{granas2003} A. Granas and J. Dugundji, \emph{Fixed Point Theory}, Springer, New York, 2003.
\end{thebibliography}

\end{document}
)TEX";

// Arabic research-article body. The catalogue pairs it with English as a required language because
// the English abstract and the bibliography entry sit in english environments, and the footnote
// address uses \textenglish. The \gappto block after {{LANGUAGE_SETUP}} appends the Arabic names
// for proof, abstract and references to \captionsarabic, so they are reapplied each time Arabic
// captions are selected instead of being overwritten by the language defaults. The MSC codes and
// keywords are plain text inside the abstracts, because the article class has no \subjclass or
// \keywords. The equation label eq:est and thm:main must stay in step with their \eqref and \ref.
const std::string_view math_article_ar = R"TEX(% !TEX program = {{ENGINE}}
% مقال بحثي في الرياضيات — يُترجَم باستعمال XeLaTeX
\documentclass[12pt,a4paper]{article}
\usepackage[margin=2.5cm]{geometry}
\usepackage{amsmath,amssymb,amsthm,mathtools}
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}
% تنبيه: مع الكتابة ثنائية الاتجاه (bidi) لا تحمّل الحزم array أو tabularx
% ولا الحزمة xcolor مع الخيار table.
\usepackage[hidelinks]{hyperref}
{{LANGUAGE_SETUP}}

\theoremstyle{plain}
\newtheorem{theorem}{مبرهنة}[section]
\newtheorem{lemma}[theorem]{توطئة}
\newtheorem{proposition}[theorem]{قضية}
\newtheorem{corollary}[theorem]{نتيجة}
\theoremstyle{definition}
\newtheorem{definition}[theorem]{تعريف}
\newtheorem{example}[theorem]{مثال}
\theoremstyle{remark}
\newtheorem{remark}[theorem]{ملاحظة}

\gappto\captionsarabic{%
  \renewcommand{\proofname}{البرهان}%
  \renewcommand{\abstractname}{ملخص}%
  \renewcommand{\refname}{المراجع}%
}

\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

\title{\textbf{مقاربة بالنقطة الصامدة لمعادلات فريدهولم التكاملية}}
\author{اسم الباحث\thanks{قسم الرياضيات، جامعة المدينة. البريد الإلكتروني: \textenglish{\texttt{author@example.edu}}}}
\date{\today}

\begin{document}
\maketitle

\begin{abstract}
نذكّر بمبدأ التقليص لباناخ ونستعمله لإثبات أن لمعادلة فريدهولم التكاملية من النوع الثاني
حلا مستمرا وحيدا عندما تكون نواتها صغيرة.

\noindent\textbf{الكلمات المفتاحية:} نقطة صامدة، تطبيق مقلص، معادلة تكاملية.
\end{abstract}

\begin{english}
\begin{abstract}
We recall the Banach contraction principle and use it to prove that a Fredholm integral
equation of the second kind has a unique continuous solution when its kernel is small.

\noindent\textbf{Keywords:} fixed point, contraction, integral equation.

\noindent\textbf{MSC 2020:} 47H10, 45B05.
\end{abstract}
\end{english}

\section{مقدمة}
تعد مبرهنات النقطة الصامدة أداة أساسية لإثبات وجود الحلول \cite{banach1922}.

\section{النتائج الرئيسية}

\begin{definition}
نقول إن التطبيق $T : X \to X$ مقلص إذا وجد $k \in [0,1)$ بحيث $d(Tx,Ty) \le k\, d(x,y)$.
\end{definition}

\begin{theorem}\label{thm:main}
كل تطبيق مقلص على فضاء متري تام يقبل نقطة صامدة وحيدة.
\end{theorem}

\begin{proof}
المتتالية $x_{n+1} = T x_n$ تحقق
\begin{equation}\label{eq:est}
  d(x_m, x_n) \le \frac{k^n}{1-k}\, d(x_1, x_0), \qquad m > n,
\end{equation}
فهي متتالية كوشي، ونهايتها نقطة صامدة وحيدة.
\end{proof}

\begin{remark}
تعطي المتراجحة~\eqref{eq:est} سرعة التقارب نحو النقطة الصامدة.
\end{remark}

\section{خاتمة}
تبين المبرهنة~\ref{thm:main} قوة مبدأ التقليص في دراسة المعادلات التكاملية.

\begin{thebibliography}{9}
\bibitem{banach1922}
\begin{english}
S. Banach, \emph{Sur les opérations dans les ensembles abstraits et leur application aux
équations intégrales}, Fund. Math. \textbf{3} (1922), 133--181.
\end{english}
\end{thebibliography}

\end{document}
)TEX";

}  // namespace vellora::bodies
