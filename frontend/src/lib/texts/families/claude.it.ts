// Italian texts of the claude screens: top-level groups merged into it.ts.
export const claudeIt = {};
