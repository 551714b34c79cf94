// English texts of the app screens, with the same keys as app.it.ts.
import type { appIt } from './app.it';

export const appEn: typeof appIt = {};
