// English texts of the calls screens, with the same keys as calls.it.ts.
import type { callsIt } from './calls.it';

export const callsEn: typeof callsIt = {};
