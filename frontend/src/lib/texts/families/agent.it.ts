// Italian texts of the agent screens: top-level groups merged into it.ts.
export const agentIt = {};
