// Italian texts of the blocks screens: top-level groups merged into it.ts.
export const blocksIt = {};
