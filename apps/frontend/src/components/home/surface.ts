// The small shadow under Home's cards, buttons and page miniatures, drawn as three unblurred rings
// whose shades follow the fall-off of a 3 px blur one pixel down. Blurred shadows are drawn anew,
// blur and all, each time the web view paints them (in software): with a few dozen on Home they
// took four fifths of each repaint; rings are plain fills.
export const smallShadow = "shadow-[0_1px_0_0_rgb(0_0_0/0.048),0_1px_0_1px_rgb(0_0_0/0.028),0_1px_0_2px_rgb(0_0_0/0.016)]";
