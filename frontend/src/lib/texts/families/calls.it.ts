// Italian texts of the calls screens: top-level groups merged into it.ts.
export const callsIt = {};
