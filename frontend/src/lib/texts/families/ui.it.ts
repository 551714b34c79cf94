// Italian texts of the ui screens: top-level groups merged into it.ts.
export const uiIt = {};
