// English texts of the quotes screens, with the same keys as quotes.it.ts.
import type { quotesIt } from './quotes.it';

export const quotesEn: typeof quotesIt = {};
