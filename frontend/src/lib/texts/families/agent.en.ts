// English texts of the agent screens, with the same keys as agent.it.ts.
import type { agentIt } from './agent.it';

export const agentEn: typeof agentIt = {};
