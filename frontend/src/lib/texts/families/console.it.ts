// Italian texts of the console screens: top-level groups merged into it.ts.
export const consoleIt = {};
