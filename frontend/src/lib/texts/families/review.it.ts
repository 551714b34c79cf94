// Italian texts of the review screens: top-level groups merged into it.ts.
export const reviewIt = {};
