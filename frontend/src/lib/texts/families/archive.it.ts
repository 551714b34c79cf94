// Italian texts of the archive screens: top-level groups merged into it.ts.
export const archiveIt = {};
