// English texts of the console screens, with the same keys as console.it.ts.
import type { consoleIt } from './console.it';

export const consoleEn: typeof consoleIt = {};
