// English texts of the ui screens, with the same keys as ui.it.ts.
import type { uiIt } from './ui.it';

export const uiEn: typeof uiIt = {};
