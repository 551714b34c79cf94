// Italian texts of the app screens: top-level groups merged into it.ts.
export const appIt = {};
