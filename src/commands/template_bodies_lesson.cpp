// The lesson plan template (an Arabic teacher's memo laid out as a table running across pages).
#include <string>

#include "commands/template_bodies.h"

namespace vellora::bodies {
namespace {

// Written here with LF line ends; the template carries CR LF.
constexpr std::string_view kLessonPlan = R"TEX(% !TEX program = {{ENGINE}}
% =====================================================================
%  مذكرة تقنية (مذكرة الأستاذ) — يُترجَم هذا الملف باستعمال XeLaTeX
%  طريقة الاستعمال:
%   1) املأ معلومات المذكرة في الأوامر \Institution و\MemoNumber و\Teacher ... أدناه.
%   2) اكتب سير الدرس داخل البيئة lessontable:
%        \stage{اسم المرحلة}{المدة}   يبدأ مرحلة جديدة (في بداية سطر)
%        \note{نص}                    يضع نصا في عمود الملاحظات بمحاذاة السطر الحالي
%   3) ينقسم الجدول تلقائيا على عدة صفحات.
% =====================================================================
\documentclass[12pt,a4paper]{article}
\usepackage[top=1.3cm,bottom=1.3cm,left=1.2cm,right=1.2cm]{geometry}
\usepackage{amsmath,amssymb}
\usepackage{xcolor}
\usepackage{tikz}
\usetikzlibrary{shapes.misc,shapes.geometric,calc,shadows}
\usepackage[most]{tcolorbox}
\usepackage{enumitem}
% تنبيه: مع الكتابة ثنائية الاتجاه (bidi) لا تحمّل الحزم array أو tabularx
% ولا الحزمة xcolor مع الخيار table.
{{LANGUAGE_SETUP}}

\pagestyle{empty}
\setlength{\parindent}{0pt}

% ---------------- معلومات المذكرة ----------------
\newcommand{\Institution}{متوسطة الأمل -- المدينة}
\newcommand{\MemoNumber}{16}
\newcommand{\Teacher}{الأستاذ: فلان الفلاني}
\newcommand{\Axis}{الأعداد والحساب}
\newcommand{\Level}{السنة الرابعة متوسط}
\newcommand{\Topic}{القيمة المطلقة لعدد حقيقي}
\newcommand{\Duration}{ساعة واحدة}
\newcommand{\Prerequisites}{المسافة بين نقطتين على مستقيم مدرج، الأعداد النسبية}
\newcommand{\Competencies}{يعرّف القيمة المطلقة ويوظفها في حساب المسافة}
\newcommand{\Documents}{الكتاب المدرسي، المنهاج، الوثيقة المرافقة}

% ---------------- الألوان ----------------
\definecolor{label}{RGB}{200,30,30}
\definecolor{rule}{RGB}{20,90,110}
\definecolor{headA}{RGB}{255,236,214}
\definecolor{headB}{RGB}{247,190,140}
\definecolor{infoA}{RGB}{255,255,255}
\definecolor{infoB}{RGB}{190,225,240}
\definecolor{infoframe}{RGB}{70,110,200}

\newcommand{\field}[1]{\textcolor{label}{\bfseries #1}}

% ---------------- أعمدة الجدول (من اليمين: المراحل، سير الدرس، ملاحظات، المدة) ----------------
\newlength{\stagewidth}\setlength{\stagewidth}{2.4cm}
\newlength{\notewidth}\setlength{\notewidth}{2.5cm}
\newlength{\durationwidth}\setlength{\durationwidth}{1.3cm}
\newlength{\colgap}\setlength{\colgap}{8pt}

% نصوص العقد (nodes) تُكتب داخل \RL{...} لأن رسوم TikZ تُنضَّد من اليسار إلى اليمين.
% رسم فوقي مثبت عند بداية السطر الحالي: أصل الإحداثيات عند الحافة اليسرى للنص
% وعلى ارتفاع أعلى السطر.
\newcommand{\atline}[1]{%
  \leavevmode\vadjust pre{\hbox to 0pt{\begin{tikzpicture}[overlay]#1\end{tikzpicture}\hss}}}

\newcounter{stagecount}
\newcommand{\stage}[2]{%
  \par\stepcounter{stagecount}%
  \ifnum\value{stagecount}>1 \medskip\fi
  \atline{%
    \ifnum\value{stagecount}>1
      \draw[rule, line width=0.6pt]
        (-\colgap-\notewidth-\durationwidth-1pt, 0.6\baselineskip) --
        (\linewidth+\colgap+\stagewidth+1pt, 0.6\baselineskip);
    \fi
    \node[anchor=north, text width=\stagewidth-6pt, align=center, font=\bfseries\color{rule}]
      at (\linewidth+\colgap+0.5\stagewidth, 0.3\baselineskip) {\RL{#1}};
    \node[anchor=north, text width=\durationwidth-4pt, align=center, font=\bfseries]
      at (-\colgap-\notewidth-0.5\durationwidth, 0.3\baselineskip) {\RL{#2}};
  }\ignorespaces}
\newcommand{\note}[1]{%
  \atline{%
    \node[anchor=north, text width=\notewidth-6pt, align=center, font=\small\color{rule}]
      at (-\colgap-0.5\notewidth, 0.3\baselineskip) {\RL{#1}};
  }\ignorespaces}

\newtcolorbox{lessontable}{%
  enhanced, breakable, sharp corners,
  colback=white, colframe=rule, boxrule=0.8pt,
  left=\durationwidth+\notewidth+\colgap, right=\stagewidth+\colgap,
  top=6pt, bottom=6pt,
  before upper={\setcounter{stagecount}{0}},
  overlay={%
    \draw[rule, line width=0.6pt]
      ([xshift=-\stagewidth]frame.north east) -- ([xshift=-\stagewidth]frame.south east);
    \draw[rule, line width=0.6pt]
      ([xshift=\durationwidth+\notewidth]frame.north west) -- ([xshift=\durationwidth+\notewidth]frame.south west);
    \draw[rule, line width=0.6pt]
      ([xshift=\durationwidth]frame.north west) -- ([xshift=\durationwidth]frame.south west);
  },
}

\newcommand{\tablehead}{%
  \par\noindent
  \begin{tikzpicture}
    \coordinate (W) at (0,0);
    \coordinate (E) at (\linewidth,0);
    \path[use as bounding box] (0,0) rectangle (\linewidth,0.9cm);
    \filldraw[fill=headB, draw=rule] (0,0) rectangle (\durationwidth,0.9cm);
    \filldraw[fill=headA, draw=rule] (\durationwidth,0) rectangle (\durationwidth+\notewidth,0.9cm);
    \filldraw[fill=headB, draw=rule] (\durationwidth+\notewidth,0) rectangle (\linewidth-\stagewidth,0.9cm);
    \filldraw[fill=headA, draw=rule] (\linewidth-\stagewidth,0) rectangle (\linewidth,0.9cm);
    \node[text width=\stagewidth, align=center, font=\bfseries] at (\linewidth-0.5\stagewidth,0.45cm) {\RL{المراحل}};
    \node[text width=6cm, align=center, font=\bfseries] at (0.5\linewidth+0.5\durationwidth+0.5\notewidth-0.5\stagewidth,0.45cm) {\RL{سير الدرس}};
    \node[text width=\notewidth, align=center, font=\bfseries] at (\durationwidth+0.5\notewidth,0.45cm) {\RL{ملاحظات}};
    \node[text width=\durationwidth, align=center, font=\bfseries] at (0.5\durationwidth,0.45cm) {\RL{المدة}};
  \end{tikzpicture}\par\nointerlineskip}

% ---------------- صناديق ومؤشرات ----------------
\newtcolorbox{definitionbox}[1][تعريف]{%
  enhanced, arc=3mm, colback=headA!45, colframe=rule, boxrule=0.6pt,
  title={\underline{#1}}, fonttitle=\bfseries, coltitle=rule, colbacktitle=headA!45,
  attach title to upper, after title={:\ }, drop shadow}

\newcommand{\warning}[1]{%
  \par\begin{center}
  \begin{tikzpicture}
    \node[ellipse, draw=label, dashed, thick, text width=0.55\linewidth, align=center, inner sep=1pt]
      {\RL{\field{انتبه!} #1}};
  \end{tikzpicture}
  \end{center}}

\newcommand{\sessionnotes}[1][4]{%
  \par\medskip\noindent
  \begin{minipage}{\linewidth}
    \field{ملاحظات حول سير الحصة:}\par\medskip
    \foreach \i in {1,...,#1} {\noindent\makebox[\linewidth]{\dotfill}\par\medskip}
  \end{minipage}}

\newcommand{\titled}[1]{\par\smallskip{\bfseries\color{rule}#1}\par}
\newcommand{\sub}[1]{\textbf{#1}}

% ---------------- رأس المذكرة ----------------
\tikzset{headbox/.style={draw=rule, fill=headA, drop shadow, minimum height=1.2cm, align=center}}
\newcommand{\memoheader}{%
  \noindent
  \begin{tikzpicture}
    \path[use as bounding box] (0,-0.75) rectangle (\linewidth,0.75);
    \node[headbox, rounded corners=2mm, text width=0.34\linewidth] at (0.82\linewidth,0) {\RL{\Institution}};
    \node[headbox, chamfered rectangle, fill=headB, text width=0.18\linewidth] at (0.5\linewidth,0)
      {\RL{مذكرة رقم \MemoNumber}};
    \node[headbox, rounded corners=2mm, text width=0.34\linewidth] at (0.18\linewidth,0) {\RL{\Teacher}};
  \end{tikzpicture}\par\medskip
  \begin{tcolorbox}[enhanced, arc=3mm, colback=infoB!35, colframe=infoframe, boxrule=0.8pt]
    \field{المحور:} \Axis \hfill \field{المستوى:} \Level \hfill \field{المدة:} \Duration\par
    \field{الموضوع:} \Topic\par
    \field{المكتسبات القبلية:} \Prerequisites\par
    \field{الكفاءات المستهدفة:} \Competencies\par
    \field{الوسائل والسندات:} \Documents
  \end{tcolorbox}}

\begin{document}

\memoheader

\medskip
\tablehead
\begin{lessontable}

\stage{الانطلاق}{20 د}
\titled{نشاط: المسافة على مستقيم مدرج}
\note{عمل فردي}
نعتبر مستقيما مدرجا مبدؤه $O$، وعليه النقطتان $A$ و$B$ فاصلتاهما $-3$ و$3$.
\begin{center}
\begin{tikzpicture}[x=0.8cm]
  \draw[->] (-4.5,0) -- (4.5,0);
  \foreach \x in {-4,...,4} \draw (\x,0.08) -- (\x,-0.08) node[below] {$\x$};
  \fill[label] (-3,0) circle (2pt) node[above] {$A$};
  \fill[rule] (3,0) circle (2pt) node[above] {$B$};
  \fill (0,0) circle (1.5pt) node[above] {$O$};
\end{tikzpicture}
\end{center}
\sub{المناقشة:} ما المسافة $OA$؟ ما المسافة $OB$؟ ماذا تلاحظ؟\par
\note{حوار ومناقشة}
\sub{الاستنتاج:} النقطتان $A$ و$B$ على المسافة نفسها $3$ من المبدأ $O$.

\stage{بناء التعلمات}{20 د}
\note{كتابة على السبورة}
\begin{definitionbox}
القيمة المطلقة لعدد حقيقي $x$ هي المسافة بين النقطة التي فاصلتها $x$ والمبدأ، ونرمز لها بـ $\lvert x\rvert$:
\[ \lvert x \rvert = \begin{cases} x & \text{إذا كان } x \ge 0,\\ -x & \text{إذا كان } x < 0. \end{cases} \]
\end{definitionbox}
\titled{نتائج}
\begin{itemize}[leftmargin=*]
  \item $\lvert x \rvert \ge 0$ و$\lvert -x \rvert = \lvert x \rvert$،
  \item $\lvert x \rvert = 0$ يكافئ $x = 0$،
  \item المسافة بين النقطتين اللتين فاصلتاهما $a$ و$b$ هي $\lvert a - b \rvert$.
\end{itemize}

\stage{التقويم}{20 د}
\note{عمل ثنائي}
\titled{أمثلة}
$\lvert -7 \rvert = 7$، $\lvert 2{,}5 \rvert = 2{,}5$، $\lvert 3 - 8 \rvert = 5$.
\warning{$\lvert a + b \rvert$ لا يساوي دائما $\lvert a \rvert + \lvert b \rvert$.}
\titled{تمرين}
\note{تصحيح جماعي}
احسب $\lvert 1 - \sqrt{2} \rvert$ ثم حل المعادلة $\lvert x - 2 \rvert = 3$.\par
\sub{الحل:} $\lvert 1 - \sqrt{2} \rvert = \sqrt{2} - 1$ لأن $\sqrt{2} > 1$، وحلا المعادلة هما $x = 5$ و$x = -1$.

\end{lessontable}

\sessionnotes

\end{document}
)TEX";

}  // namespace

// Returns the lesson plan text with each LF turned into CR LF. The conversion runs on the first
// call only. The returned view points into a function-local static string that lives until the
// program ends, so callers may keep the view across calls without copying it.
std::string_view lesson_plan_ar() {
  // The static is initialized from a lambda that is invoked on the spot, so the conversion runs
  // exactly once. Since C++11 that first initialization is thread-safe: concurrent first callers
  // wait for the one result rather than building it twice.
  static const std::string text = [] {
    // The text is built in a separate local and handed over whole, so no caller ever sees the
    // static partly converted.
    std::string out;
    // This reserves 5% above the source length, which leaves room for one added CR per 20
    // characters. For example, a 20,000-byte source reserves 21,000 bytes. If the text has more
    // line ends than that, the appends below still succeed and the string simply reallocates.
    out.reserve(kLessonPlan.size() + kLessonPlan.size() / 20);
    // The loop walks the source byte by byte. This is correct for any encoding whose multibyte
    // sequences never contain the LF byte, such as UTF-8, so no Arabic character can be split by
    // an inserted CR.
    for (char c : kLessonPlan) {
      // The CR goes in just before the LF it belongs to, so "a\nb" becomes "a\r\nb" and the number
      // of lines stays the same. kLessonPlan must hold bare LFs only: a CR that already sits
      // before an LF is not detected and would come out as CR CR LF.
      if (c == '\n') out += '\r';
      // Every byte, LF included, is copied unchanged after the optional CR. The output length is
      // therefore the source length plus the number of LFs.
      out += c;
    }
    // Returning the named local moves it, or elides the copy, into the static string.
    return out;
  }();
  // The static std::string converts to a string_view over its whole contents. The view's pointer
  // stays valid because nothing modifies the string after it is initialized.
  return text;
}

}  // namespace vellora::bodies
