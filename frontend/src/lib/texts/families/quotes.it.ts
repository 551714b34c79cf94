// Italian texts of the quotes screens: top-level groups merged into it.ts.
export const quotesIt = {};
