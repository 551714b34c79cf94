// English texts of the claude screens, with the same keys as claude.it.ts.
import type { claudeIt } from './claude.it';

export const claudeEn: typeof claudeIt = {};
