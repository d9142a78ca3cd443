// The master's thesis template: a main file, a title page and four chapter files, in Arabic,
// French and English.
#include "commands/template_bodies.h"

namespace vellora::bodies {

const MemoireBodies memoire_ar = {
R"TEX(% !TEX program = {{ENGINE}}
% =====================================================================
%  مذكرة ماستر في الرياضيات
%  الملف الرئيسي: main.tex
%  الفصول في المجلد chapters/ وصفحة الغلاف في titlepage.tex
%  يُترجَم هذا الملف باستعمال XeLaTeX
% =====================================================================
\documentclass[12pt,a4paper,oneside]{report}

% ----------------------- هندسة الصفحة -----------------------
\usepackage[top=2.5cm,bottom=2.5cm,left=2.5cm,right=3cm,headheight=22pt]{geometry}

% ----------------------- الرياضيات -----------------------
\usepackage{amsmath,amssymb,amsthm,mathtools}

% ----------------------- الجداول والصور والقوائم -----------------------
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}
% تنبيه: مع الكتابة ثنائية الاتجاه (bidi) لا تحمّل الحزم array أو tabularx
% ولا الحزمة xcolor مع الخيار table.

% ----------------------- التنسيق -----------------------
\usepackage{setspace}
\usepackage{fancyhdr}
\usepackage{xcolor}
\usepackage[hidelinks]{hyperref}

% ----------------------- اللغات والخطوط -----------------------
{{LANGUAGE_SETUP}}

\onehalfspacing

% ----------------------- بيئات المبرهنات -----------------------
\theoremstyle{plain}
\newtheorem{theorem}{مبرهنة}[chapter]
\newtheorem{lemma}[theorem]{توطئة}
\newtheorem{proposition}[theorem]{قضية}
\newtheorem{corollary}[theorem]{نتيجة}
\theoremstyle{definition}
\newtheorem{definition}[theorem]{تعريف}
\newtheorem{example}[theorem]{مثال}
\theoremstyle{remark}
\newtheorem{remark}[theorem]{ملاحظة}

\gappto\captionsarabic{%
  \renewcommand{\chaptername}{الفصل}%
  \renewcommand{\proofname}{البرهان}%
  \renewcommand{\contentsname}{فهرس المحتويات}%
  \renewcommand{\bibname}{قائمة المراجع}%
}

% ----------------------- اختصارات -----------------------
\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\Z}{\mathbb{Z}}
\newcommand{\Q}{\mathbb{Q}}
\newcommand{\C}{\mathbb{C}}
\newcommand{\norm}[1]{\left\lVert #1 \right\rVert}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

% ----------------------- رأس الصفحة وتذييلها -----------------------
\pagestyle{fancy}
\fancyhf{}
\fancyhead[R]{\small\leftmark}
\fancyfoot[C]{\thepage}
\renewcommand{\headrulewidth}{0.4pt}

\begin{document}

\hypersetup{pageanchor=false}% the title page and the page after it are both page 1
\input{titlepage}
\hypersetup{pageanchor=true}

\pagenumbering{roman}

\chapter*{إهداء}
\addcontentsline{toc}{chapter}{إهداء}
إلى والديّ الكريمين، وإلى كل من علّمني حرفا.

\chapter*{شكر وتقدير}
\addcontentsline{toc}{chapter}{شكر وتقدير}
أتقدم بخالص الشكر إلى الأستاذ المشرف على توجيهاته القيّمة، وإلى أعضاء لجنة المناقشة
على قبولهم تقييم هذا العمل.

\chapter*{ملخص}
\addcontentsline{toc}{chapter}{ملخص}
ندرس في هذه المذكرة مبرهنة النقطة الصامدة لباناخ في الفضاءات المترية التامة، ونطبقها
لإثبات وجود ووحدانية حل معادلة تكاملية من نوع فريدهولم.

\noindent\textbf{الكلمات المفتاحية:} فضاء متري تام، تطبيق مقلص، نقطة صامدة، معادلة تكاملية.

\begin{english}
\section*{Abstract}
In this thesis we study the Banach fixed point theorem in complete metric spaces and apply it
to prove the existence and uniqueness of the solution of a Fredholm integral equation.

\noindent\textbf{Keywords:} complete metric space, contraction, fixed point, integral equation.
\end{english}

\tableofcontents

\clearpage
\pagenumbering{arabic}

\input{chapters/introduction}
\input{chapters/chapter1}
\input{chapters/chapter2}
\input{chapters/conclusion}

\begin{thebibliography}{9}
\addcontentsline{toc}{chapter}{قائمة المراجع}
\bibitem{kreyszig}
\begin{english}
E. Kreyszig, \emph{Introductory Functional Analysis with Applications}, Wiley, 1978.
\end{english}
\bibitem{brezis}
\begin{english}
H. Brezis, \emph{Functional Analysis, Sobolev Spaces and Partial Differential Equations}, Springer, 2011.
\end{english}
\bibitem{rudin}
\begin{english}
W. Rudin, \emph{Functional Analysis}, 2nd ed., McGraw-Hill, 1991.
\end{english}
\end{thebibliography}

\end{document}
)TEX",
R"TEX(\begin{titlepage}
\centering
{\large الجمهورية الجزائرية الديمقراطية الشعبية\par}
{\large وزارة التعليم العالي والبحث العلمي\par}
\vspace{0.6cm}
{\Large جامعة المدينة\par}
{كلية العلوم الدقيقة\par}
{قسم الرياضيات\par}
\vspace{1cm}
{\large مذكرة مقدمة لنيل شهادة الماستر في الرياضيات\par}
{تخصص: التحليل الدالي\par}
\vspace{1cm}
\rule{\linewidth}{1pt}\par
\vspace{0.4cm}
{\huge\bfseries مبرهنة النقطة الصامدة لباناخ وتطبيقاتها\par}
\vspace{0.4cm}
\rule{\linewidth}{1pt}\par
\vspace{1cm}
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{من إعداد الطالب:}\par
فلان بن فلان
\end{minipage}\hfill
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{تحت إشراف:}\par
د. أستاذ مشرف
\end{minipage}
\vfill
{نوقشت أمام لجنة المناقشة المكوّنة من:\par}
\vspace{0.3cm}
\begin{tabular}{|c|c|c|c|}
\hline
\textbf{الاسم واللقب} & \textbf{الرتبة} & \textbf{المؤسسة} & \textbf{الصفة} \\
\hline
أستاذ أول & أستاذ التعليم العالي & جامعة المدينة & رئيسا \\
\hline
أستاذ مشرف & أستاذ محاضر أ & جامعة المدينة & مشرفا \\
\hline
أستاذ ثان & أستاذ محاضر ب & جامعة المدينة & ممتحنا \\
\hline
\end{tabular}
\vfill
{\large السنة الجامعية 2025/2026\par}
\end{titlepage}
)TEX",
R"TEX(\chapter*{مقدمة عامة}
\addcontentsline{toc}{chapter}{مقدمة عامة}
\markboth{مقدمة عامة}{مقدمة عامة}

تحتل نظرية النقطة الصامدة مكانة مركزية في التحليل الدالي، إذ تسمح بإثبات وجود حلول
لمعادلات كثيرة دون حسابها صراحة \cite{kreyszig}. تنتظم هذه المذكرة كما يلي:
\begin{itemize}
  \item نعرض في الفصل~\ref{ch:prelim} المفاهيم الأساسية للفضاءات المترية والمنظمة؛
  \item ونبرهن في الفصل~\ref{ch:banach} مبرهنة باناخ ونطبقها على معادلة تكاملية.
\end{itemize}
)TEX",
R"TEX(\chapter{مفاهيم أولية}\label{ch:prelim}

\section{الفضاءات المترية}

\begin{definition}\label{def:metric}
لتكن $X$ مجموعة غير خالية. نسمي مسافة على $X$ كل تطبيق $d : X \times X \to \R_+$
يحقق من أجل كل $x, y, z \in X$:
\begin{enumerate}[label=(\roman*)]
  \item $d(x,y) = 0 \iff x = y$،
  \item $d(x,y) = d(y,x)$،
  \item $d(x,z) \le d(x,y) + d(y,z)$.
\end{enumerate}
\end{definition}

\begin{example}
التطبيق $d(x,y) = \abs{x-y}$ مسافة على $\R$.
\end{example}

\begin{definition}
نقول إن المتتالية $(x_n)$ من $X$ متتالية كوشي إذا كان
\begin{equation}\label{eq:cauchy}
  \forall \varepsilon > 0,\ \exists N \in \N,\ \forall m, n \ge N : \quad d(x_m, x_n) < \varepsilon .
\end{equation}
ونقول إن الفضاء $(X,d)$ تام إذا كانت كل متتالية كوشي فيه متقاربة.
\end{definition}

\section{الفضاءات المنظمة}

\begin{definition}
ليكن $E$ فضاء شعاعيا على $\R$. نسمي نظيما على $E$ كل تطبيق $\norm{\cdot} : E \to \R_+$
يحقق $\norm{x} = 0 \iff x = 0$ و$\norm{\lambda x} = \abs{\lambda}\,\norm{x}$
و$\norm{x+y} \le \norm{x} + \norm{y}$.
\end{definition}

\begin{proposition}\label{prop:norm-metric}
إذا كان $(E, \norm{\cdot})$ فضاء منظما فإن $d(x,y) = \norm{x-y}$ مسافة على $E$.
\end{proposition}

\begin{proof}
الخاصيتان الأولى والثانية مباشرتان، والمتراجحة المثلثية تنتج من
$\norm{x-z} \le \norm{x-y} + \norm{y-z}$.
\end{proof}

\begin{remark}
نسمي فضاء باناخ كل فضاء منظم تام بالنسبة للمسافة المعرفة في القضية~\ref{prop:norm-metric}.
\end{remark}
)TEX",
R"TEX(\chapter{مبرهنة النقطة الصامدة لباناخ}\label{ch:banach}

\section{المبرهنة}

\begin{definition}
نقول إن التطبيق $T : X \to X$ مقلص إذا وجد $k \in [0,1)$ بحيث
$d(Tx, Ty) \le k\, d(x,y)$ من أجل كل $x, y \in X$.
\end{definition}

\begin{theorem}\label{thm:banach}
ليكن $(X,d)$ فضاء متريا تاما و$T : X \to X$ تطبيقا مقلصا. عندئذ يقبل $T$ نقطة صامدة
وحيدة $x^*$، وكل متتالية $x_{n+1} = T x_n$ تتقارب نحو $x^*$.
\end{theorem}

\begin{proof}
من أجل $m > n$ لدينا
\begin{align*}
  d(x_m, x_n) &\le d(x_m, x_{m-1}) + \dots + d(x_{n+1}, x_n) \\
              &\le (k^{m-1} + \dots + k^n)\, d(x_1, x_0) \le \frac{k^n}{1-k}\, d(x_1, x_0),
\end{align*}
إذن $(x_n)$ متتالية كوشي، فهي متقاربة نحو نقطة $x^*$ تحقق $T x^* = x^*$ لأن $T$ مستمر.
إذا كانت $y^*$ نقطة صامدة أخرى فإن $d(x^*, y^*) \le k\, d(x^*, y^*)$ ومنه $x^* = y^*$.
\end{proof}

\begin{corollary}
من أجل كل $n \in \N$ لدينا $d(x_n, x^*) \le \dfrac{k^n}{1-k}\, d(x_1, x_0)$.
\end{corollary}

\section{تطبيق على معادلة تكاملية}

نعتبر معادلة فريدهولم
\begin{equation}\label{eq:fredholm}
  x(t) = f(t) + \lambda \int_0^1 K(t,s)\, x(s)\, \mathrm{d}s, \qquad t \in [0,1].
\end{equation}

\begin{proposition}
إذا كانت $f$ و$K$ مستمرتين و$\abs{\lambda}\, \max \abs{K} < 1$ فإن للمعادلة~\eqref{eq:fredholm}
حلا وحيدا في $C([0,1])$.
\end{proposition}

\begin{proof}
التطبيق المعرف بالطرف الأيمن للمعادلة~\eqref{eq:fredholm} مقلص على الفضاء التام
$C([0,1])$ المزود بنظيم الحد الأعلى، فنطبق المبرهنة~\ref{thm:banach}.
\end{proof}

يبين الجدول~\ref{tab:iterates} الحدود الأولى للمتتالية $x_{n+1} = \cos x_n$ انطلاقا من $x_0 = 1$.

\begin{table}[htbp]
\centering
\caption{الحدود الأولى للمتتالية $x_{n+1} = \cos x_n$}\label{tab:iterates}
\begin{tabular}{cc}
\toprule
$n$ & $x_n$ \\
\midrule
0 & 1.0000 \\
1 & 0.5403 \\
2 & 0.8576 \\
3 & 0.6543 \\
\bottomrule
\end{tabular}
\end{table}
)TEX",
R"TEX(\chapter*{خاتمة عامة}
\addcontentsline{toc}{chapter}{خاتمة عامة}
\markboth{خاتمة عامة}{خاتمة عامة}

عرضنا في هذه المذكرة مبرهنة باناخ وأحد تطبيقاتها، ويمكن تعميم هذه النتائج إلى تطبيقات
غير خطية وفضاءات أعم.
)TEX",
};

const MemoireBodies memoire_fr = {
R"TEX(% !TEX program = {{ENGINE}}
% =====================================================================
%  Mémoire de master en mathématiques
%  Fichier principal : main.tex
%  Chapitres dans le dossier chapters/, page de titre dans titlepage.tex
% =====================================================================
\documentclass[12pt,a4paper,oneside]{report}

% ----------------------- Mise en page -----------------------
\usepackage[top=2.5cm,bottom=2.5cm,left=3cm,right=2.5cm,headheight=15pt]{geometry}

% ----------------------- Mathématiques -----------------------
\usepackage{amsmath,amssymb,amsthm,mathtools}

% ----------------------- Tableaux, figures, listes -----------------------
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}

% ----------------------- Présentation -----------------------
\usepackage{setspace}
\usepackage{fancyhdr}
\usepackage{xcolor}
\usepackage[hidelinks]{hyperref}

% ----------------------- Langues -----------------------
{{LANGUAGE_SETUP}}

\onehalfspacing

% ----------------------- Théorèmes -----------------------
\theoremstyle{plain}
\newtheorem{theorem}{Théorème}[chapter]
\newtheorem{lemma}[theorem]{Lemme}
\newtheorem{proposition}[theorem]{Proposition}
\newtheorem{corollary}[theorem]{Corollaire}
\theoremstyle{definition}
\newtheorem{definition}[theorem]{Définition}
\newtheorem{example}[theorem]{Exemple}
\theoremstyle{remark}
\newtheorem{remark}[theorem]{Remarque}

% ----------------------- Raccourcis -----------------------
\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\Z}{\mathbb{Z}}
\newcommand{\C}{\mathbb{C}}
\newcommand{\norm}[1]{\left\lVert #1 \right\rVert}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

% ----------------------- En-têtes et pieds de page -----------------------
\pagestyle{fancy}
\fancyhf{}
\renewcommand{\chaptermark}[1]{\markboth{#1}{}}
\fancyhead[L]{\small\leftmark}
\fancyfoot[C]{\thepage}
\renewcommand{\headrulewidth}{0.4pt}

\begin{document}

\hypersetup{pageanchor=false}% the title page and the page after it are both page 1
\input{titlepage}
\hypersetup{pageanchor=true}

\pagenumbering{roman}

\chapter*{Dédicace}
\addcontentsline{toc}{chapter}{Dédicace}
À mes parents, et à tous ceux qui m'ont appris à aimer les mathématiques.

\chapter*{Remerciements}
\addcontentsline{toc}{chapter}{Remerciements}
Je remercie mon encadrant pour ses conseils, ainsi que les membres du jury d'avoir accepté
d'évaluer ce travail.

\chapter*{Résumé}
\addcontentsline{toc}{chapter}{Résumé}
Nous étudions le théorème du point fixe de Banach dans les espaces métriques complets et
l'appliquons à une équation intégrale de Fredholm.

\noindent\textbf{Mots-clés :} espace métrique complet, contraction, point fixe, équation intégrale.

\begin{otherlanguage}{english}
\section*{Abstract}
We study the Banach fixed point theorem in complete metric spaces and apply it to a Fredholm
integral equation.

\noindent\textbf{Keywords:} complete metric space, contraction, fixed point, integral equation.
\end{otherlanguage}

\tableofcontents

\clearpage
\pagenumbering{arabic}

\input{chapters/introduction}
\input{chapters/chapter1}
\input{chapters/chapter2}
\input{chapters/conclusion}

\begin{thebibliography}{9}
\addcontentsline{toc}{chapter}{Bibliographie}
\bibitem{kreyszig} E. Kreyszig, \emph{Introductory Functional Analysis with Applications}, Wiley, 1978.
\bibitem{brezis} H. Brezis, \emph{Analyse fonctionnelle : théorie et applications}, Dunod, 2005.
\bibitem{rudin} W. Rudin, \emph{Functional Analysis}, 2\textsuperscript{e} éd., McGraw-Hill, 1991.
\end{thebibliography}

\end{document}
)TEX",
R"TEX(\begin{titlepage}
\centering
{\large République Algérienne Démocratique et Populaire\par}
{\large Ministère de l'Enseignement Supérieur et de la Recherche Scientifique\par}
\vspace{0.6cm}
{\Large Université de la Ville\par}
{Faculté des Sciences Exactes\par}
{Département de Mathématiques\par}
\vspace{1cm}
{\large Mémoire présenté pour l'obtention du diplôme de Master en mathématiques\par}
{Spécialité : analyse fonctionnelle\par}
\vspace{1cm}
\rule{\linewidth}{1pt}\par
\vspace{0.4cm}
{\huge\bfseries Le théorème du point fixe de Banach et ses applications\par}
\vspace{0.4cm}
\rule{\linewidth}{1pt}\par
\vspace{1cm}
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{Présenté par :}\par
Prénom Nom
\end{minipage}\hfill
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{Encadrant :}\par
Dr. Prénom Nom
\end{minipage}
\vfill
{Soutenu devant le jury composé de :\par}
\vspace{0.3cm}
\begin{tabular}{llll}
\toprule
\textbf{Nom} & \textbf{Grade} & \textbf{Établissement} & \textbf{Qualité} \\
\midrule
Pr. A. Premier & Professeur & Université de la Ville & Président \\
Dr. B. Second & MCA & Université de la Ville & Encadrant \\
Dr. C. Troisième & MCB & Université de la Ville & Examinateur \\
\bottomrule
\end{tabular}
\vfill
{\large Année universitaire 2025/2026\par}
\end{titlepage}
)TEX",
R"TEX(\chapter*{Introduction générale}
\addcontentsline{toc}{chapter}{Introduction générale}
\markboth{Introduction générale}{}

La théorie du point fixe occupe une place centrale en analyse fonctionnelle : elle permet
d'établir l'existence de solutions sans les calculer explicitement \cite{kreyszig}. Ce mémoire
est organisé comme suit :
\begin{itemize}
  \item le chapitre~\ref{ch:prelim} rappelle les notions d'espace métrique et d'espace normé ;
  \item le chapitre~\ref{ch:banach} démontre le théorème de Banach et l'applique à une équation intégrale.
\end{itemize}
)TEX",
R"TEX(\chapter{Préliminaires}\label{ch:prelim}

\section{Espaces métriques}

\begin{definition}\label{def:metric}
Soit $X$ un ensemble non vide. Une distance sur $X$ est une application
$d : X \times X \to \R_+$ telle que, pour tous $x, y, z \in X$ :
\begin{enumerate}[label=(\roman*)]
  \item $d(x,y) = 0 \iff x = y$ ;
  \item $d(x,y) = d(y,x)$ ;
  \item $d(x,z) \le d(x,y) + d(y,z)$.
\end{enumerate}
\end{definition}

\begin{example}
$d(x,y) = \abs{x-y}$ est une distance sur $\R$.
\end{example}

\begin{definition}
Une suite $(x_n)$ de $X$ est de Cauchy si
\begin{equation}\label{eq:cauchy}
  \forall \varepsilon > 0,\ \exists N \in \N,\ \forall m, n \ge N, \quad d(x_m, x_n) < \varepsilon .
\end{equation}
L'espace $(X,d)$ est complet si toute suite de Cauchy y converge.
\end{definition}

\section{Espaces normés}

\begin{proposition}\label{prop:norm-metric}
Si $(E, \norm{\cdot})$ est un espace normé, alors $d(x,y) = \norm{x-y}$ est une distance sur $E$.
\end{proposition}

\begin{proof}
Les deux premiers axiomes sont immédiats ; l'inégalité triangulaire découle de
$\norm{x-z} \le \norm{x-y} + \norm{y-z}$.
\end{proof}

\begin{remark}
Un espace normé complet pour cette distance est appelé espace de Banach.
\end{remark}
)TEX",
R"TEX(\chapter{Le théorème du point fixe de Banach}\label{ch:banach}

\section{Énoncé et démonstration}

\begin{definition}
Une application $T : X \to X$ est contractante s'il existe $k \in [0,1)$ tel que
$d(Tx, Ty) \le k\, d(x,y)$ pour tous $x, y \in X$.
\end{definition}

\begin{theorem}\label{thm:banach}
Soit $(X,d)$ un espace métrique complet et $T : X \to X$ contractante. Alors $T$ admet un
unique point fixe $x^*$, et toute suite $x_{n+1} = T x_n$ converge vers $x^*$.
\end{theorem}

\begin{proof}
Pour $m > n$,
\begin{align*}
  d(x_m, x_n) &\le d(x_m, x_{m-1}) + \dots + d(x_{n+1}, x_n) \\
              &\le (k^{m-1} + \dots + k^n)\, d(x_1, x_0) \le \frac{k^n}{1-k}\, d(x_1, x_0),
\end{align*}
donc $(x_n)$ est de Cauchy et converge vers un point $x^*$ ; la continuité de $T$ donne
$T x^* = x^*$. L'unicité découle de $d(x^*, y^*) \le k\, d(x^*, y^*)$.
\end{proof}

\begin{corollary}
Pour tout $n \in \N$, $d(x_n, x^*) \le \dfrac{k^n}{1-k}\, d(x_1, x_0)$.
\end{corollary}

\section{Application à une équation intégrale}

On considère l'équation de Fredholm
\begin{equation}\label{eq:fredholm}
  x(t) = f(t) + \lambda \int_0^1 K(t,s)\, x(s)\, \mathrm{d}s, \qquad t \in [0,1].
\end{equation}

\begin{proposition}
Si $f$ et $K$ sont continues et $\abs{\lambda}\, \max \abs{K} < 1$, l'équation~\eqref{eq:fredholm}
admet une unique solution dans $C([0,1])$.
\end{proposition}

\begin{proof}
Le second membre de~\eqref{eq:fredholm} définit une contraction de l'espace complet
$C([0,1])$ muni de la norme uniforme ; on applique le théorème~\ref{thm:banach}.
\end{proof}

\begin{table}[htbp]
\centering
\caption{Premiers termes de la suite $x_{n+1} = \cos x_n$, $x_0 = 1$}\label{tab:iterates}
\begin{tabular}{cc}
\toprule
$n$ & $x_n$ \\
\midrule
0 & 1.0000 \\
1 & 0.5403 \\
2 & 0.8576 \\
3 & 0.6543 \\
\bottomrule
\end{tabular}
\end{table}
)TEX",
R"TEX(\chapter*{Conclusion générale}
\addcontentsline{toc}{chapter}{Conclusion générale}
\markboth{Conclusion générale}{}

Nous avons présenté le théorème de Banach et l'une de ses applications ; ces résultats
s'étendent à des opérateurs non linéaires et à des espaces plus généraux.
)TEX",
};

const MemoireBodies memoire_en = {
R"TEX(% !TEX program = {{ENGINE}}
% =====================================================================
%  Master's thesis in mathematics
%  Main file: main.tex
%  Chapters in the folder chapters/, title page in titlepage.tex
% =====================================================================
\documentclass[12pt,a4paper,oneside]{report}

% ----------------------- Page layout -----------------------
\usepackage[top=2.5cm,bottom=2.5cm,left=3cm,right=2.5cm,headheight=15pt]{geometry}

% ----------------------- Mathematics -----------------------
\usepackage{amsmath,amssymb,amsthm,mathtools}

% ----------------------- Tables, figures, lists -----------------------
\usepackage{graphicx}
\usepackage{booktabs}
\usepackage{enumitem}

% ----------------------- Presentation -----------------------
\usepackage{setspace}
\usepackage{fancyhdr}
\usepackage{xcolor}
\usepackage[hidelinks]{hyperref}

% ----------------------- Languages -----------------------
{{LANGUAGE_SETUP}}

\onehalfspacing

% ----------------------- Theorems -----------------------
\theoremstyle{plain}
\newtheorem{theorem}{Theorem}[chapter]
\newtheorem{lemma}[theorem]{Lemma}
\newtheorem{proposition}[theorem]{Proposition}
\newtheorem{corollary}[theorem]{Corollary}
\theoremstyle{definition}
\newtheorem{definition}[theorem]{Definition}
\newtheorem{example}[theorem]{Example}
\theoremstyle{remark}
\newtheorem{remark}[theorem]{Remark}

% ----------------------- Shortcuts -----------------------
\newcommand{\R}{\mathbb{R}}
\newcommand{\N}{\mathbb{N}}
\newcommand{\Z}{\mathbb{Z}}
\newcommand{\C}{\mathbb{C}}
\newcommand{\norm}[1]{\left\lVert #1 \right\rVert}
\newcommand{\abs}[1]{\left\lvert #1 \right\rvert}

% ----------------------- Headers and footers -----------------------
\pagestyle{fancy}
\fancyhf{}
\renewcommand{\chaptermark}[1]{\markboth{#1}{}}
\fancyhead[L]{\small\leftmark}
\fancyfoot[C]{\thepage}
\renewcommand{\headrulewidth}{0.4pt}

\begin{document}

\hypersetup{pageanchor=false}% the title page and the page after it are both page 1
\input{titlepage}
\hypersetup{pageanchor=true}

\pagenumbering{roman}

\chapter*{Dedication}
\addcontentsline{toc}{chapter}{Dedication}
To my parents.

\chapter*{Acknowledgements}
\addcontentsline{toc}{chapter}{Acknowledgements}
I thank my supervisor for his guidance and the members of the committee for reviewing this work.

\chapter*{Abstract}
\addcontentsline{toc}{chapter}{Abstract}
We study the Banach fixed point theorem in complete metric spaces and apply it to a Fredholm
integral equation.

\noindent\textbf{Keywords:} complete metric space, contraction, fixed point, integral equation.

\tableofcontents

\clearpage
\pagenumbering{arabic}

\input{chapters/introduction}
\input{chapters/chapter1}
\input{chapters/chapter2}
\input{chapters/conclusion}

\begin{thebibliography}{9}
\addcontentsline{toc}{chapter}{Bibliography}
\bibitem{kreyszig} E. Kreyszig, \emph{Introductory Functional Analysis with Applications}, Wiley, 1978.
\bibitem{brezis} H. Brezis, \emph{Functional Analysis, Sobolev Spaces and Partial Differential Equations}, Springer, 2011.
\bibitem{rudin} W. Rudin, \emph{Functional Analysis}, 2nd ed., McGraw-Hill, 1991.
\end{thebibliography}

\end{document}
)TEX",
R"TEX(\begin{titlepage}
\centering
{\Large City University\par}
{Faculty of Science\par}
{Department of Mathematics\par}
\vspace{1cm}
{\large A thesis submitted for the degree of Master of Science in Mathematics\par}
{Speciality: functional analysis\par}
\vspace{1cm}
\rule{\linewidth}{1pt}\par
\vspace{0.4cm}
{\huge\bfseries The Banach Fixed Point Theorem and its Applications\par}
\vspace{0.4cm}
\rule{\linewidth}{1pt}\par
\vspace{1cm}
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{Presented by:}\par
First Last
\end{minipage}\hfill
\begin{minipage}[t]{0.45\linewidth}
\centering
\textbf{Supervisor:}\par
Dr. First Last
\end{minipage}
\vfill
{Defended before the committee:\par}
\vspace{0.3cm}
\begin{tabular}{llll}
\toprule
\textbf{Name} & \textbf{Rank} & \textbf{Institution} & \textbf{Role} \\
\midrule
Prof. A. First & Professor & City University & Chair \\
Dr. B. Second & Associate Professor & City University & Supervisor \\
Dr. C. Third & Assistant Professor & City University & Examiner \\
\bottomrule
\end{tabular}
\vfill
{\large Academic year 2025/2026\par}
\end{titlepage}
)TEX",
R"TEX(\chapter*{General Introduction}
\addcontentsline{toc}{chapter}{General Introduction}
\markboth{General Introduction}{}

Fixed point theory is central to functional analysis: it proves that solutions exist without
computing them \cite{kreyszig}. This thesis is organised as follows:
\begin{itemize}
  \item Chapter~\ref{ch:prelim} recalls metric and normed spaces;
  \item Chapter~\ref{ch:banach} proves the Banach theorem and applies it to an integral equation.
\end{itemize}
)TEX",
R"TEX(\chapter{Preliminaries}\label{ch:prelim}

\section{Metric spaces}

\begin{definition}\label{def:metric}
Let $X$ be a non-empty set. A metric on $X$ is a map $d : X \times X \to \R_+$ such that,
for all $x, y, z \in X$:
\begin{enumerate}[label=(\roman*)]
  \item $d(x,y) = 0 \iff x = y$;
  \item $d(x,y) = d(y,x)$;
  \item $d(x,z) \le d(x,y) + d(y,z)$.
\end{enumerate}
\end{definition}

\begin{example}
$d(x,y) = \abs{x-y}$ is a metric on $\R$.
\end{example}

\begin{definition}
A sequence $(x_n)$ in $X$ is a Cauchy sequence if
\begin{equation}\label{eq:cauchy}
  \forall \varepsilon > 0,\ \exists N \in \N,\ \forall m, n \ge N: \quad d(x_m, x_n) < \varepsilon .
\end{equation}
The space $(X,d)$ is complete if every Cauchy sequence converges.
\end{definition}

\section{Normed spaces}

\begin{proposition}\label{prop:norm-metric}
If $(E, \norm{\cdot})$ is a normed space, then $d(x,y) = \norm{x-y}$ is a metric on $E$.
\end{proposition}

\begin{proof}
The first two axioms are immediate; the triangle inequality follows from
\[ \norm{x-z} \le \norm{x-y} + \norm{y-z}. \]
\end{proof}

\begin{remark}
A normed space that is complete for this metric is called a Banach space.
\end{remark}
)TEX",
R"TEX(\chapter{The Banach Fixed Point Theorem}\label{ch:banach}

\section{Statement and proof}

\begin{definition}
A map $T : X \to X$ is a contraction if there is $k \in [0,1)$ such that
$d(Tx, Ty) \le k\, d(x,y)$ for all $x, y \in X$.
\end{definition}

\begin{theorem}\label{thm:banach}
Let $(X,d)$ be a complete metric space and $T : X \to X$ a contraction. Then $T$ has a unique
fixed point $x^*$, and every sequence $x_{n+1} = T x_n$ converges to $x^*$.
\end{theorem}

\begin{proof}
For $m > n$,
\begin{align*}
  d(x_m, x_n) &\le d(x_m, x_{m-1}) + \dots + d(x_{n+1}, x_n) \\
              &\le (k^{m-1} + \dots + k^n)\, d(x_1, x_0) \le \frac{k^n}{1-k}\, d(x_1, x_0),
\end{align*}
so $(x_n)$ is Cauchy and converges to some $x^*$; continuity of $T$ gives $T x^* = x^*$.
Uniqueness follows from $d(x^*, y^*) \le k\, d(x^*, y^*)$.
\end{proof}

\begin{corollary}
For every $n \in \N$, $d(x_n, x^*) \le \dfrac{k^n}{1-k}\, d(x_1, x_0)$.
\end{corollary}

\section{Application to an integral equation}

Consider the Fredholm equation
\begin{equation}\label{eq:fredholm}
  x(t) = f(t) + \lambda \int_0^1 K(t,s)\, x(s)\, \mathrm{d}s, \qquad t \in [0,1].
\end{equation}

\begin{proposition}
If $f$ and $K$ are continuous and $\abs{\lambda}\, \max \abs{K} < 1$, equation~\eqref{eq:fredholm}
has a unique solution in $C([0,1])$.
\end{proposition}

\begin{proof}
The right-hand side of~\eqref{eq:fredholm} defines a contraction of the complete space
$C([0,1])$ with the uniform norm; apply Theorem~\ref{thm:banach}.
\end{proof}

\begin{table}[htbp]
\centering
\caption{First iterates of $x_{n+1} = \cos x_n$, $x_0 = 1$}\label{tab:iterates}
\begin{tabular}{cc}
\toprule
$n$ & $x_n$ \\
\midrule
0 & 1.0000 \\
1 & 0.5403 \\
2 & 0.8576 \\
3 & 0.6543 \\
\bottomrule
\end{tabular}
\end{table}
)TEX",
R"TEX(\chapter*{General Conclusion}
\addcontentsline{toc}{chapter}{General Conclusion}
\markboth{General Conclusion}{}

We presented the Banach theorem and one of its applications; these results extend to
non-linear operators and to more general spaces.
)TEX",
};

}  // namespace vellora::bodies
