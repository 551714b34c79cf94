// Italian texts of the builder screens: top-level groups merged into it.ts.
export const builderIt = {};
